// The smallest distance between two points of a set, for the "Info" pass of "Mirror
// selection": the distance between the two closest vertices taking part.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvel {

// Spreads the low 21 bits of x to every third bit: the Z-order (Morton) number of a cell is
// Spread3(x) | Spread3(y) << 1 | Spread3(z) << 2.
inline std::uint64_t Spread3(std::uint64_t x) {
  x &= 0x1FFFFF;
  x = (x | x << 32) & 0x1F00000000FFFFull;
  x = (x | x << 16) & 0x1F0000FF0000FFull;
  x = (x | x << 8) & 0x100F00F00F00F00Full;
  x = (x | x << 4) & 0x10C30C30C30C30C3ull;
  x = (x | x << 2) & 0x1249249249249249ull;
  return x;
}

// A vertex taking part, in single precision.
struct TInfoPoint {
  float X = 0, Y = 0, Z = 0;
  std::int32_t Index = -1;
};

// Distance of two points in single precision, as Distance() takes it.
float InfoDistance(const TInfoPoint& a, const TInfoPoint& b);

// The smallest InfoDistance between two of the points, or `bound` when none is below it.
// Points are finite and carry distinct Index values; their order is not kept.
float SmallestDistance(std::vector<TInfoPoint>& points, float bound);

}  // namespace tarvel
