// Copies that move a float's 32-bit pattern as it is: a signalling NaN must come out as it went in,
// which a trip through a floating-point register does not promise.
#pragma once

#include <cstdint>
#include <cstring>

namespace barlines {

inline uint32_t load_bits(const void* p) {
  uint32_t bits;
  std::memcpy(&bits, p, sizeof bits);
  return bits;
}

inline void copy_bits(float* dst, const void* src) {
  const uint32_t bits = load_bits(src);
  std::memcpy(dst, &bits, sizeof bits);
}

}  // namespace barlines
