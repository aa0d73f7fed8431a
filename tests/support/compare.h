// Bit-exact comparison of lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace support {

uint32_t bits(float value);
float from_bits(uint32_t bits);

// Element by element, `actual` must hold the bits of `expected`. For a computed line (exact_bits false)
// two NaNs also match, whatever their payloads: a NaN's payload is not part of a computed value, and the
// payload a NaN takes may equal what `before` (the buffer before the call, named in the message) held, so
// the old bits cannot tell a written NaN from an untouched one. An element the call must leave alone is
// still held to its old bits wherever those are no NaN. Copies (exact_bits true) keep every payload.
::testing::AssertionResult same_line(std::span<const float> before, std::span<const float> expected,
                                     std::span<const float> actual, bool exact_bits);

}  // namespace support
