// Bit-exact comparison of lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace support {

uint32_t bits(float value);
float from_bits(uint32_t bits);

// Element by element, `actual` must hold the bits of `expected`. For a computed line (exact_bits false)
// two NaNs also match where the expected element differs from what `before` (the buffer before the
// call) held there: the call wrote its NaN, and a NaN's payload is not part of a computed value, so the
// other NaN may even carry the old bits. Where the expected element still holds its old bits, the call
// may not have written it, so only those bits match. Copies (exact_bits true) keep every payload.
::testing::AssertionResult same_line(std::span<const float> before, std::span<const float> expected,
                                     std::span<const float> actual, bool exact_bits);

}  // namespace support
