// ASCII letters compared without regard to case: names, options and keywords are folded the same way
// whatever the locale (std::tolower's folds other bytes in some), and bytes beyond ASCII are left alone.
#pragma once

#include <string>
#include <string_view>

namespace barlines::cli {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace barlines::cli
