// Integer factors wrap modulo 2^32, as in the 32-bit host's arithmetic; signed overflow is avoided by
// working in unsigned and converting back. Internal linkage, as everything that an instruction-set source
// includes: a copy compiled with AVX-512 enabled must not stand in for the baseline's.
#pragma once

#include <cstdint>

namespace barlines {
namespace {

constexpr int32_t wrapping_add(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}

constexpr int32_t wrapping_sub(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
}

}  // namespace
}  // namespace barlines
