// How a number argument becomes a period or factor: part of the interface, so that a host can say why
// a call was refused.
#pragma once

#include <bit>
#include <cstdint>

namespace barlines {

// Truncation toward zero through a 64-bit integer, keeping the low 32 bits, so large values wrap
// (2^32 + 512 gives 512). NaN, infinities and values whose truncation does not fit in 64 bits give 0.
//
// Worked out from the bits, in integer arithmetic only: no floating-point instruction runs, so no
// exception flag is raised whatever the value (a signalling NaN, a denormal), and the 32-bit build needs
// no x87 conversion, which would depend on the host's x87 control word.
inline int32_t to_period(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const int exponent = static_cast<int>(bits >> 23 & 0xff) - 127;
  if (exponent < 0 || exponent >= 63) return 0;  // below 1 in magnitude; 2^63 or more, infinite or NaN
  const uint64_t significand = (bits & 0x7fffffu) | 0x800000u;  // the value is significand * 2^(exponent - 23)
  const uint64_t magnitude = exponent >= 23 ? significand << (exponent - 23) : significand >> (23 - exponent);
  const uint32_t low = static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(bits >> 31 ? 0u - low : low);
}

}  // namespace barlines
