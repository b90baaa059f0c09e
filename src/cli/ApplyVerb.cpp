// tarvel-batch apply: one saved stack applied to many figures, each giving its morph targets.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "cli/Args.h"
#include "cli/CommandText.h"
#include "cli/Manifest.h"
#include "cli/PoserOutputs.h"
#include "cli/Verbs.h"
#include "commands/Kinds.h"
#include "commands/Sculpt.h"
#include "mesh/FileCheck.h"
#include "mesh/NumberText.h"
#include "mesh/ObjReader.h"
#include "mesh/OutputSet.h"
#include "mesh/Platform.h"
#include "mesh/PoserFigure.h"
#include "mesh/PoserWriter.h"
#include "mesh/VertexLines.h"
#include "stack/ProjectFile.h"
#include "stack/QuietWindow.h"
#include "stack/SelectCommands.h"
#include "stack/StackJson.h"

namespace tarvel::cli {

// How outputs go into DIR, for every verb that writes there.
#define OUTPUT_RULES                                                                           \
  "The tool never deletes or replaces a file it did not write. A figure's files are written\n" \
  "beside their final names and renamed in when all of them were written; a failure puts\n"    \
  "back what was there, so a failed figure changes nothing. A file in the way that the tool\n" \
  "did not write (an input, a user's file, a folder of a target's name) fails the figure,\n"   \
  "naming it, unless --overwrite is given. DIR/manifest.json lists every figure of every\n"    \
  "run into DIR (a later run's entry for a figure replaces the earlier one) and is the\n"      \
  "memory of what the tool wrote: a run replaces its own earlier files of a figure and\n"      \
  "removes those it no longer makes. File names are at most 200 bytes (a long name is cut\n"   \
  "and given a short hash). Temporary folders of killed runs are removed by the next run.\n"

const char* const kApplyHelp =
    "usage: tarvel-batch apply STACK.stk|RECIPE.json FIGURE.obj [FIGURE.obj ...] --out DIR\n"
    "                          [--name PATTERN] [--project] [--poser] [--dry-run] [--strict]\n"
    "                          [--jobs N] [--overwrite] [--quiet]\n"
    "                          [--threshold T] [--dial-min A] [--dial-max B]\n"
    "\n"
    "For each figure: loads it, loads the stack as a new stack (its commands find their\n"
    "groups and materials again by name), replays it to its last line and makes every group\n"
    "that changed a new morph target, as the window's \"Goal: Create Morph Target\" does.\n"
    "The stack is a stack file or its JSON form (a file ending in .json, see \"stack --json\").\n"
    "A figure is a Poser OBJ file or a character file (.cr2, .crz), which brings its geometry\n"
    "and its morphs; the morphs it cannot give are named in one warning.\n"
    "\n"
    "  --out DIR        each target goes to DIR/MESH/TARGET.obj as Poser target geometry;\n"
    "                   DIR/manifest.json lists, per figure, every target (group, vertex\n"
    "                   count, file, largest displacement) and every command that could not\n"
    "                   find its objects\n"
    "  --name PATTERN   the targets' names; {group}, {mesh} and {stack} are replaced by the\n"
    "                   group's, the figure's and the stack file's names (default \"{group}_\",\n"
    "                   as the window proposes)\n"
    "  --project        also save the figure with its new targets as DIR/MESH.vnx\n"
    "  --poser          also write the run's morph for Poser: DIR/MESH/NAME-INJ.pz2 (an\n"
    "                   injection pose with a master dial in BODY), DIR/MESH/NAME-REM.pz2\n"
    "                   (its removal pose) and, for a character file, DIR/MESH/MESH.cr2 (or\n"
    "                   .crz) with the morph inserted; the default name is then \"{stack}\"\n"
    "                   and a name holding {group} is refused\n" POSER_OPTION_HELP
    "  --dry-run        only load, relink and replay: report per figure the commands that\n"
    "                   cannot find their objects and the groups that would change; writes\n"
    "                   nothing and needs no --out\n"
    "  --strict         a command that cannot find its objects fails the figure (otherwise it\n"
    "                   is reported and the figure still completes); a command whose result\n"
    "                   is not a finite number always fails it\n"
    "  --jobs N         figures worked on at once (default: the number of processors); the\n"
    "                   files are the same whatever N is\n"
    "  --overwrite      replace files of the same names that the tool did not write (never\n"
    "                   a folder, never an input of the run)\n"
    "  --quiet          no progress bar and no summary lines\n"
    "\n" OUTPUT_RULES
    "\n"
    "Exit status: 0 when every figure succeeded, 1 when any failed (named on standard error\n"
    "with its reason), 2 for bad usage.\n"
    "\n"
    "example: tarvel-batch apply longer-arms.stk v1/figure.obj v2/figure.obj --out targets\n";

const char* const kSplitHelp =
    "usage: tarvel-batch split FIGURE.obj SCULPT.obj --out DIR [--name PATTERN]\n"
    "                          [--strength S] [--project] [--dry-run] [--overwrite]\n"
    "                          [--quiet]\n"
    "\n"
    "Turns a sculpt of the whole figure, made in another program and exported as an OBJ file\n"
    "with the figure's vertex order, into one morph target per group it changes. It is apply\n"
    "with a stack of \"Select all\" and \"Use sculpted shape\": the same layout, naming,\n"
    "manifest and exit status. Only the sculpt's \"v \" lines are read; it must have exactly\n"
    "as many as the figure has vertices. Either file may be gzip-compressed (\".obz\").\n"
    "\n"
    "  --out DIR        each target goes to DIR/MESH/TARGET.obj; DIR/manifest.json lists them\n"
    "  --name PATTERN   the targets' names; {group}, {mesh} and {stack} (the sculpt file's\n"
    "                   name) are replaced (default \"{group}_\")\n"
    "  --strength S     the share of the sculpt's displacement to take (default 1; 0.5 half,\n"
    "                   -1 the opposite way)\n"
    "  --project        also save the figure with its new targets as DIR/MESH.vnx\n"
    "  --dry-run        only report the groups that would change; writes nothing\n"
    "  --overwrite      replace files of the same names that the tool did not write\n"
    "  --quiet          no summary lines\n"
    "\n" OUTPUT_RULES
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read, the vertex counts differ\n"
    "(\"SCULPT: The sculpt has N vertices, the figure M\", also for a sculpt without any)\n"
    "or the result is refused as a recipe's would be, 2 for bad usage.\n"
    "\n"
    "example: tarvel-batch split figure.obj figure-sculpted.obj --out targets\n";

namespace {

struct TOptions {
  std::string Stack;
  std::string StackName;
  std::filesystem::path Out;
  std::string Pattern = "{group}_";
  bool Project = false;
  bool Poser = false;  // also the Poser files of the run's morph
  TPoserMorphOptions PoserOptions;
  bool DryRun = false;
  bool Strict = false;
  bool Quiet = false;
  bool Overwrite = false;
  unsigned Jobs = 1;
  TManifest Earlier;                          // what DIR's manifest remembers
  std::vector<std::filesystem::path> Inputs;  // never replaced
  // Builds the stack on the loaded figure in place of loading `Stack` (split); false with the
  // reason when it cannot.
  std::function<bool(TStackController&, std::string&)> MakeStack;
  std::string ManifestKey = "stack";  // the manifest's first key, naming `Stack`
};

struct TJob {
  std::string File;
  std::string Folder;  // the mesh's name, made unique among the figures of the run
  std::uint32_t Seed = 0;
};

struct TTarget {
  std::string Name, Group, File;
  std::int32_t Vertices = 0;
  double Largest = 0;
};

struct TResult {
  bool Ok = false;
  std::string Error;  // names the figure's file once
  std::string Mesh;
  std::vector<TTarget> Targets;
  std::vector<std::string> Unresolved;  // captions without markup
  std::vector<std::string> Changing;    // groups a dry run would make targets of
  std::string PoserWarning;             // the morphs a character file could not give
  std::vector<TPoserFiles> Poser;       // per morph name the run made
  std::vector<std::string> PoserNotes;
  std::string Project;
  std::set<std::string> Kept;  // the program's earlier files of the figure, kept as they were
};

std::string Expand(const std::string& pattern, const std::string& group, const std::string& mesh,
                   const std::string& stack) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern.compare(i, 7, "{group}") == 0) {
      out += group, i += 7;
    } else if (pattern.compare(i, 6, "{mesh}") == 0) {
      out += mesh, i += 6;
    } else if (pattern.compare(i, 7, "{stack}") == 0) {
      out += stack, i += 7;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

// The group a naming request is for: the proposed name is the group's name and "_".
std::string GroupOf(const TMorphNameRequest& request) {
  std::string g = request.Proposed;
  if (!g.empty() && g.back() == '_') g.pop_back();
  return g;
}

// The largest distance between a target position and the group's shaped one; NaN or an
// infinity when any distance is one (std::max would drop a NaN).
double LargestDisplacement(const TMorphTarget& target, const TGroup& group) {
  double largest = 0;
  const std::int32_t n = std::min<std::int32_t>(target.Positions.Count(), group.Vertices.Count());
  for (std::int32_t k = 0; k < n; ++k) {
    const TBaseVertex& a = target.Positions[k];
    const TBaseVertex& b = group.Vertices[k].Shaped;
    const double d = std::sqrt((a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y) +
                               (a.Z - b.Z) * (a.Z - b.Z));
    if (!std::isfinite(d)) return d;
    largest = std::max(largest, d);
  }
  return largest;
}

// The full path a project is known by, as the window stores it.
std::string FullPath(const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(file, ec);
  return platform::NameOf(ec ? file : full.lexically_normal());
}

// The message of an error about a figure: it names the figure's file once.
std::string AboutFigure(const std::string& figure, const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return figure + ": not enough memory";
  const std::string what = e.what();
  return what.rfind(figure, 0) == 0 ? what : figure + ": " + what;
}

// Writes the figure's new targets (and project) into DIR, all or nothing.
void WriteOutputs(const TJob& job, const TOptions& o, TStackController& c,
                  const std::vector<std::int32_t>& before, TResult& r) {
  const TObjData& done = *c.Live().Mesh(0);
  const std::set<std::string> own = o.Earlier.Files(job.Folder);
  TOutputSet out(o.Out, own, o.Overwrite, o.Inputs);
  std::vector<TTarget> targets;
  std::set<std::string> used;
  for (std::int32_t g = 0; g < done.Groups.Count(); ++g) {
    const TGroup& group = *done.Groups[g];
    const std::int32_t first = g < static_cast<std::int32_t>(before.size()) ? before[g] : 0;
    for (std::int32_t k = first; k < group.MorphTargets.Count(); ++k) {
      const TMorphTarget& t = *group.MorphTargets[k];
      TTarget target;
      target.Name = t.Name;
      target.Group = group.Name;
      target.Vertices = t.Positions.Count();
      target.Largest = LargestDisplacement(t, group);
      if (!std::isfinite(target.Largest))
        throw std::runtime_error("the displacement of morph target \"" + PrintableText(t.Name) +
                                 "\" is not a finite number");
      target.File = job.Folder + "/" + UniqueFileStem(used, t.Name, {".obj"}) + ".obj";
      t.ExportTargetGeometry(out.Stage(target.File));
      targets.push_back(std::move(target));
    }
  }
  if (o.Poser) {
    std::vector<std::string> names;
    for (const TTarget& t : targets)
      if (std::find(names.begin(), names.end(), t.Name) == names.end()) names.push_back(t.Name);
    r.Poser = StagePoserFiles(done, names, o.PoserOptions, out, job.Folder, used, r.PoserNotes);
  }
  std::string project;
  if (o.Project) {
    // The project keeps the path it is known by: its final place, not the staged one.
    project = job.Folder + ".vnx";
    TMultiObjData& state = c.Stack() ? *c.Stack()->Pristine : c.Live();
    state.Name = FullPath(o.Out / platform::PathOf(project));
    WriteProject(out.Stage(project), state, c.Stack(), nullptr);
  }
  // What an earlier run made of this figure and this one does not goes.
  for (const std::string& file : own) out.Retire(file);
  out.Commit();
  r.Targets = std::move(targets);
  r.Project = std::move(project);
}

TResult ApplyOne(const TJob& job, const TOptions& o) {
  TResult r;
  r.Kept = o.Earlier.Files(job.Folder);
  std::vector<std::string> asked;  // groups named by the goal, in order
  TQuietWindow window([&](const TMorphNameRequest& request) -> std::optional<std::string> {
    asked.push_back(GroupOf(request));
    if (o.DryRun) return std::nullopt;
    return Expand(o.Pattern, asked.back(), r.Mesh, o.StackName);
  });
  TStackController c(window);
  // Ids drawn while this figure is worked on depend on the figure alone, so parallel and
  // serial runs write the same files.
  SeedRandomIds(job.Seed);
  const std::string figure = PrintableText(job.File);
  // Only a regular file is read: a device would never end and a FIFO would block.
  if (const std::string wrong = NotRegularFile(job.File); !wrong.empty()) {
    r.Error = wrong;
    return r;
  }
  try {
    // The reader's errors name the file.
    TPoserFigureReport poser;
    const bool loaded = c.Live().AddObjFile(job.File, {}, &poser) != nullptr;
    r.PoserWarning = poser.Findings.RefusalWarning();
    if (!loaded) {
      r.Error = figure + ": no such file";
      return r;
    }
  } catch (const std::exception& e) {
    r.Error = AboutFigure(figure, e);
    return r;
  }
  TObjData& mesh = *c.Live().Mesh(0);
  r.Mesh = mesh.Name;
  if (o.MakeStack) {
    if (!o.MakeStack(c, r.Error)) return r;
    // Replayed from the start as a loaded recipe is, so that it meets the same checks.
    c.MakeCurrent(0);
  } else if (!c.LoadStack(o.Stack) || !c.Stack()) {
    r.Error = figure + ": " +
              (window.Errors().empty() ? "the stack cannot be loaded" : window.Errors().back());
    return r;
  } else if (const std::string bad = NonFiniteNumber(*c.Stack()); !bad.empty()) {
    r.Error = figure + ": " + PrintableText(o.Stack) + ": " + bad;
    return r;
  }
  const int last = c.Stack()->Count() - 1;
  c.MakeCurrent(last);
  // A sculpt whose vertex count is not the figure's changes nothing: the figure fails.
  for (int i = 1; i <= last; ++i)
    if (const auto* sculpt = dynamic_cast<const TSCUseSculpt*>(c.Stack()->Command(i));
        sculpt && !sculpt->Problem().empty()) {
      const std::string about = sculpt->FileName.empty() ? figure : PrintableText(sculpt->FileName);
      r.Error =
          (o.MakeStack || about == figure ? "" : figure + ": ") + about + ": " + sculpt->Problem();
      return r;
    }
  for (int i = 1; i <= last; ++i)
    if (c.Stack()->Command(i)->Failed)
      r.Unresolved.push_back(UnresolvedCaption(*c.Stack()->Command(i)));
  // A result that is not a number fails the figure, whatever --strict says.
  for (int i = 1; i <= last; ++i) {
    const TStackCommand& command = *c.Stack()->Command(i);
    if (command.Fault.empty()) continue;
    r.Error = figure + ": command " + std::to_string(i) + " \"" +
              PrintableText(command.PlainCaption()) + "\": " + command.Fault;
    return r;
  }
  if (o.Strict && !r.Unresolved.empty()) {
    r.Error = figure + ": " + std::to_string(r.Unresolved.size()) +
              " command(s) cannot find their objects: " + r.Unresolved.front();
    return r;
  }
  // The number of targets each group had, to tell the new ones afterwards.
  const TObjData& pristine = *c.Stack()->Pristine->Mesh(0);
  std::vector<std::int32_t> before;
  pristine.Groups.ForEach([&](const TGroup& g) { before.push_back(g.MorphTargets.Count()); });
  c.RunGoal(0);
  // A figure the stack leaves unchanged keeps its stack after the goal; it goes as after targets.
  if (c.Stack()) c.ClearStack();
  if (o.DryRun) {
    r.Changing = asked;
    r.Ok = true;
    return r;
  }
  // After the goal line 0 is current again and the live mesh holds the new targets.
  try {
    WriteOutputs(job, o, c, before, r);
  } catch (const std::exception& e) {
    r.Error = AboutFigure(figure, e);
    return r;
  }
  r.Kept.clear();
  r.Ok = true;
  return r;
}

// One line that redraws itself on a terminal: "[#####     ] 3/6 figures".
class TProgressBar {
 public:
  TProgressBar(bool shown, std::size_t total) : shown_(shown), total_(total) { Draw(); }
  ~TProgressBar() {
    if (shown_) std::fprintf(stderr, "\r%*s\r", 60, "");
  }
  void Step() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    Draw();
  }

 private:
  void Draw() const {
    if (!shown_) return;
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = total_ ? done_ * kWidth / total_ : kWidth;
    std::fprintf(stderr, "\r[%s%s] %zu/%zu figures", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), done_, total_);
    std::fflush(stderr);
  }
  bool shown_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::mutex mutex_;
};

void WriteRunManifest(const TOptions& o, const std::vector<TJob>& jobs,
                      const std::vector<TResult>& results) {
  std::vector<TJson> entries;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const TResult& r = results[i];
    TJson f;
    f["file"] = PrintableText(jobs[i].File);
    f["mesh"] = JsonText(r.Mesh);
    f["folder"] = PrintableText(jobs[i].Folder);
    f[o.ManifestKey] = JsonText(o.Stack);
    f["ok"] = r.Ok;
    if (!r.Ok) f["error"] = PrintableText(r.Error);
    if (!r.Project.empty()) f["project"] = PrintableText(r.Project);
    TJson targets = TJson::array();
    for (const TTarget& t : r.Targets)
      targets.push_back({{"name", JsonText(t.Name)},
                         {"group", JsonText(t.Group)},
                         {"vertices", t.Vertices},
                         {"file", PrintableText(t.File)},
                         // To the 7 decimals the target geometry is measured to.
                         {"largestDisplacement", std::round(t.Largest * 1e7) / 1e7}});
    f["targets"] = std::move(targets);
    if (o.Poser) f["poser"] = PoserManifest(r.Poser);
    TJson unresolved = TJson::array();
    for (const std::string& c : r.Unresolved) unresolved.push_back(JsonText(c));
    f["unresolvedCommands"] = std::move(unresolved);
    // A failed figure leaves the files of an earlier run; they stay the program's own.
    if (!r.Kept.empty()) f["earlierFiles"] = r.Kept;
    entries.push_back(std::move(f));
  }
  WriteManifest(o.Out, TJson{{o.ManifestKey, JsonText(o.Stack)}}, o.Earlier, entries);
}

// Every figure through the stack, in parallel, then the report and the manifest.
int RunFigures(TOptions& o, const std::vector<std::string>& figures) {
  std::vector<TJob> jobs;
  // Beside the figures' folders and projects, DIR holds the manifest.
  std::set<std::string> folders = {"manifest.json"};
  for (std::size_t i = 0; i < figures.size(); ++i) {
    TJob job;
    job.File = figures[i];
    job.Folder = UniqueFileStem(folders, MeshNameOfFile(job.File), {"", ".vnx"});
    job.Seed = 0x7A12u + static_cast<std::uint32_t>(i + 1) * 2654435761u;
    jobs.push_back(job);
    o.Inputs.push_back(platform::PathOf(job.File));
  }
  if (!o.DryRun) {
    try {
      std::filesystem::create_directories(o.Out);
      TOutputSet::RemoveLeftovers(o.Out);
      o.Earlier = ReadManifest(o.Out, o.Overwrite);
    } catch (const std::exception& e) {
      Fail(e.what());
      return 1;
    }
  }

  std::vector<TResult> results(jobs.size());
  {
    TProgressBar bar(!o.Quiet && platform::IsTerminal(2), jobs.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i; (i = next++) < jobs.size();) {
        try {
          results[i] = ApplyOne(jobs[i], o);
        } catch (const std::exception& e) {
          results[i].Ok = false;
          results[i].Error = AboutFigure(PrintableText(jobs[i].File), e);
        }
        bar.Step();
      }
    };
    std::vector<std::jthread> workers;
    const unsigned n = std::min<unsigned>(o.Jobs, static_cast<unsigned>(jobs.size()));
    for (unsigned w = 1; w < n; ++w) workers.emplace_back(work);
    work();
  }

  int status = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const TResult& r = results[i];
    if (!r.Ok) {
      Fail(r.Error);
      status = 1;
      continue;
    }
    if (o.DryRun) {
      // The report is what a dry run is for, so it is printed even with --quiet.
      std::printf("%s\n", PrintableText(jobs[i].File).c_str());
      for (const std::string& c : r.Unresolved)
        std::printf("  cannot find its objects: %s\n", PrintableText(c).c_str());
      for (const std::string& g : r.Changing)
        std::printf("  would change: %s\n", PrintableText(g).c_str());
      if (r.Changing.empty()) std::printf("  no group would change\n");
      continue;
    }
    for (const std::string& c : r.Unresolved)
      Fail(PrintableText(jobs[i].File) + ": warning: cannot find its objects: " + PrintableText(c));
    if (!r.PoserWarning.empty()) Fail(PrintableText(jobs[i].File) + ": warning: " + r.PoserWarning);
    for (const std::string& note : r.PoserNotes)
      Fail(PrintableText(jobs[i].File) + ": note: " + PrintableText(note));
    if (!o.Quiet)
      std::printf("%s: %zu morph target%s in %s\n", PrintableText(jobs[i].File).c_str(),
                  r.Targets.size(), r.Targets.size() == 1 ? "" : "s",
                  PrintableText((o.Out / jobs[i].Folder).string()).c_str());
  }
  if (!o.DryRun) WriteRunManifest(o, jobs, results);
  return status;
}

}  // namespace

int RunApply(const std::vector<std::string>& args) {
  std::vector<TOptionRule> rules = {
      {"--out", true},        {"--name", true},    {"--project", false},
      {"--dry-run", false},   {"--strict", false}, {"--jobs", true},
      {"--overwrite", false}, {"--poser", false},  {"--quiet", false}};
  for (const TOptionRule& r : PoserOptionRules()) rules.push_back(r);
  const TArgs a(args, rules);
  if (a.Positionals().size() < 2) throw EUsage("apply takes a stack file and at least one figure");
  TOptions o;
  o.Stack = a.Positionals()[0];
  o.StackName = MeshNameOfFile(o.Stack);
  o.DryRun = a.Has("--dry-run");
  o.Strict = a.Has("--strict");
  o.Project = a.Has("--project");
  o.Quiet = a.Has("--quiet");
  o.Overwrite = a.Has("--overwrite");
  o.Inputs.push_back(platform::PathOf(o.Stack));
  o.Poser = a.Has("--poser");
  o.PoserOptions = PoserOptionsOf(a);
  // One run makes one whole-body morph, named after the stack unless told otherwise.
  if (o.Poser) o.Pattern = "{stack}";
  if (const auto name = a.Value("--name")) o.Pattern = *name;
  if (o.Poser && o.Pattern.find("{group}") != std::string::npos)
    throw EUsage(
        "with --poser the name cannot hold {group}: one run makes one morph for the "
        "whole figure");
  if (const auto out = a.Value("--out")) o.Out = platform::PathOf(*out);
  if (o.Out.empty() && !o.DryRun) throw EUsage("apply needs --out DIR");
  o.Jobs = std::max(1u, std::thread::hardware_concurrency());
  if (const auto jobs = a.Value("--jobs")) {
    int n = 0;
    if (std::sscanf(jobs->c_str(), "%d", &n) != 1 || n < 1 || std::to_string(n) != *jobs)
      throw EUsage("--jobs needs a number of 1 or more, not \"" + *jobs + "\"");
    o.Jobs = static_cast<unsigned>(n);
  }
  if (const std::string wrong = NotRegularFile(o.Stack); !wrong.empty()) {
    Fail(wrong);
    return 1;
  }

  return RunFigures(o, {a.Positionals().begin() + 1, a.Positionals().end()});
}

int RunSplit(const std::vector<std::string>& args) {
  const TArgs a(args, {{"--out", true},
                       {"--name", true},
                       {"--strength", true},
                       {"--project", false},
                       {"--dry-run", false},
                       {"--overwrite", false},
                       {"--quiet", false}});
  if (a.Positionals().size() != 2) throw EUsage("split takes a figure and a sculpt");
  TOptions o;
  const std::string figure = a.Positionals()[0];
  o.Stack = a.Positionals()[1];
  o.ManifestKey = "sculpt";
  o.StackName = MeshNameOfFile(o.Stack);
  o.DryRun = a.Has("--dry-run");
  o.Project = a.Has("--project");
  o.Quiet = a.Has("--quiet");
  o.Overwrite = a.Has("--overwrite");
  o.Inputs.push_back(platform::PathOf(o.Stack));
  if (const auto name = a.Value("--name")) o.Pattern = *name;
  if (const auto out = a.Value("--out")) o.Out = platform::PathOf(*out);
  if (o.Out.empty() && !o.DryRun) throw EUsage("split needs --out DIR");
  double strength = 1;
  if (const auto s = a.Value("--strength")) {
    const char* end = ParseDouble(s->data(), s->data() + s->size(), strength);
    if (!end || end != s->data() + s->size() || !std::isfinite(strength))
      throw EUsage("--strength needs a number, not \"" + *s + "\"");
  }
  // The sculpt is read once, before any figure; every figure's stack gets its positions.
  auto positions = std::make_shared<std::vector<double>>();
  try {
    ReadVertexLines(o.Stack, *positions);
  } catch (const std::exception& e) {
    Fail(e.what());
    return 1;
  }
  const std::string sculptFile = o.Stack;
  o.MakeStack = [=](TStackController& c, std::string&) {
    const TStackTarget& target = *FindStackTarget(1);
    c.NewStack(target);
    c.AddCommand(*target.FindDescriptor(CommandIdOf<TSCSelectAll>()));
    c.AddCommand(*target.FindDescriptor(TSCUseSculpt::kCommandId));
    auto& sculpt = dynamic_cast<TSCUseSculpt&>(*c.SelectedCommand());
    sculpt.FileName = sculptFile;
    sculpt.Strength = strength;
    sculpt.Positions = *positions;
    return true;
  };
  return RunFigures(o, {figure});
}

}  // namespace tarvel::cli
