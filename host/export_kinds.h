// What the kind, argument and bars columns of the export table mean, for the library's own checks and
// the programs that read the table (the command, the tests, the benchmarks).
#pragma once

#include <string_view>

namespace barlines {

enum class ExportKind { line, companion };

// Whether a function reads the bars: a line that does refuses a record with bars but no `bars` array.
enum class Bars { read, unread };

// The record layout an export reads: its arguments in order.
enum class Arguments { none, number, series_number, series_number_number };

// A line function takes arguments 1 to k present and k + 1 absent.
constexpr int argument_count(Arguments arguments) {
  switch (arguments) {
    case Arguments::none: return 0;
    case Arguments::number: return 1;
    case Arguments::series_number: return 2;
    case Arguments::series_number_number: return 3;
  }
  return 0;
}

// Whether the lines of a family (the table's family column) are copies of input elements or exact
// conversions, so that every bit of theirs is fixed, NaN payloads included.
constexpr bool copies_bits(std::string_view family) { return family == "bar_fields" || family == "shift_extremes"; }

constexpr bool takes_series(Arguments arguments) {
  return arguments == Arguments::series_number || arguments == Arguments::series_number_number;
}

// Which argument carries the period N, counted from 1: argument 1 for a number call, 2 for a series
// call, 0 for none.
constexpr int period_argument(Arguments arguments) {
  return arguments == Arguments::none ? 0 : takes_series(arguments) ? 2 : 1;
}

}  // namespace barlines
