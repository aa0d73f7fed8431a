// Numbers as bar files write them: decimal marks, grouping, suffixes, missing-value markers.
#include "reading/cells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/ascii.h"

namespace barlines::cli {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool missing(std::string_view text) {
  if (text.empty() || text == "-") return true;
  if ((text.size() != 3 && text.size() != 4) || ascii_lower(text[0]) != 'n') return false;
  const std::string lower = ascii_lower(text);
  return lower == "nan" || lower == "null";
}

Cell from_decimal(std::string_view text, float& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return Cell::not_a_number;
  if (error == std::errc::result_out_of_range) {
    // Tell an underflow from an overflow by the value in double, which holds both ends of float's range.
    double wide = 0;
    std::from_chars(text.data(), text.data() + text.size(), wide);
    return std::fabs(wide) < 1 ? Cell::too_small : Cell::too_large;
  }
  return error == std::errc() ? Cell::number : Cell::not_a_number;
}

// The common cell, "123.45" or "-7" (nine digits at most, a digit on each side of a point, and no more
// than 2^24 in its digits without the point), read straight: both the digits and the power of ten are
// then floats exactly, so their one division rounds as the decimal itself would, to the float that
// std::from_chars gives. False for any other text, which from_chars reads instead.
bool read_fixed_decimal(std::string_view text, float& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  p += negative;
  uint32_t digits = 0;
  int written = 0, decimals = -1;  // -1: no point
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - '0';
    if (digit < 10) {
      if (++written > 9) return false;
      digits = digits * 10 + digit;
      decimals += decimals >= 0;
    } else if (*p == '.' && decimals < 0 && written > 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (written == 0 || decimals == 0 || digits > (1u << 24)) return false;
  static constexpr float powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
  const float magnitude = decimals > 0 ? static_cast<float>(digits) / powers_of_ten[decimals] : static_cast<float>(digits);
  value = negative ? -magnitude : magnitude;
  return true;
}

// Digits grouped by `mark` (or by spaces, as French files group them) in threes ("1,234,567",
// "7 543"), the groups' marks removed into `out`. False when the marks do not group the integer part in
// threes.
bool ungroup(std::string_view digits, char mark, std::string& out) {
  size_t group = 0;
  bool first = true;
  char used = 0;
  for (char c : digits) {
    if (c == mark || c == ' ') {
      if (group == 0 || group > 3 || (!first && group != 3) || (used && c != used)) return false;
      first = false;
      used = c;
      group = 0;
      continue;
    }
    if (!is_digit(c)) return false;
    out += c;
    ++group;
  }
  return first || group == 3;
}

// The text rewritten as std::from_chars reads it: grouping marks gone, the decimal mark a point, a
// suffix an exponent. False when it cannot be.
bool normalise(std::string_view text, const NumberStyle& style, std::string& out) {
  int exponent = 0;
  if (style.suffixes) {
    const char last = ascii_lower(text.back());
    exponent = last == 'k' ? 3 : last == 'm' ? 6 : last == 'b' ? 9 : 0;
    if (exponent) text.remove_suffix(1);
  }
  if (!text.empty() && text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const char decimal = style.decimal, grouping = decimal == ',' ? '.' : ',';
  const std::string_view integer = text.substr(0, std::min(text.find(decimal), text.find_first_of("eE")));
  if (!ungroup(integer, grouping, out)) return false;
  std::string_view rest = text.substr(integer.size());
  if (!rest.empty() && rest.front() == decimal) {
    out += '.';
    rest.remove_prefix(1);
  }
  if (rest.find_first_of(".,") != rest.npos) return false;
  out.append(rest);
  if (exponent) {
    if (rest.find_first_of("eE") != rest.npos) return false;
    out += 'e';
    out += std::to_string(exponent);
  }
  return true;
}

}  // namespace

Cell parse_cell(std::string_view text, const NumberStyle& style, float& value) {
  if (missing(text)) {
    value = std::numeric_limits<float>::quiet_NaN();
    return Cell::missing;
  }
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == ' ') return Cell::not_a_number;
  // The plain case first: what std::from_chars reads, unless a point groups thousands.
  if (style.decimal == '.' || text.find('.') == text.npos) {
    if (read_fixed_decimal(text, value)) return Cell::number;
    const Cell plain = from_decimal(text, value);
    if (plain != Cell::not_a_number) return plain;
  }
  std::string buffer;
  if (!normalise(text, style, buffer) || buffer.empty() || buffer == "-") return Cell::not_a_number;
  return from_decimal(buffer, value);
}

char decimal_evidence(std::string_view text, bool& either) {
  either = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  const size_t comma = text.rfind(','), point = text.rfind('.');
  if (comma == text.npos && point == text.npos) return 0;
  if (comma != text.npos && point != text.npos) return comma > point ? ',' : '.';  // 1.234,50 or 1,234.50
  const char mark = comma != text.npos ? ',' : '.', other = mark == ',' ? '.' : ',';
  const size_t at = text.find(mark);
  if (at != text.rfind(mark)) return other;  // 1,234,567: the marks group
  size_t digits = 0;  // after the mark
  while (at + 1 + digits < text.size() && is_digit(text[at + 1 + digits])) ++digits;
  // Three digits after one mark group a thousand where the digits before could start a number: 1 to 3
  // of them, not a lone 0.
  const bool could_group = digits == 3 && at >= 1 && at <= 3 && !(at == 1 && text[0] == '0') && is_digit(text[0]);
  either = could_group;
  return mark;
}

}  // namespace barlines::cli
