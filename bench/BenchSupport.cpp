/*
 * Provides the shared pieces of the benchmark programs: OBJ figures generated once per process, a
 * streaming parse floor, brush strokes derived from a mesh, a ten-command replay stack and a
 * reporter that prints time ratios. GeneratedFigure keeps its temporary folder and its file map in
 * function-local statics, so LoadFigure and every other caller in the process reuse the same
 * files. TRatioReporter fills times_ in ReportRuns and reads it in Finalize, so a ratio is printed
 * only when both of its benchmarks ran earlier in the same process.
 */
#include "BenchSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "FigureGenerator.h"
#include "commands/Brush.h"
#include "commands/Kinds.h"
#include "mesh/ObjData.h"
#include "mesh/ObjReader.h"
#include "stack/QuietWindow.h"
#include "stack/StackController.h"

namespace tarvel::bench {

namespace {
// Every benchmark program works with the whole program's classes and command kinds.
[[maybe_unused]] const bool kCoreAssembled = (AssembleCore(), true);
}  // namespace

namespace {
// The folder name carries the process id, so benchmark processes running at once get separate
// folders; the destructor deletes the folder recursively and ignores errors.
struct TTempFolder {
  std::filesystem::path Path;
  TTempFolder() {
    Path = std::filesystem::temp_directory_path() / ("tarvel-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Path);
  }
  ~TTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
};
}  // namespace

namespace {
// Spaces, slashes and carriage returns all act as separators, so "f 1/2/3 4//6" yields 1, 2, 3, 4,
// 6; the first token from_chars rejects ends the line and drops the rest of it.
void ParseNumbers(const char* p, const char* e, bool integers, TFloorResult& out) {
  while (p < e) {
    while (p < e && (*p == ' ' || *p == '/' || *p == '\r')) ++p;
    if (p >= e) break;
    if (integers) {
      int v = 0;
      auto r = std::from_chars(p, e, v);
      if (r.ec != std::errc()) break;
      out.Indices.push_back(v);
      p = r.ptr;
    } else {
      double v = 0;
      auto r = std::from_chars(p, e, v);
      if (r.ec != std::errc()) break;
      out.Coords.push_back(v);
      p = r.ptr;
    }
  }
}
}  // namespace

std::vector<TBrushStroke> BrushStrokes(const TObjData& mesh, int count, int dabs) {
  // lo starts at the largest double and hi at its negation, so the first vertex sets both.
  double lo = std::numeric_limits<double>::max(), hi = -lo;
  for (const TObjVertex& v : mesh.Vertices) {
    lo = std::min(lo, v.Y);
    hi = std::max(hi, v.Y);
  }
  const double height = hi - lo;
  // The position of the vertex at this share of the vertex order.
  auto at = [&](double share, double* p) {
    // A share in [0, 1] scales to an index, e.g. 0.5 over 1001 vertices gives index 500.
    const auto i = static_cast<std::int32_t>(share * (mesh.Vertices.Count() - 1));
    p[0] = mesh.Vertices[i].X;
    p[1] = mesh.Vertices[i].Y;
    p[2] = mesh.Vertices[i].Z;
  };
  const TBrushTool tools[] = {TBrushTool::Push, TBrushTool::Smooth, TBrushTool::Flatten,
                              TBrushTool::Push, TBrushTool::Restore};
  std::vector<TBrushStroke> strokes;
  for (int k = 0; k < count; ++k) {
    TBrushStroke stroke;
    // The tools repeat every five strokes, e.g. k = 7 gives Flatten.
    stroke.Tool = tools[k % 5];
    stroke.Radius = 0.02 * height;
    // Only Push scales its strength with the mesh (0.2% of the height); the other tools use 0.5.
    stroke.Strength = stroke.Tool == TBrushTool::Push ? 0.002 * height : 0.5;
    stroke.Symmetry = dabs > 1 && k % 2 == 0;
    double from[3], to[3];
    // With several dabs, stroke k runs from share 0.02k to 0.02k + 0.0005; with one dab, both ends
    // are the middle vertex.
    at(dabs > 1 ? 0.02 * k : 0.5, from);
    at(dabs > 1 ? 0.02 * k + 0.0005 : 0.5, to);
    // Dabs are spaced by d / (dabs - 1), so with 40 dabs d = 39 lands exactly on `to`; the
    // single-dab branch adds 0 and never divides by zero.
    for (int d = 0; d < dabs; ++d)
      for (int a = 0; a < 3; ++a)
        stroke.Dabs.push_back(from[a] + (dabs > 1 ? (to[a] - from[a]) * d / (dabs - 1) : 0));
    strokes.push_back(std::move(stroke));
  }
  return strokes;
}

void ParseFloor(const std::string& file, TFloorResult& out) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  std::vector<char> buf(1 << 20);
  std::size_t filled = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buf.data() + filled, buf.size() - filled);
    const bool eof = got <= 0;
    if (got > 0) filled += static_cast<std::size_t>(got);
    const char* b = buf.data();
    // Before end of file only complete lines are parsed; the partial line after the last newline
    // moves to the front of the buffer and is finished by the next read.
    const char* last = static_cast<const char*>(memrchr(b, '\n', filled));
    const char* stop = eof || !last ? b + filled : last + 1;
    const char* p = b;
    while (p < stop) {
      const char* nl =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
      const char* e = nl ? nl : stop;
      // "vt " values go into Coords together with "v " values; every other line kind is skipped.
      if (e - p > 2 && p[0] == 'v' && p[1] == ' ')
        ParseNumbers(p + 2, e, false, out);
      else if (e - p > 3 && p[0] == 'v' && p[1] == 't' && p[2] == ' ')
        ParseNumbers(p + 3, e, false, out);
      else if (e - p > 2 && p[0] == 'f' && p[1] == ' ')
        ParseNumbers(p + 2, e, true, out);
      p = e + 1;
    }
    const std::size_t used = static_cast<std::size_t>(stop - b);
    std::memmove(buf.data(), stop, filled - used);
    filled -= used;
    if (eof) break;
  }
  ::close(fd);
}

void LoadFigure(benchmark::State& state) {
  // The figure is generated before the timed loop, so only loading is measured, into a fresh mesh
  // on each iteration.
  const std::string& file = GeneratedFigure(state.range(0));
  for (auto _ : state) {
    TObjData mesh;
    LoadFromObj(mesh, file);
    benchmark::DoNotOptimize(mesh.Vertices.Count());
  }
}

// The returned reference stays valid because std::map never moves its nodes.
const std::string& GeneratedFigure(long vertices) {
  static TTempFolder folder;
  static std::map<long, std::string> files;
  auto it = files.find(vertices);
  if (it != files.end()) return it->second;
  const std::string name = (folder.Path / ("figure-" + std::to_string(vertices) + ".obj")).string();
  samples::WriteFigure(samples::ShapeForVertexCount(vertices), name);
  return files.emplace(vertices, name).first->second;
}

// Window is declared before Controller, so it is built first and is ready when the controller
// receives it.
TReplayStack::TReplayStack(const std::string& figure)
    : Window(std::make_unique<TQuietWindow>(nullptr)),
      Controller(std::make_unique<TStackController>(*Window)) {
  Controller->Live().AddObjFile(figure);
  const TStackTarget& target = *FindStackTarget(1);
  Controller->NewStack(target);
  auto add = [&](std::int32_t id, TSceneChoice choice = {}) {
    Controller->AddCommand(*target.FindDescriptor(id), choice);
  };
  TObjData& mesh = *Controller->Live().Mesh(0);
  auto group = [&](const char* name) { return mesh.GroupByName(name); };
  auto material = [&](const char* name) { return mesh.MaterialByName(name); };
  auto entry = [&](const char* g, const char* m) { return group(g)->EntryByName(m); };
  add(1, {.Group = group("chest")});
  add(1, {.Group = group("abdomen")});
  add(3, {.Material = material("Arms")});
  add(2, {.Group = group("lHand")});
  add(9);
  add(5, {.Entry = entry("head", "Scalp")});
  add(4, {.Material = material("Nails")});
  add(7);
  add(6, {.Entry = entry("rHand", "Arms")});
  add(9);
  Last = Controller->Stack()->Count() - 1;
  for (int i = 1; i <= Last; ++i)
    if (Controller->Stack()->Command(i)->Failed ||
        Controller->Stack()->Command(i)->Caption == "NoName") {
      std::fprintf(stderr, "command %d found no object\n", i);
      std::abort();
    }
}

TReplayStack::~TReplayStack() = default;

namespace {
// Benchmarks are named in ratios with or without the "/min_time:..." suffix MinTime adds.
std::string WithoutMinTime(std::string name) {
  // "BM_X/1000/min_time:0.5" becomes "BM_X/1000".
  if (const auto cut = name.find("/min_time:"); cut != std::string::npos) name.resize(cut);
  return name;
}
}  // namespace

// Only iteration runs without errors are stored, so aggregate rows are ignored; a later run with
// the same name overwrites the earlier time.
void TRatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& r : runs)
    if (r.run_type == Run::RT_Iteration && !r.error_occurred)
      times_[WithoutMinTime(r.benchmark_name())] = r.GetAdjustedRealTime();
}

void TRatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\nRatios (real time, same run):\n");
  for (const auto& [name, base] : ratios_) {
    auto a = times_.find(WithoutMinTime(name));
    auto b = times_.find(WithoutMinTime(base));
    // A pair is skipped when either time is missing or the baseline is not positive, which also
    // prevents a division by zero.
    if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
    std::printf("  %-44s / %-44s = %6.2f\n", name.c_str(), base.c_str(), a->second / b->second);
  }
}

int RunWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> ratios) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags the library knows, so any argument left over ends the run with
  // status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tarvel::bench
