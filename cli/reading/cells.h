// Numbers as bar files write them: a decimal point or comma, thousands grouped by the other mark,
// K, M and B suffixes on volumes, and the markers people use for a missing value.
#pragma once

#include <string_view>

namespace barlines::cli {

struct NumberStyle {
  char separator = ',';   // of the file's fields
  char decimal = '.';     // the column's decimal mark, '.' or ','; the other groups thousands in threes
  bool suffixes = false;  // the column may write 6.88M or 950.2K (volume and amount)
};

enum class Cell { number, missing, not_a_number, too_large, too_small };

// Empty, "-", "null" and "NaN" (any case) are missing; the value is then NaN. Otherwise the nearest
// float to the decimal written.
Cell parse_cell(std::string_view text, const NumberStyle& style, float& value);

// What a number as written says of its decimal mark: 0 for none (an integer), '.' or ',' (1.5,
// 1.234,50, 1,234,567); `either` where both read it (1.234 and 1,234: a decimal, or a thousand grouped).
char decimal_evidence(std::string_view text, bool& either);

}  // namespace barlines::cli
