// The functions as the command sees them, from the export table: what each takes and gives.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "export_kinds.h"
#include "export_table.h"

namespace barlines::cli {

enum class Linkage { C, CXX };
using Kind = ExportKind;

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
  std::string_view windows64_name;  // the exported name in the 64-bit Windows DLL
};

std::span<const Function> functions();

// How many functions the table holds; their ordinals run from 1 to this.
#define BARLINES_COUNT_ONE(...) +1
inline constexpr int function_count = 0 BARLINES_EXPORT_TABLE(BARLINES_COUNT_ONE);
#undef BARLINES_COUNT_ONE

// Case-insensitive; null when no function has that name.
const Function* find_function(std::string_view name);

// "a series and a number", for "A9 takes a series and a number".
std::string_view describe(Arguments arguments);

// The `barlines list` text: every function with its arguments, its line and its first valid index.
std::string function_list();

}  // namespace barlines::cli
