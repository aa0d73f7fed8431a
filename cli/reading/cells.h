// Numbers as bar files write them: a decimal point or comma, thousands grouped by the other mark,
// K, M and B suffixes on volumes, and the markers people use for a missing value.
#pragma once

#include <string_view>

namespace barlines::cli {

struct NumberStyle {
  char separator = ',';        // of the file's fields
  bool decimal_comma = false;  // the file writes 1.234,50: a lone "." groups thousands
  bool suffixes = false;       // the column may write 6.88M or 950.2K (volume and amount)
};

enum class Cell { number, missing, not_a_number, too_large, too_small };

// Empty, "-", "null" and "NaN" (any case) are missing; the value is then NaN. Otherwise the nearest
// float to the decimal written.
Cell parse_cell(std::string_view text, const NumberStyle& style, float& value);

// Whether a file separated by `separator` writes decimal commas, judged from a sample of its text:
// only semicolon and tab files can, and they do when a digit, a comma and a digit stand together.
bool writes_decimal_commas(std::string_view sample, char separator);

}  // namespace barlines::cli
