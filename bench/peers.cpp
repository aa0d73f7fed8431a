// TA-Lib's and Tulip Indicators' lines called as the benchmark's peers.
#include "peers.h"

extern "C" {
#include "indicators.h"
#include "ta_libc.h"
}

namespace bench::peers {

void initialize() { TA_Initialize(); }

// The count must fit an int, and scratch.out must have room for every result. The TA_S_ functions
// read floats directly, so only the output needs converting, and scratch.in is not used here.
void talib(Line line, const float* x, int64_t count, int32_t n, float* out, Scratch& scratch) {
  const int last = static_cast<int>(count) - 1;
  int first = 0, written = 0;
  double* result = scratch.out.data();
  switch (line) {
    case Line::average:
      TA_S_SMA(0, last, x, n, &first, &written, result);
      break;
    case Line::exponential:
      TA_S_EMA(0, last, x, n, &first, &written, result);
      break;
    case Line::highest:
      TA_S_MAX(0, last, x, n, &first, &written, result);
      break;
    case Line::lowest:
      TA_S_MIN(0, last, x, n, &first, &written, result);
      break;
    case Line::weighted:
      TA_S_WMA(0, last, x, n, &first, &written, result);
      break;
  }
  // Results are packed from index 0, and first is the input index that result[0] belongs to. An
  // average of 5 over 10 values gives first = 4 and written = 6, so out[4] to out[9] are filled
  // and out[0] to out[3] keep what they held.
  for (int k = 0; k < written; ++k) out[first + k] = static_cast<float>(result[k]);
}

// Both scratch.in and scratch.out must already hold count elements, as nothing is resized here.
// The input is widened to doubles first, because the library takes nothing else.
void tulip(Line line, const float* x, int64_t count, int32_t n, float* out, Scratch& scratch) {
  for (int64_t i = 0; i < count; ++i) scratch.in[i] = x[i];
  const double period = n;
  const double* inputs[] = {scratch.in.data()};
  double* outputs[] = {scratch.out.data()};
  const int size = static_cast<int>(count);
  int start = 0;
  switch (line) {
    case Line::average:
      start = ti_sma_start(&period);
      ti_sma(size, inputs, &period, outputs);
      break;
    case Line::exponential:
      start = ti_ema_start(&period);
      ti_ema(size, inputs, &period, outputs);
      break;
    case Line::highest:
      start = ti_max_start(&period);
      ti_max(size, inputs, &period, outputs);
      break;
    case Line::lowest:
      start = ti_min_start(&period);
      ti_min(size, inputs, &period, outputs);
      break;
    case Line::weighted:
      start = ti_wma_start(&period);
      ti_wma(size, inputs, &period, outputs);
      break;
  }
  // The start functions tell how many leading inputs have no output: 19 for an average of 20, so
  // the first result goes to out[19]. A series shorter than that makes the bound negative and
  // copies nothing.
  for (int64_t k = 0; k < count - start; ++k) out[start + k] = static_cast<float>(scratch.out[k]);
}

// The scratch.closes vector must already be sized to count. The returned pointer refers to it, so
// the next call overwrites the values.
const float* closes(const tagBARDATA* bars, int64_t count, Scratch& scratch) {
  for (int64_t i = 0; i < count; ++i) scratch.closes[i] = bars[i].close;
  return scratch.closes.data();
}

}  // namespace bench::peers
