// Declarations of the nineteen exports, generated from the export table.
//
// Every export takes the calculation record and returns the first valid index of `result`, or -1 when it
// refuses the call (and then writes nothing). The companions return a count of bars instead.
// On 32-bit Windows all nineteen use the standard call (the callee pops its 4-byte argument).
#pragma once

#include "calcinfo.h"
#include "export_table.h"

#if defined(_WIN32)
#define BARLINES_CALL __stdcall
#define BARLINES_API
#else
#define BARLINES_CALL
#define BARLINES_API __attribute__((visibility("default")))
#endif

#define BARLINES_LINKAGE_CXX
#define BARLINES_LINKAGE_C extern "C"
#define BARLINES_DECLARE(ordinal, name, linkage, ...) \
  BARLINES_LINKAGE_##linkage BARLINES_API int BARLINES_CALL name(tagCALCINFO* info);
BARLINES_EXPORT_TABLE(BARLINES_DECLARE)
#undef BARLINES_DECLARE
