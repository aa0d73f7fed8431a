// Floats printed in the shortest form that reads back to the same float.
#pragma once

#include <charconv>
#include <string>

namespace barlines::cli {

// "101.34", "2.5e-07", "inf", "-inf", "nan"; the sign of a NaN is kept ("-nan").
inline void append_float(std::string& out, float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

inline std::string format_float(float value) {
  std::string text;
  append_float(text, value);
  return text;
}

}  // namespace barlines::cli
