// Other libraries' functions called as a host calls a line function: from the bar array or a float
// series to a float line. TA-Lib takes floats and gives doubles; Tulip Indicators takes and gives
// doubles; the conversions are part of the call. Built only where tools/bench has fetched their sources.
#pragma once

#include <cstdint>
#include <vector>

#include "calcinfo.h"

namespace bench::peers {

// The doubles a call converts through, sized for the longest line.
struct Scratch {
  std::vector<double> in, out;
  std::vector<float> closes;
};

// TA-Lib's global state, before any of its calls.
void initialize();

enum class Line { average, exponential, highest, lowest, weighted };

// `line` of period n over x[0 .. count), into out from the first index the library fills.
void talib(Line line, const float* x, int64_t count, int32_t n, float* out, Scratch& scratch);
void tulip(Line line, const float* x, int64_t count, int32_t n, float* out, Scratch& scratch);

// The closes of the bars, copied out as a host does before it calls a function of a series.
const float* closes(const tagBARDATA* bars, int64_t count, Scratch& scratch);

}  // namespace bench::peers
