// The nineteen functions as the host sees them, from the export table: what each takes and gives.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace barlines::cli {

enum class Linkage { C, CXX };
enum class Kind { line, companion };
// The record layout a function reads: its arguments in order.
enum class Arguments { none, number, series_number, series_number_number };

struct Function {
  int ordinal;
  std::string_view name;
  Linkage linkage;
  std::string_view windows_name;
  Kind kind;
  Arguments arguments;
  std::string_view family;
  std::string_view description;
  std::string_view first_valid;
};

std::span<const Function> functions();

// Case-insensitive; null when no function has that name.
const Function* find_function(std::string_view name);

int argument_count(Arguments arguments);
bool takes_series(Arguments arguments);
// The index of the argument that carries the period N: argument 1 for MYMACLOSE, argument 2 otherwise.
int period_argument(Arguments arguments);
// "a series and a number", for "A9 takes a series and a number".
std::string_view describe(Arguments arguments);

// The `barlines list` text: every function with its arguments, its line and its first valid index.
std::string function_list();

}  // namespace barlines::cli
