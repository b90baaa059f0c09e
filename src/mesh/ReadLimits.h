// Bounds that keep a small hostile file from taking all memory: the longest line a text reader
// takes, and how far a gzip stream may inflate. Far above any real figure; each can be lowered
// (never raised) through an environment variable, so tests can use small bombs:
// TARVEL_MAX_LINE_BYTES, TARVEL_MAX_INFLATE_RATIO, TARVEL_MAX_INFLATED_BYTES.
#pragma once

#include <cstdint>

namespace tarvel {

struct TReadLimits {
  std::int64_t LineBytes = std::int64_t{64} << 20;     // 64 MiB
  std::int64_t InflateRatio = 100;                     // times the compressed size
  std::int64_t InflatedBytes = std::int64_t{8} << 30;  // 8 GiB
};

// The limits in force: the defaults, lowered by the environment variables that are set to a
// positive whole number below them. Read once per process.
const TReadLimits& ReadLimits();

}  // namespace tarvel
