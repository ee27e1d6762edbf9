// The offset of instance n of a repeated placement (a character's offsets, a
// shot's muzzle): step x n + base in 32-bit arithmetic that wraps, as the
// stored offsets were always computed, negated when mirrored.
#pragma once
#include <cstdint>

inline double MirroredOffset(int16_t base, int16_t step, int32_t n, bool negate) {
  uint32_t v = uint32_t(int32_t(step)) * uint32_t(n) + uint32_t(int32_t(base));
  if (negate) v = 0u - v;
  return double(int32_t(v));
}
