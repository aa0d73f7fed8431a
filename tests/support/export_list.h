// The exports as the tests see them: library function, reference function and the table's
// description of each, all generated from the export table.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "export_kinds.h"
#include "reference.h"

namespace support {

using Kind = barlines::ExportKind;
using barlines::argument_count;
using barlines::Arguments;
using barlines::Bars;
using barlines::period_argument;

struct Export {
  int ordinal;
  std::string_view name;
  reference::Function library;
  reference::Function reference;
  Kind kind;
  Arguments arguments;
  std::string_view family;  // the table's family column
  Bars bars;
};

// Names the export in test output.
void PrintTo(const Export& e, std::ostream* os);

std::span<const Export> exports();
const Export& export_named(std::string_view name);

// Lines made only of copied bit patterns or exact conversions: no NaN of theirs may change payload.
bool copies_bits(const Export& e);

// A positive period is required (every line function with a period except A12 and A13).
bool needs_positive_period(const Export& e);

}  // namespace support
