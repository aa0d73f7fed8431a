// A plain reference for the nineteen exports, written as literally as their definitions read, with no
// code shared with the library. Tests, benchmarks and fuzzers check the library against it bit for bit.
#pragma once

#include <string_view>

#include "calcinfo.h"
#include "export_table.h"

namespace reference {

using Function = int (*)(tagCALCINFO* info);

#define REFERENCE_DECLARE(ordinal, name, ...) int name(tagCALCINFO* info);
BARLINES_EXPORT_TABLE(REFERENCE_DECLARE)
#undef REFERENCE_DECLARE

// The reference function of the export with this name, or null for an unknown name.
Function find(std::string_view name);

}  // namespace reference
