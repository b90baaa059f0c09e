#include "mesh/ReadLimits.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tarvel {

namespace {

// A variable lowers a limit only: an empty, malformed, zero or larger value leaves it.
void Lower(std::int64_t& limit, const char* variable) {
  const char* text = std::getenv(variable);
  if (!text) return;
  std::int64_t v = 0;
  const char* end = text + std::strlen(text);
  const auto [at, ec] = std::from_chars(text, end, v);
  if (ec == std::errc() && at == end && v > 0 && v < limit) limit = v;
}

TReadLimits FromEnvironment() {
  TReadLimits limits;
  Lower(limits.LineBytes, "TARVEL_MAX_LINE_BYTES");
  Lower(limits.InflateRatio, "TARVEL_MAX_INFLATE_RATIO");
  Lower(limits.InflatedBytes, "TARVEL_MAX_INFLATED_BYTES");
  return limits;
}

}  // namespace

const TReadLimits& ReadLimits() {
  static const TReadLimits limits = FromEnvironment();
  return limits;
}

}  // namespace tarvel
