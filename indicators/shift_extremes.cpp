#include "shift_extremes.h"

#include <cmath>

#include "float_bits.h"

namespace barlines {

namespace plain {

void shift(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  for (int64_t i = first; i < count; ++i) copy_bits(r + i, x + i - n);
}

namespace {

// The scan keeps the index of the running value, so that the output copies its bits.
template <class Replaces>
void window_extreme(const float* x, int64_t a, int64_t count, int32_t n, float* r, Replaces replaces) {
  if (n == 0) {
    int64_t m = a;
    for (int64_t i = a; i < count; ++i) {
      if (i > a && replaces(x[i], x[m])) m = i;
      copy_bits(r + i, x + m);
    }
    return;
  }
  for (int64_t i = a; i < count; ++i) {
    int64_t m = i;
    if (i - a < n) {
      for (int64_t k = a; k < i; ++k)
        if (replaces(x[k], x[m])) m = k;
    } else {
      for (int64_t k = i - 1; k > i - n; --k)
        if (replaces(x[k], x[m])) m = k;
    }
    copy_bits(r + i, x + m);
  }
}

}  // namespace

void window_highest(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  window_extreme(x, a, count, n, r, [](float c, float m) { return c > m; });
}

void window_lowest(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  window_extreme(x, a, count, n, r, [](float c, float m) { return c < m || std::isnan(c) || std::isnan(m); });
}

}  // namespace plain

void shift(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  BARLINES_DISPATCH(count - first, shift, x, first, count, n, r)
}

namespace {

// Element comparisons that the wider paths can take over: the rescans of windows up to 8 vectors long
// (128 floats with AVX-512). Longer windows, and n = 0, run the same SSE2 code on every path.
int64_t extreme_work(int64_t a, int64_t count, int32_t n) { return n <= 128 ? (count - a) * n : 0; }

}  // namespace

void window_highest(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  BARLINES_DISPATCH(extreme_work(a, count, n), window_highest, x, a, count, n, r)
}

void window_lowest(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  BARLINES_DISPATCH(extreme_work(a, count, n), window_lowest, x, a, count, n, r)
}

}  // namespace barlines
