#include "reading/cells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace barlines::cli {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool missing(std::string_view text) {
  if (text.empty() || text == "-") return true;
  if ((text.size() != 3 && text.size() != 4) || (text[0] | 0x20) != 'n') return false;
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c | 0x20);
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

// Digits grouped by `mark` in threes ("1,234,567"), the groups' marks removed into `out`. False when
// the marks do not group the integer part in threes.
bool ungroup(std::string_view digits, char mark, std::string& out) {
  size_t group = 0;
  bool first = true;
  for (char c : digits) {
    if (c == mark) {
      if (group == 0 || group > 3 || (!first && group != 3)) return false;
      first = false;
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
    const char last = static_cast<char>(text.back() | 0x20);
    exponent = last == 'k' ? 3 : last == 'm' ? 6 : last == 'b' ? 9 : 0;
    if (exponent) text.remove_suffix(1);
  }
  if (!text.empty() && text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const size_t comma = text.rfind(','), point = text.rfind('.');
  char decimal = '.';
  if (comma != text.npos && point != text.npos)
    decimal = comma > point ? ',' : '.';  // 1.234,50 or 1,234.50
  else if (comma != text.npos)
    decimal = style.separator == ',' ? '.' : ',';  // "3,935" quoted in a comma file groups
  else if (point != text.npos && style.decimal_comma)
    decimal = ',';  // 1.234 in a file that writes 1.234,50
  const auto integer_part = [&] { return text.substr(0, std::min(text.find(decimal), text.find_first_of("eE"))); };
  std::string_view integer = integer_part();
  const size_t sign = out.size();
  if (!ungroup(integer, decimal == ',' ? '.' : ',', out)) {
    // A lone point that does not group in threes is a decimal point after all: 1.5
    if (decimal != ',' || comma != text.npos) return false;
    decimal = '.';
    out.resize(sign);
    integer = integer_part();
    out.append(integer);
  }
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
  // The plain case first: what std::from_chars reads, unless a point may group thousands.
  if (!style.decimal_comma || text.find('.') == text.npos) {
    const Cell plain = from_decimal(text, value);
    if (plain != Cell::not_a_number) return plain;
  }
  std::string buffer;
  if (!normalise(text, style, buffer) || buffer.empty() || buffer == "-") return Cell::not_a_number;
  return from_decimal(buffer, value);
}

bool writes_decimal_commas(std::string_view sample, char separator) {
  if (separator == ',') return false;
  for (size_t k = 1; k + 1 < sample.size(); ++k)
    if (sample[k] == ',' && is_digit(sample[k - 1]) && is_digit(sample[k + 1])) return true;
  return false;
}

}  // namespace barlines::cli
