// What every fuzzer asks of the command's messages and texts: safe to print, bounded, valid UTF-8.
#pragma once

#include <cstdlib>
#include <string_view>

#include "common/quote.h"

namespace fuzz {

inline void require(bool condition) {
  if (!condition) std::abort();
}

// Valid UTF-8 without control characters other than those in `allowed`.
inline bool clean_text(std::string_view text, std::string_view allowed = "") {
  for (size_t k = 0; k < text.size();) {
    char32_t c;
    const size_t length = barlines::cli::utf8_sequence(text.substr(k), c);
    if (length == 0) return false;
    if ((c < 0x20 || (c >= 0x7F && c <= 0x9F)) && allowed.find(static_cast<char>(c)) == allowed.npos) return false;
    k += length;
  }
  return true;
}

// A message as main prints it: one printable line of bounded length.
inline void require_printable_message(std::string_view message) {
  require(clean_text(message));
  // The limit, and at most one escape or character and the ellipsis past it.
  require(message.size() <= barlines::cli::message_limit + 6 + 3);
}

}  // namespace fuzz
