// Brush strokes on the generated figure with every vertex taking part, against loading the same
// figure: one dab of radius 2% of the figure's height as the command replays it while current
// (Execute), and a whole turn of a replay (Prepare, which builds the spatial lookup, Execute,
// Release) of 50 strokes of 40 dabs each, cycling through the tools. bench_cold measures both
// in fresh processes.
#include <memory>

#include "BenchSupport.h"
#include "commands/Brush.h"
#include "stack/MultiObjData.h"
#include "stack/StackMng.h"
#include "stack/StackTarget.h"

namespace {

using tarvel::bench::GeneratedFigure;

void BM_Load(benchmark::State& state) { tarvel::bench::LoadFigure(state); }

struct TScene {
  explicit TScene(long vertices) {
    live.AddObjFile(GeneratedFigure(vertices));
    stack = std::make_unique<tarvel::TStackMng>(*tarvel::FindStackTarget(1), live);
  }
  bool AllMove(const tarvel::TSCOrganic& c) const {
    return !c.Work().empty() &&
           c.Work()[0].Movers.size() == static_cast<std::size_t>(live.Mesh(0)->Vertices.Count());
  }
  tarvel::TMultiObjData live;
  std::unique_ptr<tarvel::TStackMng> stack;
};

void BM_BrushOneDab(benchmark::State& state) {
  TScene scene(state.range(0));
  tarvel::TSCBrush brush(scene.stack.get());
  brush.Strokes = tarvel::bench::BrushStrokes(*scene.live.Mesh(0), 1, 1);
  brush.Prepare();
  if (!scene.AllMove(brush)) state.SkipWithError("not every vertex takes part");
  double amount = 1;
  for (auto _ : state) {
    amount = amount > 2 ? 0.5 : amount + 0.01;
    brush.Amount = amount;
    brush.Execute();
    benchmark::DoNotOptimize(scene.live.Mesh(0)->Vertices[0].X);
  }
  brush.Release();
}

void BM_BrushReplay50x40(benchmark::State& state) {
  TScene scene(state.range(0));
  tarvel::TSCBrush brush(scene.stack.get());
  brush.Strokes = tarvel::bench::BrushStrokes(*scene.live.Mesh(0), 50, 40);
  for (auto _ : state) {
    brush.Prepare();
    brush.Execute();
    brush.Release();
    benchmark::DoNotOptimize(scene.live.Mesh(0)->Vertices[0].X);
  }
}

constexpr long k1M = 1000000;

BENCHMARK(BM_Load)->Arg(k1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushOneDab)->Arg(k1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushReplay50x40)->Arg(k1M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return tarvel::bench::RunWithRatios(argc, argv,
                                      {{"BM_BrushOneDab/1000000", "BM_Load/1000000"},
                                       {"BM_BrushReplay50x40/1000000", "BM_Load/1000000"}});
}
