// Input made printable for messages, UTF-8 made valid, and JSON strings.
#include "common/quote.h"

#include <algorithm>
#include <cstdio>

namespace barlines::cli {

namespace {
constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view ellipsis = "\xE2\x80\xA6";     // U+2026
}  // namespace

// The lead byte fixes the length and the smallest code point that may use it; each further byte
// adds six bits. When 0 comes back, code_point may be untouched or half built, so callers read it
// only after a nonzero length.
size_t utf8_sequence(std::string_view text, char32_t& code_point) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  // The shortest form only: overlong forms, surrogates and values beyond U+10FFFF are invalid.
  size_t length;
  char32_t minimum;
  // Bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms,
  // and 0xF5 upwards would pass U+10FFFF: all of them reach the final return 0.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, minimum = 0x80, code_point = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, minimum = 0x800, code_point = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, minimum = 0x10000, code_point = lead & 0x07;
  else return 0;
  // Checked before the loop, so that a sequence cut off by the end of the text is never read past
  // it.
  if (text.size() < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    // E2 80 A6 builds up as 0x2, then 0x80, then 0x2026.
    code_point = code_point << 6 | (byte(k) & 0x3F);
  }
  // Catches what the lead byte alone can't: E0 80 80 is an overlong 0, ED A0 80 the surrogate
  // U+D800, F4 90 80 80 the value 0x110000.
  if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}

std::string printable(std::string_view text, size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit) + 8);
  size_t k = 0;
  // The limit counts output bytes and is tested between characters, so neither a sequence nor an
  // escape is ever split.
  while (k < text.size() && out.size() < limit) {
    char32_t c;
    const size_t length = utf8_sequence(text.substr(k), c);
    if (length == 0) {
      out += replacement;
      // Only one byte is skipped, so valid text right after a stray byte survives; a truncated E2
      // 80 gives two replacements.
      ++k;
      continue;
    }
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(text, k, length);
    }
    k += length;
  }
  if (k < text.size()) out += ellipsis;
  return out;
}

std::string quote(std::string_view text, size_t limit) { return '"' + printable(text, limit) + '"'; }

void print_message(std::string_view message) {
  // The newline is added after printable(), which would have escaped it.
  const std::string line = "barlines: " + printable(message, message_limit) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size();) {
    char32_t c;
    const size_t length = utf8_sequence(text.substr(k), c);
    if (length == 0) {
      out += replacement;
      ++k;
    } else {
      out.append(text, k, length);
      k += length;
    }
  }
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (size_t k = 0; k < text.size();) {
    char32_t c;
    const size_t length = utf8_sequence(text.substr(k), c);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is no UTF-8
      ++k;
      continue;
    }
    // JSON requires escapes only for the quote, the backslash and characters below 0x20, so DEL
    // and the C1 controls pass unchanged here, unlike in printable().
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(text, k, length);
    }
    k += length;
  }
  return out + '"';
}

// The inverse of utf8_sequence: U+00E9 becomes C3 A9. The caller must pass a valid code point, as
// surrogates and values beyond U+10FFFF are not refused.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace barlines::cli
