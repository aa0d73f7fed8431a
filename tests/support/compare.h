// Bit-exact comparison of lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace support {

uint32_t bits(float value);
float from_bits(uint32_t bits);

// Element by element, `actual` must hold the bits of `expected`. For a computed line (exact_bits false)
// two NaNs also match, but only where `before` (the buffer before the call) held no NaN: there the
// expected NaN was written by the call, and a NaN's payload is not part of a computed value. Copies
// (exact_bits true) keep every payload.
::testing::AssertionResult same_line(std::span<const float> before, std::span<const float> expected,
                                     std::span<const float> actual, bool exact_bits);

}  // namespace support
