/*
 * Reads Poser character and pose files and turns their morph channels into morph targets of a
 * mesh. FindPoserFile resolves the file paths they contain, matching letter case loosely, against
 * the content root or the file's own folder, and ReadPoserFileWithScripts follows readScript
 * includes and merges actors by name. PlanPoserMorphs checks each channel against the mesh group
 * its actor maps to and collects new targets, dial settings and refusals without changing the
 * mesh. ApplyPoserMorphs then builds every target before inserting any, and reapplies each touched
 * group once. LoadPoserFigure runs read, find geometry, load OBJ, plan and apply in that order.
 */
#include "mesh/PoserFigure.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "mesh/FileCheck.h"
#include "mesh/NumberText.h"
#include "mesh/Platform.h"

namespace fs = std::filesystem;

namespace tarvel {

namespace {

constexpr const char* kBinaryMorph =
    "keeps its deltas in a binary morph file, which Tarvel does not read; save the figure from "
    "Poser with external binary morph targets switched off";

// Strips bytes up to space at both ends, control characters included, then one pair of enclosing
// quotes: `  "a b.obj" ` gives `a b.obj`. The unsigned cast keeps bytes above 127 from counting as
// blank.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

// The error_code overload makes an unreadable path count as missing instead of throwing.
bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The entry of `folder` named `part`, ignoring letter case when the exact name is not there.
std::optional<fs::path> Child(const fs::path& folder, const std::string& part) {
  // The exact name is tried first and the folder is scanned only on a miss; an empty folder is
  // scanned as ".", the first case-insensitive match in listing order wins, and a listing error
  // gives nullopt.
  const fs::path exact = folder / platform::PathOf(part);
  if (Exists(exact)) return exact;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
       !ec && it != end; it.increment(ec))
    if (SameText(platform::NameOf(it->path().filename()), part)) return it->path();
  return std::nullopt;
}

// The file below `base` that these parts name, matching each ignoring letter case; the last
// part also as ".obz" for ".obj" and the reverse.
std::optional<fs::path> Resolve(fs::path base, const std::vector<std::string>& parts) {
  // Every part but the last must be a folder found by Child, otherwise nothing is found; parts
  // must not be empty because back() is used.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto next = Child(base, parts[i]);
    if (!next) return std::nullopt;
    base = *next;
  }
  const std::string& last = parts.back();
  if (auto found = Child(base, last)) return found;
  // "Body.OBJ" missing is looked for as "Body.obz"; the extension compares ignoring case, and any
  // other extension or no dot gives nothing.
  const std::size_t dot = last.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string ext = last.substr(dot);
  std::string other;
  if (SameText(ext, ".obj")) other = last.substr(0, dot) + ".obz";
  if (SameText(ext, ".obz")) other = last.substr(0, dot) + ".obj";
  if (other.empty()) return std::nullopt;
  return Child(base, other);
}

// Builds the path without checking it; it only names the place tried in the error message.
fs::path Joined(fs::path base, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) base /= platform::PathOf(part);
  return base;
}

// An actor with a new name is moved in whole. For a name already present, a non-empty
// GeomHandlerGeom overrides, OwnGeometry is ORed, and the channels are appended after the existing
// ones, so in planning the later file's channel of a name wins.
void MergeActors(TPoserFile& into, TPoserFile&& from) {
  for (TPoserActor& actor : from.Actors) {
    auto same = std::find_if(into.Actors.begin(), into.Actors.end(),
                             [&](const TPoserActor& a) { return a.Name == actor.Name; });
    if (same == into.Actors.end()) {
      into.Actors.push_back(std::move(actor));
      continue;
    }
    if (!actor.GeomHandlerGeom.empty()) same->GeomHandlerGeom = actor.GeomHandlerGeom;
    same->OwnGeometry = same->OwnGeometry || actor.OwnGeometry;
    for (TPoserChannel& c : actor.Morphs) same->Morphs.push_back(std::move(c));
  }
}

// Each script's own scripts are included before it is merged, so deeper files merge first; paths
// resolve against the including file, and a cycle of includes ends in the depth error.
void Include(TPoserFile& into, const TPoserFile& from, const TPoserReadOptions& options, int depth,
             int maxDepth) {
  for (const TPoserFile::TScript& script : from.ReadScripts) {
    if (depth >= maxDepth)
      throw EObjRead(
          from.FileName, script.Line,
          "readScript files include each other more than " + std::to_string(maxDepth) + " deep");
    TPoserFile sub = ReadPoserFile(FindPoserFile(from.FileName, script.Path, script.Line), options);
    Include(into, sub, options, depth + 1, maxDepth);
    MergeActors(into, std::move(sub));
  }
}

}  // namespace

bool TPoserMorphPlan::Replaces() const {
  return std::any_of(Targets.begin(), Targets.end(), [](const TNew& n) { return n.Replaces; });
}

std::string TPoserFindings::RefusalWarning() const {
  if (Refused.empty()) return {};
  // With two refusals the text is "2 morphs were not read:" followed by each reason on its own
  // line.
  std::string text = Refused.size() == 1
                         ? "One morph was not read:"
                         : std::to_string(Refused.size()) + " morphs were not read:";
  for (const TPoserRefusal& r : Refused) text += "\n" + r.Reason;
  return text;
}

TPoserMorphPlan PlanPoserMorphs(TObjData& mesh, const TPoserFile& file, const TPoserFile* figure) {
  // Cuts at the last colon: "lForeArm:1" gives "lForeArm", and a name without a colon stays whole
  // because rfind gives npos.
  auto baseName = [](const std::string& name) { return name.substr(0, name.rfind(':')); };
  auto groupOf = [&](const TPoserActor& actor) {
    // An actor without its own geomHandlerGeom takes that of the first figure actor with the same
    // base name that has one; otherwise its GeometryGroup.
    if (actor.GeomHandlerGeom.empty() && figure)
      for (const TPoserActor& a : figure->Actors)
        if (!a.GeomHandlerGeom.empty() && baseName(a.Name) == baseName(actor.Name))
          return a.GeomHandlerGeom;
    return actor.GeometryGroup();
  };
  TPoserMorphPlan plan;
  TPoserFindings& found = plan.Findings;
  for (const TPoserActor& actor : file.Actors) {
    // Actors with geometry of their own are skipped, morphs and all.
    if (actor.OwnGeometry) {
      ++found.OwnGeometryActors;
      continue;
    }
    TGroup* group = mesh.GroupByName(groupOf(actor));
    if (!group) {
      if (!actor.Morphs.empty()) ++found.ActorsWithoutGroup;
      continue;
    }
    const std::int32_t count = group->Vertices.Count();
    for (const TPoserChannel& c : actor.Morphs) {
      auto refuse = [&](const std::string& reason) {
        found.Refused.push_back(
            {actor.Name, c.Name,
             PrintableText(c.Name) + " in " + PrintableText(actor.Name) + " " + reason});
      };
      // Checks run in order: binary morph, read fault, no deltas, vertex count, index range,
      // coordinate limit; the first that fails gives the reason.
      if (c.BinaryMorph) {
        refuse(kBinaryMorph);
        continue;
      }
      if (!c.Fault.empty()) {
        refuse(c.Fault);
        continue;
      }
      // A channel without deltas only sets the dial of a target the group already has, and only
      // when it has a dial value; otherwise it is counted as empty.
      if (c.Deltas.empty()) {
        TMorphTarget* existing = group->MorphTargetByName(c.Name);
        if (existing && c.HasDialValue())
          plan.Dials.push_back({existing, static_cast<float>(c.DialValue())});
        else
          ++found.EmptyChannels;
        continue;
      }
      // numbDeltas, when given, must match exactly: a channel for 500 vertices is refused on a
      // 498-vertex group even when all its indices fit.
      if (c.NumbDeltas && *c.NumbDeltas != count) {
        refuse("was made for " + std::to_string(*c.NumbDeltas) + " vertices, the group has " +
               std::to_string(count));
        continue;
      }
      const auto outside = std::find_if(c.Deltas.begin(), c.Deltas.end(),
                                        [&](const TPoserDelta& d) { return d.Index >= count; });
      if (outside != c.Deltas.end()) {
        refuse("moves vertex " + std::to_string(outside->Index) + ", the group has " +
               std::to_string(count) + " vertices");
        continue;
      }
      bool beyond = false;
      // Tests the moved position, vertex plus delta, against kCoordinateLimit; indices whose
      // vertex VertexOf cannot give are not tested.
      for (const TPoserDelta& d : c.Deltas) {
        const TObjVertex* v = group->VertexOf(group->Vertices[d.Index]);
        if (v &&
            (std::fabs(v->X + d.X) > kCoordinateLimit || std::fabs(v->Y + d.Y) > kCoordinateLimit ||
             std::fabs(v->Z + d.Z) > kCoordinateLimit))
          beyond = true;
      }
      if (beyond) {
        refuse("moves a vertex beyond 1e9");
        continue;
      }
      // A later channel of the same name in the same group takes the place of an earlier one.
      auto same = std::find_if(plan.Targets.begin(), plan.Targets.end(), [&](const auto& n) {
        return n.Group == group && SameText(n.Channel->Name, c.Name);
      });
      // Replaces is the group's current target of that name, or null when there is none.
      TPoserMorphPlan::TNew made{group, &actor, &c, group->MorphTargetByName(c.Name)};
      if (same != plan.Targets.end())
        *same = made;
      else
        plan.Targets.push_back(made);
    }
  }
  return plan;
}

// The skip test must be the same in both passes so that index i pairs each plan entry with its
// built target and its report.
std::vector<TPoserMorphMade> ApplyPoserMorphs(const TPoserMorphPlan& plan, bool replace) {
  // Every target is built before any group changes.
  std::vector<std::unique_ptr<TMorphTarget>> built;
  std::vector<TPoserMorphMade> made;
  for (const TPoserMorphPlan::TNew& n : plan.Targets) {
    if (n.Replaces && !replace) continue;
    TGroup& g = *n.Group;
    auto t = std::make_unique<TMorphTarget>(&g);
    t->Name = n.Channel->Name;
    t->Value = static_cast<float>(n.Channel->DialValue());
    t->FromPoserFile = true;
    const std::int32_t count = g.Vertices.Count();
    t->Positions.Reserve(static_cast<std::size_t>(count));
    // Every position starts as the group's base vertex; a vertex VertexOf cannot give keeps the
    // defaults of TBaseVertex.
    for (std::int32_t k = 0; k < count; ++k) {
      TBaseVertex p;
      if (const TObjVertex* v = g.VertexOf(g.Vertices[k])) {
        p.X = v->X;
        p.Y = v->Y;
        p.Z = v->Z;
      }
      p.Index = k;
      t->Positions.Add(p);
    }
    TPoserMorphMade info;
    info.Actor = n.Actor->Name;
    // Deltas overwrite their positions with base plus delta; Moved counts deltas of nonzero length
    // and Largest keeps the longest.
    for (const TPoserDelta& d : n.Channel->Deltas) {
      TBaseVertex& p = t->Positions[d.Index];
      const TObjVertex* v = g.VertexOf(g.Vertices[d.Index]);
      p.X = (v ? v->X : 0) + d.X;
      p.Y = (v ? v->Y : 0) + d.Y;
      p.Z = (v ? v->Z : 0) + d.Z;
      const double length = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
      if (length > 0) ++info.Moved;
      info.Largest = std::max(info.Largest, length);
    }
    built.push_back(std::move(t));
    made.push_back(std::move(info));
  }
  std::size_t i = 0;
  for (const TPoserMorphPlan::TNew& n : plan.Targets) {
    if (n.Replaces && !replace) continue;
    TGroup& g = *n.Group;
    std::unique_ptr<TMorphTarget> t = std::move(built[i]);
    if (n.Replaces) {
      // The index is taken before Free so the new target takes the replaced one's place in the
      // list; Target is recorded before the move empties t.
      const std::int32_t at = g.MorphTargets.IndexOf(n.Replaces);
      g.MorphTargets.Free(n.Replaces);
      t->Id = g.NewMorphTargetId();
      made[i].Target = t.get();
      g.MorphTargets.AtInsert(at, std::move(t));
    } else {
      t->Id = g.NewMorphTargetId();
      made[i].Target = g.MorphTargets.Add(std::move(t));
    }
    ++i;
  }
  // Dials are set after insertion, and each group is reapplied once however many targets or dials
  // touch it, hence the sort and unique.
  for (const TPoserMorphPlan::TDial& d : plan.Dials) d.Target->Value = d.Value;
  std::vector<TGroup*> touched;
  for (const TPoserMorphPlan::TNew& n : plan.Targets) touched.push_back(n.Group);
  for (const TPoserMorphPlan::TDial& d : plan.Dials) touched.push_back(d.Target->Group);
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (TGroup* g : touched) g->ApplyMorphTargets();
  return made;
}

std::string PoserContentRoot(const std::string& characterFile) {
  std::error_code ec;
  // Made absolute and normalized so ".." parts are gone; then each folder above the file is tested
  // up to the root. C:/Poser/Runtime/Libraries/Character/x.cr2 gives C:/Poser.
  fs::path p = fs::absolute(platform::PathOf(characterFile), ec).lexically_normal();
  if (ec) return {};
  for (p = p.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
    if (SameText(platform::NameOf(p.filename()), "Runtime"))
      return platform::NameOf(p.parent_path());
  return {};
}

std::string FindPoserFile(const std::string& fromFile, const std::string& path, long line) {
  const std::string text = Trimmed(path);
  // A GetStringRes reference is refused before any lookup.
  if (text.starts_with("GetStringRes"))
    throw EPoserGeometryMissing(
        fromFile, line,
        "names its file by a resource reference (" + PrintableText(text) +
            ") that only Poser can resolve; write the file's path there instead");
  if (text.empty()) throw EPoserGeometryMissing(fromFile, line, "names no file: expected a path");
  // A Mac-style path separates its parts with ":"; the others with "/" or "\".
  const bool mac = text.find('/') == std::string::npos && text.find('\\') == std::string::npos;
  std::vector<std::string> parts;
  std::string part;
  for (const char ch : text) {
    if (mac ? ch == ':' : ch == '/' || ch == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += ch;
    }
  }
  if (!part.empty()) parts.push_back(part);
  if (parts.empty()) throw EPoserGeometryMissing(fromFile, line, "names no file: expected a path");

  const fs::path own = platform::PathOf(fromFile).parent_path();
  std::vector<fs::path> tried;
  // Absolute means a leading separator or a drive form such as "C:" at the start; such a path is
  // tried only as written, without case matching.
  const bool absolute =
      !mac && (text[0] == '/' || text[0] == '\\' || (text.size() > 2 && text[1] == ':'));
  if (absolute) {
    const fs::path direct = platform::PathOf(text);
    if (Exists(direct)) return platform::NameOf(direct);
    tried.push_back(direct);
  } else {
    // A relative path is looked up under the content root when there is one, otherwise under the
    // file's folder, never both.
    const std::string root = PoserContentRoot(fromFile);
    if (!root.empty()) {
      if (auto found = Resolve(platform::PathOf(root), parts)) return platform::NameOf(*found);
      tried.push_back(Joined(platform::PathOf(root), parts));
    } else {
      if (auto found = Resolve(own, parts)) return platform::NameOf(*found);
      tried.push_back(Joined(own, parts));
    }
  }
  // Beside the file itself, as a figure copied out of its library is kept.
  if (auto found = Resolve(own, {parts.back()})) return platform::NameOf(*found);
  throw EPoserGeometryMissing(fromFile, line,
                              "the file " + PrintableText(text) + " was not found (tried " +
                                  PrintableText(platform::NameOf(tried.front())) + ")");
}

TPoserFile ReadPoserFileWithScripts(const std::string& fileName, const TPoserReadOptions& options,
                                    int maxDepth) {
  TPoserFile top = ReadPoserFile(fileName, options);
  // Built from top's file name and its readScript entries only, so Include merges the included
  // files into top without merging top into itself.
  const TPoserFile scripts{top.FileName, {}, 0, {}, top.ReadScripts};
  Include(top, scripts, options, 0, maxDepth);
  return top;
}

TPoserFigureReport LoadPoserFigure(TObjData& mesh, const std::string& characterFile,
                                   const TPoserFigureOptions& options) {
  TPoserReadOptions read;
  // Only the chunk size and the progress callback pass to the Poser reader.
  read.ChunkSize = options.Obj.ChunkSize;
  read.Progress = options.Obj.Progress;
  const TPoserFile file = ReadPoserFile(characterFile, read);
  TPoserFigureReport report;
  if (!options.Geometry.empty()) {
    report.Geometry = options.Geometry;
    // A given geometry must exist; a missing one raises EObjRead, not EPoserGeometryMissing, so
    // the window's offer to locate the file does not follow.
    if (!Exists(platform::PathOf(report.Geometry)))
      throw EObjRead(report.Geometry, 0, "no such file");
  } else if (file.FigureResFile.empty()) {
    throw EPoserGeometryMissing(characterFile, 0,
                                "names no geometry: expected a figureResFile line");
  } else {
    report.Geometry = FindPoserFile(characterFile, file.FigureResFile, file.FigureResLine);
  }
  LoadFromObj(mesh, report.Geometry, options.Obj);
  mesh.Name = MeshNameOfFile(characterFile);
  mesh.CharacterFile = characterFile;
  // No figure is passed, so actors map to groups by their own names; replace is true, so the
  // character file's morphs take the place of OBJ targets of the same name.
  const TPoserMorphPlan plan = PlanPoserMorphs(mesh, file);
  report.Made = ApplyPoserMorphs(plan, true);
  report.Findings = plan.Findings;
  return report;
}

void LoadFigureFile(TObjData& mesh, const std::string& fileName, const TObjReadOptions& options,
                    TPoserFigureReport* report) {
  // Anything not taken for a character file by its name loads as OBJ, and report is then left
  // untouched.
  if (!IsCharacterFileName(fileName)) {
    LoadFromObj(mesh, fileName, options);
    return;
  }
  TPoserFigureOptions o;
  o.Obj = options;
  TPoserFigureReport r = LoadPoserFigure(mesh, fileName, o);
  if (report) *report = std::move(r);
}

}  // namespace tarvel
