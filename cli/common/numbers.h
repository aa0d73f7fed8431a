// Floats printed in the shortest form that reads back to the same float.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "common/shortest_float.h"

namespace barlines::cli {

// "101.34", "2.5e-07", "inf", "-inf", "nan"; the sign of a NaN is kept ("-nan").
inline void append_float(std::string& out, float value) {
  char buffer[shortest_float_room];
  out.append(buffer, put_shortest_float(buffer, value));
}

// What is wrong with a number that from_chars finds beyond the float range, in the words the bar-file
// reader uses: a nonzero magnitude below the smallest float, which a float would hold as 0, or one
// beyond the largest.
inline std::string beyond_float_range(std::string_view text) {
  double wide = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wide);
  const size_t exponent = text.find_first_of("eE");
  const bool tiny = error == std::errc() ? std::fabs(wide) < 1
                                         : exponent != text.npos && exponent + 1 < text.size() && text[exponent + 1] == '-';
  return tiny ? "is too small for a float, where it would be 0" : "is beyond the float range";
}

inline std::string format_float(float value) {
  std::string text;
  append_float(text, value);
  return text;
}

}  // namespace barlines::cli
