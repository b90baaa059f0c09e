/*
 * Measures the largest extent of the box around the edit state, turns it into a factor, and
 * multiplies a newly created command's start distances by that factor. FigureHeight feeds
 * StartDistanceScale, whose result goes to FitStartDistances. A factor of 1 leaves the command
 * unchanged.
 */
#include "commands/FigureScale.h"

#include <algorithm>
#include <cmath>

#include "commands/Organic.h"
#include "commands/SoftSelection.h"
#include "commands/Specular.h"
#include "commands/Transforms.h"
#include "stack/MultiObjData.h"

namespace tarvel {

namespace {

// The start value times the factor, kept within the control's limits.
double Scaled(double start, double scale, double minimum, double maximum) {
  // std::clamp needs minimum <= maximum. For example, a start of 0.5 times a factor of 100 gives
  // 50, which is returned as is when it lies within the limits.
  return std::clamp(start * scale, minimum, maximum);
}

// The largest value a number edit takes (its range is +-1e9 unless a kind sets another).
constexpr double kEditMaximum = 1e9;

}  // namespace

double FigureHeight(const TMultiObjData& live) {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  bool any = false;
  for (std::int32_t m = 0; m < live.MeshCount(); ++m)
    for (const TObjVertex& v : live.Mesh(m)->Vertices) {
      const double p[3] = {v.X, v.Y, v.Z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
      any = true;
    }
  // With no vertices, lo and hi stay at their infinities and every difference would be -inf, so 0
  // is returned instead.
  if (!any) return 0;
  return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

double StartDistanceScale(double height) {
  if (!std::isfinite(height) || height <= 0) return 1;
  // Both bounds count as in range, so 0.5 and 2 give 1. A height of 180 gives 180, and 0.02 gives
  // 0.02, which shrinks every start distance fifty times.
  return height < 0.5 || height > 2 ? height : 1;
}

void FitStartDistances(TStackCommand& command, double scale) {
  if (scale == 1 || !std::isfinite(scale) || scale <= 0) return;
  if (auto* soft = dynamic_cast<TSCSoftSelection*>(&command)) {
    soft->Fallout = static_cast<float>(
        Scaled(soft->Fallout, scale, TSCSoftSelection::kMinFallout, TSCSoftSelection::kMaxFallout));
  } else if (auto* mirror = dynamic_cast<TSCSpecular*>(&command)) {
    mirror->Precision = static_cast<float>(
        Scaled(mirror->Precision, scale, TSCSpecular::kMinPrecision, kEditMaximum));
  } else if (auto* translate = dynamic_cast<TSCTranslate*>(&command)) {
    translate->SpinStep = Scaled(translate->SpinStep, scale, kCoordinateStep, kEditMaximum);
  } else if (auto* inflate = dynamic_cast<TSCInflate*>(&command)) {
    inflate->SpinStep = Scaled(inflate->SpinStep, scale, kCoordinateStep, kEditMaximum);
  }
}

}  // namespace tarvel
