// tarvel-batch info: a figure's counts and groups, and on request how symmetric it is.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/Args.h"
#include "cli/Verbs.h"
#include "commands/SymmetryReport.h"
#include "mesh/FileCheck.h"
#include "mesh/NumberText.h"
#include "mesh/ObjData.h"
#include "mesh/ObjReader.h"
#include "mesh/Platform.h"
#include "mesh/PoserFigure.h"

namespace tarvel::cli {

// The verb's usage text. The columns it explains are the headings RunInfo prints for the symmetry
// table, so a change to one belongs in both.
const char* const kInfoHelp =
    "usage: tarvel-batch info FIGURE.obj|FIGURE.cr2 [--symmetry TOLERANCE]\n"
    "\n"
    "Loads a Poser figure and prints its name, the counts of vertices, texture coordinates,\n"
    "faces, groups, materials and smoothing groups, one line per group and the load time.\n"
    "For a character file (.cr2, .crz) it also prints the geometry it names and one line per\n"
    "morph read: actor, channel, vertices moved and largest delta; the morphs it could not\n"
    "read are named in one warning on standard error.\n"
    "\n"
    "  --symmetry TOLERANCE  also pair every vertex with its mirror image across x = 0, as\n"
    "                        \"Mirror selection\" does with that precision (e.g. 0.0000001),\n"
    "                        and report per group and in total:\n"
    "                          centre   vertices on the centre line\n"
    "                          near     vertices off the centre line but within the tolerance\n"
    "                                   of their own mirror image\n"
    "                          out      vertices without a mirror partner\n"
    "                          cross    extra mirror matches (cross linked vertices)\n"
    "                          largest  the largest distance between a vertex's mirror image\n"
    "                                   and its partner\n"
    "                          needed   every vertex finds a partner at any tolerance above this\n"
    "\n"
    "example: tarvel-batch info figure.obj --symmetry 0.0001\n";

namespace {

// Seven decimals, so a tolerance of 0.0000001 prints as 0.0000001 and not in exponent form; an
// infinite distance prints as "none".
std::string Distance(double d) {
  if (std::isinf(d)) return "none";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7f", d);
  return buf;
}

// One row of the symmetry table. The field widths match the heading printed in RunInfo, so the
// columns line up only while both format strings agree.
void PrintCounts(const std::string& name, const TSymmetryCounts& c) {
  std::printf("%-24s %9d %7d %6d %7d %6d %12s %12s\n", name.c_str(), c.Vertices, c.OnCentreLine,
              c.NearCentreLine, c.OutOfSymmetry, c.CrossLinked,
              Distance(c.LargestPairDistance).c_str(), Distance(c.ToleranceForAll).c_str());
}

// The morphs a character file gave, and what it did not.
void PrintMorphs(const TPoserFigureReport& poser) {
  // Names taken from the character file pass through PrintableText before they are printed.
  std::printf("\ngeometry            %s\n", PrintableText(poser.Geometry).c_str());
  std::printf("\n%-24s %-32s %10s %14s\n", "actor", "morph", "moved", "largest delta");
  for (const TPoserMorphMade& m : poser.Made)
    std::printf("%-24s %-32s %10d %14s\n", PrintableText(m.Actor).c_str(),
                PrintableText(m.Target->Name).c_str(), m.Moved, Distance(m.Largest).c_str());
  const TPoserFindings& f = poser.Findings;
  // Refused morphs are only counted here; their names come in the single warning below.
  std::printf("\nmorphs              %zu read, %zu refused, %d empty\n", poser.Made.size(),
              f.Refused.size(), f.EmptyChannels);
  if (f.OwnGeometryActors > 0)
    std::printf("actors skipped      %d with geometry of their own\n", f.OwnGeometryActors);
  if (f.ActorsWithoutGroup > 0)
    std::printf("actors skipped      %d whose group the figure does not have\n",
                f.ActorsWithoutGroup);
  // Fail carries the warning, which the help text places on standard error, after the table on
  // standard output.
  if (const std::string warning = f.RefusalWarning(); !warning.empty()) Fail("warning: " + warning);
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  // Only --symmetry is accepted, and it takes a value.
  const TArgs a(args, {{"--symmetry", true}});
  if (a.Positionals().size() != 1) throw EUsage("info takes one figure");
  std::optional<float> tolerance;
  if (const auto t = a.Value("--symmetry")) {
    double v = 0;
    const char* end = t->data() + t->size();
    // The whole text must parse as a number. "0.0001" passes; "0.1x" stops short of the end; "-1"
    // fails v >= 0, and so does a not-a-number; "inf" fails isfinite.
    if (t->empty() || ParseDouble(t->data(), end, v) != end || !(v >= 0) || !std::isfinite(v))
      throw EUsage("--symmetry needs a tolerance of 0 or more, not \"" + *t + "\"");
    // Narrowed to float for AnalyseSymmetry, so the table's heading shows the float nearest the
    // typed value.
    tolerance = static_cast<float>(v);
  }
  const std::string& file = a.Positionals()[0];
  // A path that is not a regular file is refused with NotRegularFile's message before any load is
  // tried.
  if (const std::string wrong = NotRegularFile(file); !wrong.empty()) {
    Fail(wrong);
    return 1;
  }
  TObjData mesh;
  TPoserFigureReport poser;
  // The timing covers only LoadFigureFile, not the printing.
  const auto start = std::chrono::steady_clock::now();
  try {
    // Fills both the mesh and the Poser report; any exception ends the verb with its message and
    // exit code 1.
    LoadFigureFile(mesh, file, {}, &poser);
  } catch (const std::exception& e) {
    Fail(e.what());
    return 1;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("figure              %s\n", PrintableText(mesh.Name).c_str());
  std::printf("vertices            %d\n", mesh.Vertices.Count());
  std::printf("texture coordinates %d\n", mesh.TexVerts.Count());
  std::printf("faces               %d\n", mesh.Faces.Count());
  std::printf("groups              %d\n", mesh.Groups.Count());
  std::printf("materials           %d\n", mesh.Materials.Count());
  std::printf("smoothing groups    %d\n", mesh.Smooths.Count());
  std::printf("\n%-24s %10s %10s\n", "group", "faces", "vertices");
  mesh.Groups.ForEach([](const TGroup& g) {
    std::printf("%-24s %10zu %10d\n", PrintableText(g.Name).c_str(), g.Faces.size(),
                g.Vertices.Count());
  });
  // The morph section appears only for a figure loaded from a character file; for an OBJ the
  // report is not printed.
  if (!mesh.CharacterFile.empty()) PrintMorphs(poser);
  std::printf("\nloaded in %.1f ms\n", ms);
  // Without --symmetry the verb ends after the load report.
  if (!tolerance) return 0;

  const TSymmetryReport report = AnalyseSymmetry(mesh, *tolerance);
  std::printf("\nsymmetry at tolerance %s\n", Distance(*tolerance).c_str());
  std::printf("%-24s %9s %7s %6s %7s %6s %12s %12s\n", "group", "vertices", "centre", "near", "out",
              "cross", "largest", "needed");
  for (const TGroupSymmetry& g : report.Groups) PrintCounts(g.Group, g.Counts);
  PrintCounts("total", report.Total);
  return 0;
}

}  // namespace tarvel::cli
