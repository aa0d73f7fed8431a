// Bit-exact comparison of lines.
#include "compare.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace support {

// Turns floats into their 32-bit patterns and back, and compares two lines by those patterns.
// Compared so, 0.0f and -0.0f differ although == calls them equal. The comparison settles the
// lengths first, then stops at the first element that differs and reports it in decimal and in
// hex.
uint32_t bits(float value) {
  uint32_t b;
  std::memcpy(&b, &value, sizeof b);
  return b;
}

float from_bits(uint32_t b) {
  float value;
  std::memcpy(&value, &b, sizeof value);
  return value;
}

::testing::AssertionResult same_line(std::span<const float> before, std::span<const float> expected,
                                     std::span<const float> actual, bool exact_bits) {
  // `before` must have the same length too, because the message below reads before[i] for the
  // element that differs.
  if (expected.size() != actual.size() || before.size() != actual.size())
    return ::testing::AssertionFailure() << "lengths differ: before " << before.size() << ", expected "
                                         << expected.size() << ", actual " << actual.size();
  for (size_t i = 0; i < actual.size(); ++i) {
    if (bits(expected[i]) == bits(actual[i])) continue;
    if (!exact_bits && std::isnan(expected[i]) && std::isnan(actual[i])) continue;
    std::ostringstream message;
    message << "element " << i << ": expected " << expected[i] << " (0x" << std::hex << std::setfill('0')
            << std::setw(8) << bits(expected[i]) << "), actual " << actual[i] << " (0x" << std::setw(8)
            << bits(actual[i]) << "), before the call 0x" << std::setw(8) << bits(before[i]);
    return ::testing::AssertionFailure() << message.str();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace support
