// Brush strokes on the generated figure with every vertex taking part, against loading the same
// figure: one dab of radius 2% of the figure's height as the command replays it while current
// (Execute), and a whole turn of a replay (Prepare, which builds the spatial lookup, Execute,
// Release) of 50 strokes of 40 dabs each, cycling through the tools.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "commands/Brush.h"
#include "stack/MultiObjData.h"
#include "stack/StackMng.h"
#include "stack/StackTarget.h"

namespace {

using tarvel::TBrushStroke;
using tarvel::TBrushTool;
using tarvel::bench::GeneratedFigure;

void BM_Load(benchmark::State& state) { tarvel::bench::LoadFigure(state); }

struct TScene {
  explicit TScene(long vertices) {
    live.AddObjFile(GeneratedFigure(vertices));
    stack = std::make_unique<tarvel::TStackMng>(*tarvel::FindStackTarget(1), live);
    const tarvel::TObjData& mesh = *live.Mesh(0);
    double lo = std::numeric_limits<double>::max(), hi = -lo;
    for (const tarvel::TObjVertex& v : mesh.Vertices) {
      lo = std::min(lo, v.Y);
      hi = std::max(hi, v.Y);
    }
    height = hi - lo;
  }
  // The position of the vertex at this share of the vertex order.
  void At(double share, double* p) const {
    const tarvel::TObjData& mesh = *live.Mesh(0);
    const auto i = static_cast<std::int32_t>(share * (mesh.Vertices.Count() - 1));
    p[0] = mesh.Vertices[i].X;
    p[1] = mesh.Vertices[i].Y;
    p[2] = mesh.Vertices[i].Z;
  }
  bool AllMove(const tarvel::TSCOrganic& c) const {
    return !c.Work().empty() &&
           c.Work()[0].Movers.size() == static_cast<std::size_t>(live.Mesh(0)->Vertices.Count());
  }
  tarvel::TMultiObjData live;
  std::unique_ptr<tarvel::TStackMng> stack;
  double height = 1;
};

void BM_BrushOneDab(benchmark::State& state) {
  TScene scene(state.range(0));
  tarvel::TSCBrush brush(scene.stack.get());
  TBrushStroke stroke;
  stroke.Radius = 0.02 * scene.height;
  stroke.Strength = 0.002 * scene.height;
  stroke.Dabs.resize(3);
  scene.At(0.5, stroke.Dabs.data());
  brush.Strokes.push_back(stroke);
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
  const TBrushTool tools[] = {TBrushTool::Push, TBrushTool::Smooth, TBrushTool::Flatten,
                              TBrushTool::Push, TBrushTool::Restore};
  for (int k = 0; k < 50; ++k) {
    TBrushStroke stroke;
    stroke.Tool = tools[k % 5];
    stroke.Radius = 0.02 * scene.height;
    stroke.Strength = stroke.Tool == TBrushTool::Push ? 0.002 * scene.height : 0.5;
    stroke.Symmetry = k % 2 == 0;
    double from[3], to[3];
    scene.At(0.02 * k, from);
    scene.At(0.02 * k + 0.0005, to);
    for (int d = 0; d < 40; ++d)
      for (int a = 0; a < 3; ++a) stroke.Dabs.push_back(from[a] + (to[a] - from[a]) * d / 39.0);
    brush.Strokes.push_back(stroke);
  }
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
