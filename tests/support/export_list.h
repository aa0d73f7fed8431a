// The nineteen exports as the tests see them: library function, reference function and the table's
// description of each, all generated from the export table.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "reference.h"

namespace support {

enum class Kind { line, companion };
enum class Arguments { none, number, series_number, series_number_number };
enum class Family { bar_fields, moving_average, smoothers, shift_extremes, weighted_price };

struct Export {
  int ordinal;
  std::string_view name;
  reference::Function library;
  reference::Function reference;
  Kind kind;
  Arguments arguments;
  Family family;
};

// Names the export in test output.
void PrintTo(const Export& e, std::ostream* os);

std::span<const Export> exports();
const Export& export_named(std::string_view name);

// How many arguments a line function takes: arguments 1 to k present, k + 1 absent.
int argument_count(Arguments arguments);

// Which argument carries the period N: 1 for a number call, 2 for a series call, 0 for none.
int period_argument(Arguments arguments);

// Lines made only of copied bit patterns or exact conversions: no NaN of theirs may change payload.
bool copies_bits(const Export& e);

// A positive period is required (every line function with a period except A12 and A13).
bool needs_positive_period(const Export& e);

}  // namespace support
