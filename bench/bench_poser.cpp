// Opening a figure from its character file, as a user meets it: a character file with 300
// morphs on the generated figure of 100 thousand vertices, each morph on one group moving half
// of its vertices. Each load runs in a fresh process (cold), round robin, five times each:
//   - geometry: the figure's OBJ file alone,
//   - touch:    the OBJ file, then as much fresh memory as the 300 targets take, written once
//               (the floor of any reader that keeps every target whole),
//   - figure:   the character file, geometry and morphs,
// and prints the median load time and peak resident memory of each, and the ratios of the
// figure to the other two. Then the same loads warm, best of five in this process.
//
// usage: bench_poser [--runs N] [--vertices N] [--morphs N]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "mesh/ObjData.h"
#include "mesh/ObjReader.h"
#include "mesh/PoserFigure.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The bytes the targets of a character file take: one point per vertex of each morph's group.
std::size_t TargetBytes(const tarvel::TObjData& mesh, int morphs) {
  std::size_t bytes = 0;
  for (int m = 0; m < morphs; ++m)
    bytes +=
        static_cast<std::size_t>(mesh.Groups[1 + m % (mesh.Groups.Count() - 1)]->Vertices.Count()) *
        sizeof(tarvel::TBaseVertex);
  return bytes;
}

double Load(const char* mode, const std::string& obj, const std::string& cr2, int morphs) {
  const auto start = Clock::now();
  tarvel::TObjData mesh;
  if (std::strcmp(mode, "figure") == 0) {
    tarvel::LoadPoserFigure(mesh, cr2);
  } else {
    tarvel::LoadFromObj(mesh, obj);
    if (std::strcmp(mode, "touch") == 0) {
      std::vector<tarvel::TBaseVertex> targets(TargetBytes(mesh, morphs) /
                                               sizeof(tarvel::TBaseVertex));
      for (std::size_t i = 0; i < targets.size(); ++i)
        targets[i].Index = static_cast<std::int32_t>(i);
      if (targets.empty() || targets.back().Index < 0) return -1;
    }
  }
  return MsSince(start);
}

// Writes the character file: morph m lies on group 1 + m % (groups - 1) (group 0 "default" is
// empty) and moves every second vertex of it.
void WriteCharacter(const std::string& cr2, const std::string& obj, int morphs) {
  tarvel::TObjData mesh;
  tarvel::LoadFromObj(mesh, obj);
  std::string out = "{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigureResFile " + obj + "\n";
  const int groups = mesh.Groups.Count() - 1;
  for (int g = 1; g <= groups; ++g) {
    const tarvel::TGroup& group = *mesh.Groups[g];
    out += "actor " + group.Name + ":1\n\t{\n\tchannels\n\t\t{\n";
    for (int m = g - 1; m < morphs; m += groups) {
      const std::int32_t n = group.Vertices.Count();
      out += "\t\ttargetGeom Morph" + std::to_string(m) + "\n\t\t\t{\n\t\t\tname Morph " +
             std::to_string(m) +
             "\n\t\t\tkeys\n\t\t\t\t{\n\t\t\t\tstatic 0\n\t\t\t\tk 0 0\n\t\t\t\t}\n" +
             "\t\t\tindexes " + std::to_string((n + 1) / 2) + "\n\t\t\tnumbDeltas " +
             std::to_string(n) + "\n\t\t\tdeltas\n\t\t\t\t{\n";
      char line[96];
      for (std::int32_t k = 0; k < n; k += 2) {
        std::snprintf(line, sizeof line, "\t\t\t\td %d %.6f %.6f %.6f\n", k, 0.001 * (k % 7),
                      -0.0005 * (m % 5), 1.5e-5 * (k % 3));
        out += line;
      }
      out += "\t\t\t\t}\n\t\t\t}\n";
    }
    out += "\t\t}\n\t}\n";
  }
  out += "}\n";
  std::ofstream(cr2, std::ios::binary) << out;
}

struct TRun {
  double Ms = 0;
  double PeakMB = 0;
};

TRun RunChild(const std::string& self, const char* mode, const std::string& obj,
              const std::string& cr2, int morphs) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const std::string count = std::to_string(morphs);
  std::vector<const char*> args = {self.c_str(), "--child",     mode,   obj.c_str(),
                                   cr2.c_str(),  count.c_str(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(args[0], const_cast<char**>(args.data()));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t got; (got = ::read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  TRun r;
  r.Ms = std::atof(text.c_str());
  r.PeakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--child") == 0) {
    std::printf("%.3f\n", Load(argv[2], argv[3], argv[4], std::atoi(argv[5])));
    return 0;
  }
  int runs = 5;
  long vertices = 100000;
  int morphs = 300;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--vertices") == 0) vertices = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--morphs") == 0) morphs = std::atoi(argv[i + 1]);
  }
  const std::string obj = tarvel::bench::GeneratedFigure(vertices);
  const std::string cr2 = obj.substr(0, obj.rfind('.')) + "-poser.cr2";
  WriteCharacter(cr2, obj, morphs);
  char self[4096];
  const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 1;
  self[len] = 0;

  const char* modes[] = {"geometry", "touch", "figure"};
  std::vector<double> ms[3], peak[3];
  for (int r = 0; r < runs; ++r)
    for (int m = 0; m < 3; ++m) {
      const TRun run = RunChild(self, modes[m], obj, cr2, morphs);
      ms[m].push_back(run.Ms);
      peak[m].push_back(run.PeakMB);
    }
  std::printf("%ld vertices, %d morphs; cold: fresh process per load, median of %d\n", vertices,
              morphs, runs);
  std::printf("  %-10s %10s %12s\n", "load", "ms", "peak MB");
  for (int m = 0; m < 3; ++m)
    std::printf("  %-10s %10.1f %12.1f\n", modes[m], Median(ms[m]), Median(peak[m]));
  std::printf("  figure / geometry  %.2f\n", Median(ms[2]) / Median(ms[0]));
  std::printf("  figure / touch     %.2f   (the goal: below 2)\n", Median(ms[2]) / Median(ms[1]));

  double warm[3] = {1e300, 1e300, 1e300};
  for (int r = 0; r < 5; ++r)
    for (int m = 0; m < 3; ++m) warm[m] = std::min(warm[m], Load(modes[m], obj, cr2, morphs));
  std::printf("warm: best of 5 in one process\n");
  for (int m = 0; m < 3; ++m) std::printf("  %-10s %10.1f\n", modes[m], warm[m]);
  std::printf("  figure / geometry  %.2f\n  figure / touch     %.2f\n", warm[2] / warm[0],
              warm[2] / warm[1]);
  return 0;
}
