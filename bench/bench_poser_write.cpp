// Writing a morph made here into the character file of the generated figure of a million
// vertices, the morph on every group and moving every vertex, against loading that figure from
// the same character file (its geometry and channels). The write is what the user waits for:
// the character file read for its actors and its text, the deltas collected, the copy with the
// channels inserted made and written piece by piece through the safe writer. Also the injection and
// removal poses.
#include <cstdio>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "mesh/ObjData.h"
#include "mesh/ObjReader.h"
#include "mesh/PoserFigure.h"
#include "mesh/PoserFile.h"
#include "mesh/PoserWriter.h"

namespace {

using tarvel::bench::GeneratedFigure;

// A character file naming the generated figure, one actor per group with an empty channels
// block, and BODY.
std::string CharacterOf(long vertices) {
  const std::string& obj = GeneratedFigure(vertices);
  const std::string cr2 = obj.substr(0, obj.rfind('.')) + "-write.cr2";
  tarvel::TObjData mesh;
  tarvel::LoadFromObj(mesh, obj);
  std::string out = "{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigureResFile " + obj + "\n";
  auto actor = [&](const std::string& name) {
    out += "actor " + name + ":1\n\t{\n\tname " + name + "\n\tchannels\n\t\t{\n\t\t}\n\t}\n";
  };
  actor("BODY");
  for (std::int32_t g = 0; g < mesh.Groups.Count(); ++g)
    if (mesh.Groups[g]->Vertices.Count() > 0) actor(mesh.Groups[g]->Name);
  out += "figure\n\t{\n\tname Figure\n\t}\n}\n";
  tarvel::WritePoserText(cr2, out, false);
  return cr2;
}

const std::string& Character(long vertices) {
  static const std::string cr2 = CharacterOf(vertices);
  return cr2;
}

// The figure opened from its character file with a morph "Bench" made here on every group.
struct TScene {
  explicit TScene(long vertices) : cr2(Character(vertices)) {
    tarvel::LoadPoserFigure(mesh, cr2);
    mesh.Groups.ForEach([&](tarvel::TGroup& g) {
      if (g.Vertices.Count() == 0) return;
      auto t = std::make_unique<tarvel::TMorphTarget>(&g);
      t->Name = "Bench";
      for (std::int32_t k = 0; k < g.Vertices.Count(); ++k) {
        tarvel::TBaseVertex p = *g.VertexOf(g.Vertices[k]);
        p.X += 0.001 * (k % 7 + 1);
        p.Y -= 0.0005 * (k % 5 + 1);
        p.Z += 0.00025 * (k % 3 + 1);
        t->Positions.Add(p);
      }
      g.MorphTargets.Add(std::move(t));
    });
  }
  std::string cr2;
  tarvel::TObjData mesh;
};

void BM_LoadFigure(benchmark::State& state) {
  const std::string& cr2 = Character(state.range(0));
  for (auto _ : state) {
    tarvel::TObjData mesh;
    tarvel::LoadPoserFigure(mesh, cr2);
    benchmark::DoNotOptimize(mesh.Vertices.Count());
  }
}

void BM_WriteCharacter(benchmark::State& state) {
  TScene scene(state.range(0));
  const std::string out = scene.cr2.substr(0, scene.cr2.rfind('.')) + "-Bench.cr2";
  std::size_t deltas = 0, vertices = 0;
  scene.mesh.Groups.ForEach([&](const tarvel::TGroup& g) { vertices += g.Vertices.Count(); });
  for (auto _ : state) {
    const tarvel::TPoserFile figure = tarvel::ReadPoserFile(scene.cr2);
    const std::string text = tarvel::ReadWholeText(scene.cr2);
    const tarvel::TPoserMorph morph = tarvel::CollectPoserMorph(scene.mesh, "Bench", {}, &figure);
    tarvel::WriteCharacterWithMorphs(out, false, text, figure, {morph}, {});
    deltas = 0;
    for (const tarvel::TPoserMorphPart& p : morph.Parts) deltas += p.Deltas.size();
  }
  if (deltas != vertices) state.SkipWithError("not every vertex got a delta");
  state.counters["deltas"] = static_cast<double>(deltas);
}

void BM_WritePoses(benchmark::State& state) {
  TScene scene(state.range(0));
  const std::string base = scene.cr2.substr(0, scene.cr2.rfind('.'));
  for (auto _ : state) {
    const tarvel::TPoserFile figure = tarvel::ReadPoserFile(scene.cr2);
    const tarvel::TPoserMorph morph = tarvel::CollectPoserMorph(scene.mesh, "Bench", {}, &figure);
    tarvel::WriteInjectionPose(base + "-Bench-INJ.pz2", false, {morph}, {});
    tarvel::WriteRemovalPose(base + "-Bench-REM.pz2", false, {morph}, {});
  }
}

constexpr long k1M = 1000000;

BENCHMARK(BM_LoadFigure)->Arg(k1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCharacter)->Arg(k1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePoses)->Arg(k1M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The goal: writing the character file takes less than one load of the figure.
  return tarvel::bench::RunWithRatios(argc, argv,
                                      {{"BM_WriteCharacter/1000000", "BM_LoadFigure/1000000"},
                                       {"BM_WritePoses/1000000", "BM_LoadFigure/1000000"}});
}
