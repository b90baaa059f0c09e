/*
 * Turns morph targets made in the mesh into Poser channel text, and writes it either as pose files
 * or spliced into a copy of a character file. CollectPoserMorph compares each group's target with
 * its base vertices and keeps the deltas above a threshold scaled by the figure's size, choosing
 * the actor for each group's channel. PoseText writes a whole pose: a BODY:1 master dial per
 * morph, then one channels block per actor. CharacterText copies a character file line by line and
 * inserts channels after the channels-opening lines the reader recorded; with replace, it drops
 * old channels of the same names. TPoserTextWriter sends the text through the safe writer,
 * gzip-compressed on request, and a spill callback lets large text go out while it is still being
 * built.
 */
#include "mesh/PoserWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string_view>

#include "mesh/FileCheck.h"
#include "mesh/InputFile.h"
#include "mesh/NumberText.h"
#include "mesh/ObjReader.h"
#include "mesh/SafeFile.h"

namespace tarvel {

namespace {

// The line end of pose text, and of inserts placed after a final line that has no line end of its
// own.
constexpr const char* kCrLf = "\r\n";

// Fixed notation with 8 decimals; Poser reads "-0.00000000" as well, but a zero is written
// plainly.
void AppendNumber(std::string& out, double v) {
  // Writes with AppendFixed at 8 decimals, then drops a leading '-' when only zeros and dots
  // follow it. So a tiny negative value printed as "-0.00000000" becomes "0.00000000".
  const std::size_t at = out.size();
  AppendFixed(out, v, 8, 0);
  if (out[at] == '-' && out.find_first_not_of("0.", at + 1) == std::string::npos) out.erase(at, 1);
}

std::string Number(double v) {
  std::string out;
  AppendNumber(out, v);
  return out;
}

// Blanks and the characters a Poser internal name cannot hold become "_".
std::string SafeInternalName(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    out += (u <= ' ' || u >= 127 || c == '{' || c == '}' || c == ':' || c == '"' || c == '#') ? '_'
                                                                                              : c;
  }
  return out.empty() ? "_" : out;
}

// A label takes the rest of its line: line breaks and other control characters become blanks,
// and braces, which would open or close a block, become parentheses.
std::string SafeLabel(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Characters below 32 and 127 become blanks; '{' becomes '(' and '}' becomes ')'.
    out += u < ' ' || u == 127 ? ' ' : c == '{' ? '(' : c == '}' ? ')' : c;
  }
  return out;
}

double FigureExtent(const TObjData& mesh) {
  // The largest side of the vertices' bounding box, computed in float.
  TBox3f box;
  for (const TObjVertex& v : mesh.Vertices)
    box.Take(static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Z));
  // Checked after the loop, so the box of an empty mesh is never read: no vertices gives 0.
  if (mesh.Vertices.Count() == 0) return 0;
  return std::max({box.MaxX - box.MinX, box.MaxY - box.MinY, box.MaxZ - box.MinZ});
}

// Takes the text made so far and empties it; none keeps the whole text in memory.
using TSpill = std::function<void(std::string&)>;
// 64 KiB: the size of text held before a spill hands it on.
constexpr std::size_t kSpillAt = std::size_t{1} << 16;

inline void Spill(std::string& out, const TSpill* spill) {
  // Without a spill, or below 64 KiB, the text stays in out.
  if (spill && out.size() >= kSpillAt) (*spill)(out);
}

// Appends the lines of one channel, each ending with `eol`.
void AppendChannel(std::string& out, const TPoserMorph& morph, const TPoserMorphPart& part,
                   const TPoserMorphOptions& o, bool removal, const std::string& eol,
                   const TSpill* spill) {
  auto line = [&](const char* tabs, std::string_view text) {
    out += tabs;
    out += text;
    out += eol;
  };
  const char *t2 = "\t\t", *t3 = "\t\t\t", *t4 = "\t\t\t\t";
  line(t2, "targetGeom " + morph.Name);
  line(t3, "{");
  line(t3, "name " + morph.Label);
  // The dial starts at 0 with its limits forced to DialMin..DialMax.
  for (const char* l : {"initValue 0", "hidden 0", "forceLimits 1"}) line(t3, l);
  line(t3, "min " + Number(o.DialMin));
  line(t3, "max " + Number(o.DialMax));
  line(t3, "trackingScale 0.02");
  line(t3, "keys");
  for (const char* l : {"{", "static 0", "k 0 0", "}"}) line(t4, l);
  line(t3, "interpStyleLocked 0");
  // The injected channel links to the master of the same internal name in BODY through its three
  // fields: Figure, BODY, and the name. A removal channel has neither this link nor deltas.
  if (!removal) {
    line(t3, "valueOpDeltaAdd");
    line(t4, "Figure");
    line(t4, "BODY");
    line(t4, morph.Name);
    line(t3, "deltaAddDelta 1.000000");
  }
  // indexes is the number of delta lines written; numbDeltas is the group's whole vertex count.
  line(t3, "indexes " + std::to_string(removal ? 0 : part.Deltas.size()));
  line(t3, "numbDeltas " + std::to_string(part.VertexCount));
  line(t3, "deltas");
  line(t4, "{");
  if (!removal) {
    for (const TPoserDelta& d : part.Deltas) {
      out += t4;
      out += "d ";
      out += std::to_string(d.Index);
      for (const double v : {d.X, d.Y, d.Z}) {
        out += ' ';
        AppendNumber(out, v);
      }
      out += eol;
      // Spills after each delta line, so a large morph never holds much more than 64 KiB before
      // handing it on.
      Spill(out, spill);
    }
  }
  line(t4, "}");
  line(t3, "}");
}

void AppendMaster(std::string& out, const TPoserMorph& morph, const std::string& eol) {
  auto line = [&](const char* tabs, std::string_view text) {
    out += tabs;
    out += text;
    out += eol;
  };
  // The master dial in BODY that the actors' channels follow, with a wide range and no deltas.
  line("\t\t", "valueParm " + morph.Name);
  line("\t\t\t", "{");
  line("\t\t\t", "name " + morph.Label);
  for (const char* l : {"initValue 0", "hidden 0", "forceLimits 0", "min -100000", "max 100000",
                        "trackingScale 0.004", "keys"})
    line("\t\t\t", l);
  for (const char* l : {"{", "static 0", "k 0 0", "}"}) line("\t\t\t\t", l);
  line("\t\t\t", "interpStyleLocked 0");
  line("\t\t\t", "}");
}

// About the bytes the morphs' channels and masters take, to reserve once.
std::size_t ChannelBytes(const std::vector<TPoserMorph>& morphs) {
  // A rough size: 600 bytes plus twice the label per morph, and 800 bytes plus 56 per delta per
  // part. One morph with a label of 10 and one part of 1000 deltas gives 600 + 20 + 800 + 56000 =
  // 57420.
  std::size_t bytes = 0;
  for (const TPoserMorph& m : morphs) {
    bytes += 600 + 2 * m.Label.size();
    for (const TPoserMorphPart& p : m.Parts) bytes += 800 + p.Deltas.size() * 56;
  }
  return bytes;
}

// The text of a pose; what `spill` takes is not in the result.
std::string PoseText(const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& o,
                     bool removal, const TSpill* spill) {
  const std::string eol = kCrLf;
  std::string out;
  // With a spill only about two spill sizes are needed; a removal pose has no deltas, so about
  // 1000 bytes per morph is reserved.
  out.reserve(spill ? 2 * kSpillAt : removal ? 1000 * morphs.size() : ChannelBytes(morphs));
  // The version block heads the pose: number 4.01.
  for (const char* l : {"{", "version", "\t{", "\tnumber 4.01", "\t}"}) out += l + eol;
  // Wraps whatever body writes in the actor and channels blocks with their braces.
  auto actor = [&](const std::string& name, auto&& body) {
    out += "actor " + name + eol + "\t{" + eol + "\tchannels" + eol + "\t\t{" + eol;
    body();
    out += "\t\t}" + eol + "\t}" + eol;
  };
  // The masters come first, in the BODY:1 actor.
  actor("BODY:1", [&] {
    for (const TPoserMorph& m : morphs) AppendMaster(out, m, eol);
  });
  // One block per actor, in the order actors first come.
  std::vector<std::string> actors;
  for (const TPoserMorph& m : morphs)
    for (const TPoserMorphPart& p : m.Parts)
      if (std::find(actors.begin(), actors.end(), p.Actor) == actors.end())
        actors.push_back(p.Actor);
  // Each actor block holds the parts of every morph for that actor, in morph order.
  for (const std::string& a : actors)
    actor(a, [&] {
      for (const TPoserMorph& m : morphs)
        for (const TPoserMorphPart& p : m.Parts)
          if (p.Actor == a) AppendChannel(out, m, p, o, removal, eol, spill);
    });
  // Closes the outer block opened by the first "{".
  out += "}" + eol;
  return out;
}

// The words of a line, split at blanks and tabs.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  // Splits only at ' ' and '\t'; the ends of lines are not in the text it is given.
  for (std::size_t at = 0; at < line.size();) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// The change of brace depth a line makes.
int DepthChange(std::string_view line) {
  int change = 0;
  // Counts every brace on the line, including braces inside labels or comments.
  for (const char c : line) change += c == '{' ? 1 : c == '}' ? -1 : 0;
  return change;
}

// Text written through the safe writer, gzip-compressed when asked, in pieces below the
// writer's buffer so that it never takes a copy of a large text.
class TPoserTextWriter {
 public:
  TPoserTextWriter(const std::string& fileName, bool compressed)
      : out_(fileName), compressed_(compressed) {
    // windowBits 15 + 16 makes zlib write a gzip wrapper; the level is 6 and memLevel is 8.
    if (compressed_ && deflateInit2(&z_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw EFileWrite(PrintableText(fileName) + ": the compressor cannot start");
  }
  ~TPoserTextWriter() {
    // Frees the compressor whether or not Commit ran.
    if (compressed_) deflateEnd(&z_);
  }
  TPoserTextWriter(const TPoserTextWriter&) = delete;
  TPoserTextWriter& operator=(const TPoserTextWriter&) = delete;

  void Write(std::string_view text) {
    // Text goes out in 32 KiB pieces, one Deflate call or one direct write each.
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
      const std::string_view piece = text.substr(at, kPiece);
      if (compressed_)
        Deflate(piece, Z_NO_FLUSH);
      else
        out_.Write(piece);
    }
  }
  void Commit() {
    // Z_FINISH flushes what deflate still holds and ends the gzip stream before the safe writer
    // commits.
    if (compressed_) Deflate({}, Z_FINISH);
    out_.Commit();
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 15;
  void Deflate(std::string_view piece, int flush) {
    // zlib takes a non-const pointer, but deflate only reads the input.
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z_.avail_in = static_cast<uInt>(piece.size());
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(buf_.data());
      z_.avail_out = static_cast<uInt>(buf_.size());
      const int status = deflate(&z_, flush);
      // Z_BUF_ERROR only means no progress was possible on this pass; other statuses fail the
      // write.
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        throw EFileWrite(PrintableText(out_.FileName()) + ": the text cannot be compressed");
      // Whatever deflate put in buf_ on this pass is written out at once.
      out_.Write(std::string_view(buf_.data(), buf_.size() - z_.avail_out));
      // With Z_FINISH the loop runs until the stream ends. Otherwise it stops once deflate left
      // room in buf_, which means all the input was taken.
      if (flush == Z_FINISH ? status == Z_STREAM_END : z_.avail_out != 0) break;
    }
  }
  TSafeFileWriter out_;
  bool compressed_;
  z_stream z_{};
  std::vector<char> buf_ = std::vector<char>(kPiece);
};

}  // namespace

std::string PoserOptionsProblem(const TPoserMorphOptions& o) {
  // !(x >= 0) is also true for NaN, so NaN is refused as well.
  if (!(o.Threshold >= 0) || !std::isfinite(o.Threshold))
    return "The threshold of a Poser morph must be a number of 0 or more";
  if (!std::isfinite(o.DialMin) || !std::isfinite(o.DialMax) || !(o.DialMin < o.DialMax))
    return "The dial range of a Poser morph needs a minimum below its maximum";
  // An empty string means the options are usable.
  return {};
}

std::vector<std::string> PoserMorphNames(const TObjData& mesh) {
  std::vector<std::string> names;
  mesh.Groups.ForEach([&](const TGroup& g) {
    g.MorphTargets.ForEach([&](const TMorphTarget& t) {
      // Targets read from a Poser file are left out; a name shared by several groups is listed
      // once, where it is first seen.
      if (!t.FromPoserFile && std::find(names.begin(), names.end(), t.Name) == names.end())
        names.push_back(t.Name);
    });
  });
  return names;
}

TPoserMorph CollectPoserMorph(const TObjData& mesh, const std::string& name,
                              const TPoserMorphOptions& options, const TPoserFile* figure) {
  TPoserMorph morph;
  morph.Label = SafeLabel(name);
  morph.Name = SafeInternalName(name);
  // A renamed morph gets a note telling its internal name and its dial label.
  if (morph.Name != name)
    morph.Notes.push_back("The morph \"" + PrintableText(name) + "\" is called \"" + morph.Name +
                          "\" inside Poser files; its dial is labelled \"" +
                          PrintableText(morph.Label) + "\".");
  if (const std::string problem = PoserOptionsProblem(options); !problem.empty())
    throw EPoserMorph(problem);
  // The threshold is relative to the figure. For Threshold 0.001 and an extent of 2.0, a delta is
  // kept when some axis moves more than 0.002; with 0, any change above 0 is kept.
  const double threshold = options.Threshold * FigureExtent(mesh);
  std::vector<std::string> dialled;
  for (std::int32_t gi = 0; gi < mesh.Groups.Count(); ++gi) {
    const TGroup& g = *mesh.Groups[gi];
    const TMorphTarget* target = nullptr;
    for (std::int32_t k = 0; k < g.MorphTargets.Count(); ++k) {
      const TMorphTarget* t = g.MorphTargets[k];
      if (t->FromPoserFile || t->Name != name) continue;
      // Two targets of one name in one group are refused rather than one being chosen.
      if (target)
        throw EPoserMorph(PrintableText(g.Name) + " has two targets named " + PrintableText(name));
      target = t;
    }
    if (!target) continue;
    // Other targets of the same group that have a nonzero Value are gathered, once each, for a
    // note.
    g.MorphTargets.ForEach([&](const TMorphTarget& t) {
      if (&t != target && t.Value != 0 &&
          std::find(dialled.begin(), dialled.end(), t.Name) == dialled.end())
        dialled.push_back(t.Name);
    });
    TPoserMorphPart part;
    part.Group = g.Name;
    // Without a figure, the actor is the group's name with ":1" appended.
    part.Actor = g.Name + ":1";
    if (figure)
      for (const TPoserActor& a : figure->Actors)
        if (!a.OwnGeometry && a.ChannelsLine > 0 && SameText(a.GeometryGroup(), g.Name)) {
          part.Actor = a.Name;
          break;
        }
    part.VertexCount = g.Vertices.Count();
    // Only the vertices that both the group and the target have are compared, and the delta index
    // k is the vertex's place in the group.
    const std::int32_t n = std::min(part.VertexCount, target->Positions.Count());
    for (std::int32_t k = 0; k < n; ++k) {
      const TObjVertex* v = g.VertexOf(g.Vertices[k]);
      // A group vertex with no base vertex gives no delta.
      if (!v) continue;
      const TBaseVertex& p = target->Positions[k];
      const TPoserDelta d{k, p.X - v->X, p.Y - v->Y, p.Z - v->Z};
      // Unlike the reader, which marks such a channel with a fault, a non-finite delta here stops
      // the whole morph.
      if (!std::isfinite(d.X) || !std::isfinite(d.Y) || !std::isfinite(d.Z))
        throw EPoserMorph(PrintableText(name) + " has a delta that is not a finite number in " +
                          PrintableText(g.Name));
      if (std::fabs(d.X) > threshold || std::fabs(d.Y) > threshold || std::fabs(d.Z) > threshold)
        part.Deltas.push_back(d);
    }
    morph.Parts.push_back(std::move(part));
  }
  // No group had a target of this name made in Tarvel.
  if (morph.Parts.empty())
    throw EPoserMorph("The mesh has no morph target named " + PrintableText(name) +
                      " made in Tarvel");
  if (!dialled.empty()) {
    std::string text =
        PrintableText(name) + " includes the dialled morph" + (dialled.size() > 1 ? "s " : " ");
    for (std::size_t i = 0; i < dialled.size(); ++i)
      text += (i ? ", " : "") + PrintableText(dialled[i]);
    morph.Notes.push_back(text);
  }
  return morph;
}

std::string InjectionPose(const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& o) {
  // Built whole in memory, with no spill.
  return PoseText(morphs, o, false, nullptr);
}

std::string RemovalPose(const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& o) {
  return PoseText(morphs, o, true, nullptr);
}

std::vector<std::string> PoserChannelClashes(const TPoserFile& figure,
                                             const std::vector<TPoserMorph>& morphs) {
  std::vector<std::string> clashes;
  // One message for each pair of an actor and a morph whose internal name the actor already has as
  // a channel.
  for (const TPoserActor& a : figure.Actors)
    for (const TPoserMorph& m : morphs)
      if (std::find(a.ChannelNames.begin(), a.ChannelNames.end(), m.Name) != a.ChannelNames.end())
        clashes.push_back(PrintableText(a.Name) + " already has a channel named " +
                          PrintableText(m.Name));
  return clashes;
}

namespace {

std::string CharacterText(const std::string& text, const TPoserFile& figure,
                          const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& options,
                          bool replace, const TSpill* spill) {
  // Without replace, the first clash refuses the whole text.
  if (!replace)
    if (const std::vector<std::string> clashes = PoserChannelClashes(figure, morphs);
        !clashes.empty())
      throw EPoserMorph(clashes.front());
  // What goes after which line (1-based): the morphs' parts of each actor, in morph order.
  struct TInsert {
    const TPoserMorph* Morph;
    const TPoserMorphPart* Part;  // none for the master
  };
  // Keyed by the line of a channels block's "{", so the new text goes right inside that block,
  // after the line as written.
  std::map<long, std::vector<TInsert>> inserts;
  const TPoserActor* body = nullptr;
  for (const TPoserActor& a : figure.Actors)
    if (a.ChannelsLine > 0 && a.Name.substr(0, a.Name.rfind(':')) == "BODY") body = &a;
  if (!body) throw EPoserMorph(PrintableText(figure.FileName) + " has no BODY with channels");
  for (const TPoserMorph& m : morphs) {
    // Each morph's master goes into BODY's channels, before its parts.
    inserts[body->ChannelsLine].push_back({&m, nullptr});
    for (const TPoserMorphPart& p : m.Parts) {
      const auto a = std::find_if(
          figure.Actors.begin(), figure.Actors.end(),
          [&](const TPoserActor& x) { return x.Name == p.Actor && x.ChannelsLine > 0; });
      if (a == figure.Actors.end())
        throw EPoserMorph(PrintableText(figure.FileName) + " has no actor " +
                          PrintableText(p.Actor) + " with channels for the group " +
                          PrintableText(p.Group));
      inserts[a->ChannelsLine].push_back({&m, &p});
    }
  }
  // With `replace`, the channels blocks to take the morphs' old channels out of.
  std::set<long> cleaned;
  std::set<std::string, std::less<>> names;
  if (replace) {
    for (const TPoserMorph& m : morphs) names.insert(m.Name);
    // Only the channels blocks of actors that hold an old channel of a morph's name are cleaned.
    for (const TPoserActor& a : figure.Actors)
      if (a.ChannelsLine > 0 &&
          std::any_of(a.ChannelNames.begin(), a.ChannelNames.end(),
                      [&](const std::string& n) { return names.count(n) > 0; }))
        cleaned.insert(a.ChannelsLine);
  }

  std::string out;
  out.reserve(spill ? 2 * kSpillAt : text.size() + ChannelBytes(morphs));
  long line = 0;
  // Inside a channels block being cleaned: its depth (1 directly inside it), and the depth
  // an old channel being dropped started at (0 for none).
  int depth = 0, dropping = 0;
  bool opened = false;  // the dropped channel's block has begun
  for (std::size_t at = 0; at < text.size();) {
    // Lines end at CR, LF or CR LF, as in the reader, so the count matches the recorded channels
    // lines.
    const std::size_t brk = text.find_first_of("\r\n", at);
    std::size_t next = brk == std::string::npos ? text.size() : brk + 1;
    if (brk != std::string::npos && text[brk] == '\r' && next < text.size() && text[next] == '\n')
      ++next;
    ++line;
    const std::string_view content(text.data() + at,
                                   (brk == std::string::npos ? text.size() : brk) - at);
    bool keep = true;
    // depth is above 0 only inside a channels block being cleaned.
    if (depth > 0) {
      const std::vector<std::string_view> words = Words(content);
      // Directly in the block, any line whose second word is a morph's name, such as "targetGeom
      // Smile", starts an old channel to drop.
      if (!dropping && depth == 1 && words.size() >= 2 && words[0] != "{" && words[0] != "}" &&
          names.count(words[1]) > 0) {
        // Only whole lines can go: the name's line holds the name and at most its "{".
        if (words.size() > 3 || (words.size() == 3 && words[2] != "{"))
          throw EPoserMorph(PrintableText(figure.FileName) + " line " + std::to_string(line) +
                            ": the channel " + PrintableText(std::string(words[1])) +
                            " shares its line with other text and cannot be replaced");
        dropping = depth;
        opened = false;
      }
      // A dropped channel's lines go from its name line through its closing "}".
      keep = !dropping;
      depth += DepthChange(content);
      // The channel counts as opened once the depth rises above where it started, that is, once
      // its "{" is seen.
      opened = opened || depth > dropping;
      // Back at the starting depth after opening means this line closed the channel, and that "}"
      // must stand alone.
      if (dropping && opened && depth == dropping) {
        if (words.size() != 1 || words[0] != "}")
          throw EPoserMorph(PrintableText(figure.FileName) + " line " + std::to_string(line) +
                            ": a replaced channel ends on a line with other text");
        dropping = 0;
      }
      // Leaving the channels block ends cleaning, along with any drop still under way.
      if (depth <= 0) depth = 0, dropping = 0;
    }
    if (keep) out.append(text, at, next - at);
    // Spills at each line, so only the recent text is ever held.
    Spill(out, spill);
    if (const auto it = inserts.find(line); it != inserts.end()) {
      // The inserted lines take this line's own ending. A last line without one gets CR LF first,
      // so the insert starts on a line of its own.
      const std::string eol =
          brk == std::string::npos ? std::string(kCrLf) : text.substr(brk, next - brk);
      if (brk == std::string::npos) out += eol;
      for (const TInsert& i : it->second) {
        if (i.Part)
          AppendChannel(out, *i.Morph, *i.Part, options, false, eol, spill);
        else
          AppendMaster(out, *i.Morph, eol);
      }
    }
    // Set after the inserts, so cleaning covers the lines after the channels "{" and never looks
    // at the new channels just appended.
    if (cleaned.count(line) > 0) depth = 1;
    at = next;
  }
  return out;
}

}  // namespace

std::string CharacterWithMorphs(const std::string& text, const TPoserFile& figure,
                                const std::vector<TPoserMorph>& morphs,
                                const TPoserMorphOptions& options, bool replace) {
  return CharacterText(text, figure, morphs, options, replace, nullptr);
}

std::string ReadWholeText(const std::string& fileName) {
  TInputFile file(fileName);
  if (!file.Open()) throw EObjRead(fileName, 0, std::strerror(errno));
  std::string text;
  std::vector<char> chunk(std::size_t{1} << 20);
  for (;;) {
    const long got = file.Read(chunk.data(), chunk.size());
    if (got < 0) throw EObjRead(fileName, 0, std::strerror(errno));
    if (got == 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return text;
}

void WritePoserText(const std::string& fileName, const std::string& text, bool compressed) {
  TPoserTextWriter out(fileName, compressed);
  out.Write(text);
  out.Commit();
}

void WriteInjectionPose(const std::string& fileName, bool compressed,
                        const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& options) {
  TPoserTextWriter out(fileName, compressed);
  // Each spill writes the text built so far and clears it. What PoseText returns is only the
  // remainder, written after every spill.
  const TSpill spill = [&](std::string& t) { out.Write(t), t.clear(); };
  out.Write(PoseText(morphs, options, false, &spill));
  out.Commit();
}

void WriteRemovalPose(const std::string& fileName, bool compressed,
                      const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& options) {
  TPoserTextWriter out(fileName, compressed);
  // A removal pose has no deltas, so it is built whole and written at once.
  out.Write(PoseText(morphs, options, true, nullptr));
  out.Commit();
}

void WriteCharacterWithMorphs(const std::string& fileName, bool compressed, const std::string& text,
                              const TPoserFile& figure, const std::vector<TPoserMorph>& morphs,
                              const TPoserMorphOptions& options, bool replace) {
  TPoserTextWriter out(fileName, compressed);
  const TSpill spill = [&](std::string& t) { out.Write(t), t.clear(); };
  // Spilled text goes out while CharacterText runs; its return value is the rest after the last
  // spill.
  out.Write(CharacterText(text, figure, morphs, options, replace, &spill));
  out.Commit();
}

}  // namespace tarvel
