// Doubling runs of the batch tool, each in a fresh process: a recipe of N commands, a figure of
// N materials and one of N groups (loaded, a stack replayed and its goal run), each against 2N, and
// "info --symmetry" at a tolerance t against 2t. Prints the median time of each size and the ratio
// of each doubling; work that grows linearly gives about 2 (the goal is at most 2.5), work that
// grows with the square 4, and for the tolerance, whose cost should not grow at all, about 1.
// Each line gives the wall time and the processor time of the batch tool, and both ratios.
//
//   bench_doubling [--quick]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FigureGenerator.h"

namespace {

namespace fs = std::filesystem;

struct TTimes {
  double Wall = 0;  // seconds, the median of the runs
  double Cpu = 0;   // user and system seconds of the process, the median of the runs
};

double CpuOfChildren() {
  struct rusage u {};
  ::getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The median wall and processor time of `runs` runs of the batch tool with these arguments.
// On a machine shared with other work the wall time carries the waits for a core; the
// processor time is the work itself.
TTimes TimeBatch(const std::string& args, int runs) {
  std::vector<double> walls, cpus;
  const std::string command = std::string(TARVEL_BATCH_PATH) + " " + args + " >/dev/null 2>&1";
  for (int i = 0; i < runs; ++i) {
    const double cpuBefore = CpuOfChildren();
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
    walls.push_back(std::chrono::duration<double>(stop - start).count());
    cpus.push_back(CpuOfChildren() - cpuBefore);
  }
  std::sort(walls.begin(), walls.end());
  std::sort(cpus.begin(), cpus.end());
  return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

// A strip of n quads; with `materials` each face has its own material, otherwise its own group.
void WriteStrip(const fs::path& file, int n, bool materials) {
  std::ofstream out(file, std::ios::binary);
  for (int i = 0; i <= n; ++i) out << "v " << i << " 0 0\nv " << i << " 1 0\n";
  for (int i = 0; i < n; ++i) {
    out << (materials ? "usemtl m" : "g g") << i << "\n";
    out << "f " << 2 * i + 1 << " " << 2 * i + 3 << " " << 2 * i + 4 << " " << 2 * i + 2 << "\n";
  }
}

// A recipe of n commands: selections of the sample figure's groups and small translations.
void WriteRecipe(const fs::path& file, int n) {
  static const char* const kGroups[] = {"lForeArm", "rForeArm", "lHand", "rHand", "head"};
  std::ofstream out(file, std::ios::binary);
  out << "{\"format\": \"tarvel-stack\", \"version\": 1, \"commands\": [\n";
  for (int i = 0; i < n; ++i) {
    if (i % 2 == 0)
      out << "{\"kind\": \"select-group\", \"group\": \"" << kGroups[(i / 2) % 5] << "\"}";
    else
      out << "{\"kind\": \"translate\", \"offset\": [0.0001, 0, 0]}";
    out << (i + 1 < n ? ",\n" : "\n");
  }
  out << "]}\n";
}

void Report(const char* what, const std::vector<long>& sizes, const std::vector<TTimes>& times) {
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::printf("%-24s %10ld  %8.3f s wall %8.3f s cpu", what, sizes[i], times[i].Wall,
                times[i].Cpu);
    if (i > 0)
      std::printf("   ratio %.2f wall %.2f cpu", times[i].Wall / times[i - 1].Wall,
                  times[i].Cpu / times[i - 1].Cpu);
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int runs = quick ? 1 : 3;
  const fs::path dir =
      fs::temp_directory_path() / ("tarvel-doubling-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string sample = std::string(TARVEL_SAMPLES_DIR) + "/figure.obj";

  {
    const std::vector<long> sizes =
        quick ? std::vector<long>{8000, 16000} : std::vector<long>{16000, 32000, 64000, 128000};
    std::vector<TTimes> times;
    for (const long n : sizes) {
      const fs::path recipe = dir / ("r" + std::to_string(n) + ".json");
      WriteRecipe(recipe, static_cast<int>(n));
      times.push_back(TimeBatch("apply " + recipe.string() + " " + sample + " --dry-run", runs));
    }
    Report("commands", sizes, times);
  }
  // The whole flow of a figure: load, stack, replay, goal.
  const fs::path moveAll = dir / "all.json";
  std::ofstream(moveAll) << "{\"format\": \"tarvel-stack\", \"version\": 1, \"commands\": ["
                            "{\"kind\": \"select-all\"},"
                            "{\"kind\": \"translate\", \"offset\": [0, 0.5, 0]}]}\n";
  for (const bool materials : {true, false}) {
    const std::vector<long> sizes =
        quick ? std::vector<long>{20000, 40000} : std::vector<long>{40000, 80000, 160000, 320000};
    std::vector<TTimes> times;
    for (const long n : sizes) {
      const fs::path file = dir / ((materials ? "m" : "g") + std::to_string(n) + ".obj");
      WriteStrip(file, static_cast<int>(n), materials);
      times.push_back(
          TimeBatch("apply " + moveAll.string() + " " + file.string() + " --dry-run", runs));
    }
    Report(materials ? "materials" : "groups", sizes, times);
  }
  {
    // A figure of 200 thousand vertices about 0.7 units tall: from 0.05 on, the tolerance
    // reaches well beyond neighbouring vertices.
    const fs::path figure = dir / "sym.obj";
    tarvel::samples::WriteFigure(tarvel::samples::ShapeForVertexCount(quick ? 50000 : 200000),
                                 figure.string());
    const std::vector<double> tolerances = {0.05, 0.1, 0.2, 0.4, 0.8, 1.6};
    std::vector<long> shown;
    std::vector<TTimes> times;
    for (const double t : tolerances) {
      shown.push_back(static_cast<long>(t * 1000));
      times.push_back(
          TimeBatch("info " + figure.string() + " --symmetry " + std::to_string(t), runs));
    }
    Report("symmetry tolerance/1000", shown, times);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
