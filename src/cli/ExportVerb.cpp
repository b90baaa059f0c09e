// tarvel-batch export: every morph target of a project as Poser target geometry.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "cli/Args.h"
#include "cli/CommandText.h"
#include "cli/Manifest.h"
#include "cli/PoserOutputs.h"
#include "cli/Verbs.h"
#include "mesh/FileCheck.h"
#include "mesh/OutputSet.h"
#include "mesh/Platform.h"
#include "mesh/PoserFigure.h"
#include "stack/ProjectFile.h"
#include "stack/StackJson.h"

namespace tarvel::cli {

// The help text printed for the export verb; POSER_OPTION_HELP is a macro joined in by
// string-literal concatenation, so the Poser dial options' lines sit between --poser and
// --overwrite.
const char* const kExportHelp =
    "usage: tarvel-batch export PROJECT.vnx|FIGURE.cr2 --out DIR [--poser] [--overwrite]\n"
    "                           [--quiet] [--threshold T] [--dial-min A] [--dial-max B]\n"
    "\n"
    "Writes every morph target of every group of every mesh in the project as Poser target\n"
    "geometry (\"v \" lines in the group's vertex order) to DIR/MESH/GROUP/TARGET.obj, and\n"
    "prints one line per file. A project with a stack gives the targets of the state before\n"
    "its first command, as the window shows at line 0. A character file (.cr2, .crz) gives\n"
    "every morph it holds, read onto its geometry.\n"
    "\n"
    "  --poser          also write every morph of a mesh that was made in Tarvel (its targets\n"
    "                   of one name) for Poser: DIR/MESH/NAME-INJ.pz2, an injection pose with\n"
    "                   a master dial in BODY, DIR/MESH/NAME-REM.pz2, its removal pose, and\n"
    "                   for a mesh opened from a character file DIR/MESH/MESH.cr2 (or .crz)\n"
    "                   with every such morph inserted\n" POSER_OPTION_HELP
    "  --overwrite      replace files of the same names that the tool did not write (never\n"
    "                   a folder, never the project)\n"
    "  --quiet          no lines printed\n"
    "\n"
    "All files go in or none does, and the tool never deletes or replaces a file it did not\n"
    "write: a file in the way fails the export, naming it, unless --overwrite is given.\n"
    "DIR/manifest.json lists each mesh with its files, as apply's does; a later export or\n"
    "apply into DIR replaces the tool's own earlier files of a mesh and removes those it no\n"
    "longer makes. File names are at most 200 bytes.\n"
    "\n"
    "example: tarvel-batch export work.vnx --out targets\n";

// Returns 0 on success and 1 when the input is not a regular file; bad arguments throw EUsage
// instead. Every file is staged in one TOutputSet and committed only after all meshes are done,
// and the manifest is written last.
int RunExport(const std::vector<std::string>& args) {
  std::vector<TOptionRule> rules = {
      {"--out", true}, {"--poser", false}, {"--overwrite", false}, {"--quiet", false}};
  // The Poser options are appended so that TArgs accepts them; PoserOptionsOf reads them back
  // below.
  for (const TOptionRule& r : PoserOptionRules()) rules.push_back(r);
  const TArgs a(args, rules);
  if (a.Positionals().size() != 1) throw EUsage("export takes one project or character file");
  const auto out = a.Value("--out");
  if (!out || out->empty()) throw EUsage("export needs --out DIR");
  const std::string& projectFile = a.Positionals()[0];
  // This check happens before any folder is created, so a wrong input path leaves DIR untouched.
  if (const std::string wrong = NotRegularFile(projectFile); !wrong.empty()) {
    Fail(wrong);
    return 1;
  }
  const bool overwrite = a.Has("--overwrite");
  const bool forPoser = a.Has("--poser");
  const TPoserMorphOptions poserOptions = PoserOptionsOf(a);
  TProject project;
  // A character file has no stack, so its geometry is loaded into a fresh TMultiObjData. A refusal
  // warning is printed, but the export goes on.
  if (IsCharacterFileName(projectFile)) {
    project.State = std::make_unique<TMultiObjData>();
    TPoserFigureReport poser;
    project.State->AddObjFile(projectFile, {}, &poser);
    if (const std::string warning = poser.Findings.RefusalWarning(); !warning.empty())
      Fail(PrintableText(projectFile) + ": warning: " + warning);
  } else {
    project = ReadProject(projectFile);
  }
  const std::filesystem::path root = platform::PathOf(*out);
  std::filesystem::create_directories(root);
  TOutputSet::RemoveLeftovers(root);
  const TManifest earlier = ReadManifest(root, overwrite);
  // Folders of the meshes, then of the groups in each, then the targets in each group.
  std::set<std::string> meshFolders = {"manifest.json"};
  std::vector<std::string> folders;
  std::set<std::string> own;  // the tool's earlier files of these meshes
  for (std::int32_t m = 0; m < project.State->MeshCount(); ++m) {
    folders.push_back(UniqueFileStem(meshFolders, project.State->Mesh(m)->Name, {"", ".vnx"}));
    // The files an earlier manifest lists under this folder join `own`. The output set may then
    // replace them instead of failing on them.
    const std::set<std::string> mine = earlier.Files(folders.back());
    own.insert(mine.begin(), mine.end());
  }
  // The project's own path is given to the set, which matches the help's promise that the project
  // is never replaced.
  TOutputSet set(root, own, overwrite, {platform::PathOf(projectFile)});
  std::vector<TJson> entries;
  std::vector<std::string> written;  // as the user will find them, in order
  std::size_t targetCount = 0;
  for (std::int32_t m = 0; m < project.State->MeshCount(); ++m) {
    const TObjData& mesh = *project.State->Mesh(m);
    const std::string& folder = folders[static_cast<std::size_t>(m)];
    TJson entry;
    entry["file"] = PrintableText(projectFile);
    entry["mesh"] = JsonText(mesh.Name);
    entry["folder"] = PrintableText(folder);
    entry["ok"] = true;
    TJson targets = TJson::array();
    std::set<std::string> groupFolders;
    mesh.Groups.ForEach([&](const TGroup& g) {
      // Group stems are unique within one mesh. `used` starts empty for each group, so target
      // names only need to be unique within their group.
      const std::string group = UniqueFileStem(groupFolders, g.Name, {""});
      std::set<std::string> used;
      g.MorphTargets.ForEach([&](const TMorphTarget& t) {
        const std::string file =
            folder + "/" + group + "/" + UniqueFileStem(used, t.Name, {".obj"}) + ".obj";
        // Stage hands back where the target geometry is written; nothing reaches its final name
        // before Commit.
        t.ExportTargetGeometry(set.Stage(file));
        targets.push_back({{"name", JsonText(t.Name)},
                           {"group", JsonText(g.Name)},
                           {"vertices", t.Positions.Count()},
                           {"file", PrintableText(file)}});
        // The root-relative path is kept as the user will see it, in staging order, for the
        // printout at the end.
        written.push_back(platform::NameOf(root / platform::PathOf(file)));
        ++targetCount;
      });
    });
    entry["targets"] = std::move(targets);
    if (forPoser) {
      std::vector<std::string> notes;
      // groupFolders is passed on so that the Poser file names can be checked against the group
      // folders already taken in this mesh.
      const std::vector<TPoserFiles> files = StagePoserFiles(
          mesh, PoserMorphNames(mesh), poserOptions, set, folder, groupFolders, notes);
      for (const std::string& note : notes)
        Fail(PrintableText(projectFile) + ": note: " + PrintableText(note));
      std::set<std::string> character;
      for (const TPoserFiles& f : files) {
        written.push_back(platform::NameOf(root / platform::PathOf(f.Injection)));
        written.push_back(platform::NameOf(root / platform::PathOf(f.Removal)));
        // Several morphs can share one character file, so insert's result keeps it from being
        // listed twice.
        if (!f.Character.empty() && character.insert(f.Character).second)
          written.push_back(platform::NameOf(root / platform::PathOf(f.Character)));
      }
      entry["poser"] = PoserManifest(files);
    }
    entries.push_back(std::move(entry));
  }
  // Every earlier file of these meshes is retired. Commit then applies the staged writes and
  // retirements together.
  for (const std::string& file : own) set.Retire(file);
  set.Commit();
  // The manifest is written only after the commit, merging this run's entries with the earlier
  // manifest.
  WriteManifest(root, TJson{{"project", PrintableText(projectFile)}}, earlier, entries);
  if (!a.Has("--quiet")) {
    for (const std::string& file : written) std::printf("%s\n", PrintableText(file).c_str());
    // The count covers the .obj targets only; Poser files are printed above it but are not
    // counted.
    std::printf("%zu morph targets written\n", targetCount);
  }
  return 0;
}

}  // namespace tarvel::cli
