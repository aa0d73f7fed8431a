// Integer factors wrap modulo 2^32, as in the 32-bit host's arithmetic; signed overflow is avoided by
// working in unsigned and converting back.
#pragma once

#include <cstdint>

namespace barlines {

inline int32_t wrapping_add(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}

inline int32_t wrapping_sub(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
}

}  // namespace barlines
