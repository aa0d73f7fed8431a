// The argument checks and conversions that every export shares, so that each export validates its
// record in one call and hands plain pointers and lengths to a kernel.
#pragma once

#include <cstdint>
#include <limits>

#include "calcinfo.h"
#include "export_kinds.h"
#include "period.h"

namespace barlines {

// Indices are computed in 64 bits; one that does not fit in the return value saturates (see calcinfo.h).
inline int first_valid(int64_t index) {
  return index > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int>(index);
}

inline int64_t bar_count(const tagCALCINFO& info) { return info.barCount > 0 ? info.barCount : 0; }

// The arrays a call with bars needs: `result` for a line, and `bars` for a line that reads them (the
// export table's bars column). A host that passes a null one gets a refusal, as for a missing argument,
// rather than a fault. A companion writes nothing and reads no bar, so it needs neither.
inline bool arrays_present(const tagCALCINFO& info, ExportKind kind, Bars bars) {
  if (kind == ExportKind::companion || info.barCount <= 0) return true;
  return info.result && (bars == Bars::unread || info.bars);
}

// A call whose argument 1 is a number (MYMACLOSE): present, of the number kind, argument 2 absent.
inline bool number_call(const tagCALCINFO& info, int32_t& n) {
  if (!info.param1 || info.param1Start >= 0 || info.param2) return false;
  n = to_period(info.param1[0]);
  return true;
}

// A call whose argument 1 is a series followed by `numbers` numeric arguments (1 or 2), the argument
// right after them absent.
struct SeriesCall {
  const float* x;
  float* r;
  int64_t count;
  int64_t a;
  int32_t n;
  int32_t m;
};

inline bool series_call(const tagCALCINFO& info, int numbers, SeriesCall& call) {
  float* const args[] = {info.param1, info.param2, info.param3, info.param4};
  for (int k = 0; k <= numbers; ++k)
    if (!args[k]) return false;
  if (args[numbers + 1] || info.param1Start < 0) return false;
  call = {info.param1, info.result, bar_count(info), info.param1Start, to_period(info.param2[0]),
          numbers == 2 ? to_period(info.param3[0]) : 0};
  return true;
}

}  // namespace barlines
