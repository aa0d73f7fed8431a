// Floats compared as the reading tests expect them: bit for bit, and any NaN for a NaN.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

inline bool same(float got, float want) {
  if (std::isnan(want)) return std::isnan(got);
  uint32_t a, b;
  std::memcpy(&a, &got, 4);
  std::memcpy(&b, &want, 4);
  return a == b;
}

}  // namespace
