#include "mesh/PoserWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "mesh/FileCheck.h"
#include "mesh/InputFile.h"
#include "mesh/NumberText.h"
#include "mesh/ObjReader.h"
#include "mesh/SafeFile.h"

namespace tarvel {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string Number(double v) {
  std::string out;
  AppendFixed(out, v, 8, 0);
  // Poser reads "-0.00000000" as well, but a zero is written plainly.
  if (out.find_first_not_of("-0.") == std::string::npos) return "0.00000000";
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

double FigureExtent(const TObjData& mesh) {
  TBox3f box;
  for (const TObjVertex& v : mesh.Vertices)
    box.Take(static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Z));
  if (mesh.Vertices.Count() == 0) return 0;
  return std::max({box.MaxX - box.MinX, box.MaxY - box.MinY, box.MaxZ - box.MinZ});
}

// The lines of one channel, each line's text without its break, indented by `tabs`.
void ChannelLines(std::vector<std::string>& out, const TPoserMorph& morph,
                  const TPoserMorphPart& part, const TPoserMorphOptions& o, bool removal) {
  const std::string t2 = "\t\t", t3 = "\t\t\t", t4 = "\t\t\t\t";
  out.insert(out.end(), {t2 + "targetGeom " + morph.Name, t3 + "{", t3 + "name " + morph.Label,
                         t3 + "initValue 0", t3 + "hidden 0", t3 + "forceLimits 1",
                         t3 + "min " + Number(o.DialMin), t3 + "max " + Number(o.DialMax),
                         t3 + "trackingScale 0.02", t3 + "keys", t4 + "{", t4 + "static 0",
                         t4 + "k 0 0", t4 + "}", t3 + "interpStyleLocked 0"});
  if (!removal)
    out.insert(out.end(), {t3 + "valueOpDeltaAdd", t4 + "Figure", t4 + "BODY", t4 + morph.Name,
                           t3 + "deltaAddDelta 1.000000"});
  const std::size_t count = removal ? 0 : part.Deltas.size();
  out.push_back(t3 + "indexes " + std::to_string(count));
  out.push_back(t3 + "numbDeltas " + std::to_string(part.VertexCount));
  out.push_back(t3 + "deltas");
  out.push_back(t4 + "{");
  if (!removal)
    for (const TPoserDelta& d : part.Deltas)
      out.push_back(t4 + "d " + std::to_string(d.Index) + " " + Number(d.X) + " " + Number(d.Y) +
                    " " + Number(d.Z));
  out.push_back(t4 + "}");
  out.push_back(t3 + "}");
}

void MasterLines(std::vector<std::string>& out, const TPoserMorph& morph) {
  const std::string t2 = "\t\t", t3 = "\t\t\t", t4 = "\t\t\t\t";
  out.insert(out.end(),
             {t2 + "valueParm " + morph.Name, t3 + "{", t3 + "name " + morph.Label,
              t3 + "initValue 0", t3 + "hidden 0", t3 + "forceLimits 0", t3 + "min -100000",
              t3 + "max 100000", t3 + "trackingScale 0.004", t3 + "keys", t4 + "{", t4 + "static 0",
              t4 + "k 0 0", t4 + "}", t3 + "interpStyleLocked 0", t3 + "}"});
}

std::string Pose(const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& o,
                 bool removal) {
  std::vector<std::string> l = {"{", "version", "\t{", "\tnumber 4.01", "\t}"};
  auto actor = [&](const std::string& name, auto&& body) {
    l.insert(l.end(), {"actor " + name, "\t{", "\tchannels", "\t\t{"});
    body();
    l.insert(l.end(), {"\t\t}", "\t}"});
  };
  actor("BODY:1", [&] {
    for (const TPoserMorph& m : morphs) MasterLines(l, m);
  });
  // One block per actor, in the order actors first come.
  std::vector<std::string> actors;
  for (const TPoserMorph& m : morphs)
    for (const TPoserMorphPart& p : m.Parts)
      if (std::find(actors.begin(), actors.end(), p.Actor) == actors.end())
        actors.push_back(p.Actor);
  for (const std::string& a : actors)
    actor(a, [&] {
      for (const TPoserMorph& m : morphs)
        for (const TPoserMorphPart& p : m.Parts)
          if (p.Actor == a) ChannelLines(l, m, p, o, removal);
    });
  l.push_back("}");
  std::string out;
  for (const std::string& line : l) out += line + kCrLf;
  return out;
}

}  // namespace

std::vector<std::string> PoserMorphNames(const TObjData& mesh) {
  std::vector<std::string> names;
  mesh.Groups.ForEach([&](const TGroup& g) {
    g.MorphTargets.ForEach([&](const TMorphTarget& t) {
      if (!t.FromPoserFile && std::find(names.begin(), names.end(), t.Name) == names.end())
        names.push_back(t.Name);
    });
  });
  return names;
}

TPoserMorph CollectPoserMorph(const TObjData& mesh, const std::string& name,
                              const TPoserMorphOptions& options, const TPoserFile* figure) {
  TPoserMorph morph;
  morph.Label = name;
  morph.Name = SafeInternalName(name);
  if (morph.Name != name)
    morph.Notes.push_back("The morph \"" + PrintableText(name) + "\" is called \"" + morph.Name +
                          "\" inside Poser files; its dial keeps the name.");
  const double threshold = options.Threshold >= 0 ? options.Threshold : 1e-7 * FigureExtent(mesh);
  std::vector<std::string> dialled;
  for (std::int32_t gi = 0; gi < mesh.Groups.Count(); ++gi) {
    const TGroup& g = *mesh.Groups[gi];
    const TMorphTarget* target = nullptr;
    for (std::int32_t k = 0; k < g.MorphTargets.Count(); ++k) {
      const TMorphTarget* t = g.MorphTargets[k];
      if (t->FromPoserFile || t->Name != name) continue;
      if (target)
        throw EPoserMorph(PrintableText(g.Name) + " has two targets named " + PrintableText(name));
      target = t;
    }
    if (!target) continue;
    g.MorphTargets.ForEach([&](const TMorphTarget& t) {
      if (&t != target && t.Value != 0 &&
          std::find(dialled.begin(), dialled.end(), t.Name) == dialled.end())
        dialled.push_back(t.Name);
    });
    TPoserMorphPart part;
    part.Group = g.Name;
    part.Actor = g.Name + ":1";
    if (figure)
      for (const TPoserActor& a : figure->Actors)
        if (!a.OwnGeometry && a.ChannelsLine > 0 && SameText(a.GeometryGroup(), g.Name)) {
          part.Actor = a.Name;
          break;
        }
    part.VertexCount = g.Vertices.Count();
    const std::int32_t n = std::min(part.VertexCount, target->Positions.Count());
    for (std::int32_t k = 0; k < n; ++k) {
      const TObjVertex* v = g.VertexOf(g.Vertices[k]);
      if (!v) continue;
      const TBaseVertex& p = target->Positions[k];
      const TPoserDelta d{k, p.X - v->X, p.Y - v->Y, p.Z - v->Z};
      if (!std::isfinite(d.X) || !std::isfinite(d.Y) || !std::isfinite(d.Z))
        throw EPoserMorph(PrintableText(name) + " has a delta that is not a finite number in " +
                          PrintableText(g.Name));
      if (std::fabs(d.X) > threshold || std::fabs(d.Y) > threshold || std::fabs(d.Z) > threshold)
        part.Deltas.push_back(d);
    }
    morph.Parts.push_back(std::move(part));
  }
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
  return Pose(morphs, o, false);
}

std::string RemovalPose(const std::vector<TPoserMorph>& morphs, const TPoserMorphOptions& o) {
  return Pose(morphs, o, true);
}

std::string CharacterWithMorphs(const std::string& text, const TPoserFile& figure,
                                const std::vector<TPoserMorph>& morphs,
                                const TPoserMorphOptions& options) {
  // What goes after which line (1-based).
  std::map<long, std::vector<std::string>> inserts;
  auto actorNamed = [&](const std::string& name) -> const TPoserActor* {
    for (const TPoserActor& a : figure.Actors)
      if (a.Name == name && a.ChannelsLine > 0) return &a;
    return nullptr;
  };
  auto refuseClash = [](const TPoserActor& a, const std::string& channel) {
    if (std::find(a.ChannelNames.begin(), a.ChannelNames.end(), channel) != a.ChannelNames.end())
      throw EPoserMorph(PrintableText(a.Name) + " already has a channel named " +
                        PrintableText(channel));
  };
  const TPoserActor* body = nullptr;
  for (const TPoserActor& a : figure.Actors)
    if (a.ChannelsLine > 0 && a.Name.substr(0, a.Name.rfind(':')) == "BODY") body = &a;
  if (!body) throw EPoserMorph(PrintableText(figure.FileName) + " has no BODY with channels");
  for (const TPoserMorph& m : morphs) {
    refuseClash(*body, m.Name);
    MasterLines(inserts[body->ChannelsLine], m);
    for (const TPoserMorphPart& p : m.Parts) {
      const TPoserActor* a = actorNamed(p.Actor);
      if (!a)
        throw EPoserMorph(PrintableText(figure.FileName) + " has no actor " +
                          PrintableText(p.Actor) + " with channels for the group " +
                          PrintableText(p.Group));
      refuseClash(*a, m.Name);
      ChannelLines(inserts[a->ChannelsLine], m, p, options, false);
    }
  }
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  long line = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t brk = text.find_first_of("\r\n", at);
    std::size_t next = brk == std::string::npos ? text.size() : brk + 1;
    if (brk != std::string::npos && text[brk] == '\r' && next < text.size() && text[next] == '\n')
      ++next;
    out.append(text, at, next - at);
    ++line;
    if (const auto it = inserts.find(line); it != inserts.end()) {
      const std::string eol =
          brk == std::string::npos ? std::string(kCrLf) : text.substr(brk, next - brk);
      if (brk == std::string::npos) out += eol;
      for (const std::string& l : it->second) out += l + eol;
    }
    at = next;
  }
  return out;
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
  TSafeFileWriter out(fileName);
  if (!compressed) {
    out.Write(text);
  } else {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw EFileWrite(PrintableText(fileName) + ": the compressor cannot start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    std::vector<char> buf(std::size_t{1} << 18);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      z.next_out = reinterpret_cast<Bytef*>(buf.data());
      z.avail_out = static_cast<uInt>(buf.size());
      status = deflate(&z, Z_FINISH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        deflateEnd(&z);
        throw EFileWrite(PrintableText(fileName) + ": the text cannot be compressed");
      }
      out.Write(std::string_view(buf.data(), buf.size() - z.avail_out));
    }
    deflateEnd(&z);
  }
  out.Commit();
}

}  // namespace tarvel
