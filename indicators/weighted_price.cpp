#include "weighted_price.h"

#include <limits>

namespace barlines {

namespace plain {

void weighted_price_line(const tagBARDATA* bars, const float* x, int64_t first, int64_t count, float* r) {
  for (int64_t i = first; i < count; ++i) {
    if (i < 19) {
      r[i] = std::numeric_limits<float>::quiet_NaN();
      continue;
    }
    const tagBARDATA& bar = bars[i];
    double sum = 3.0 * bar.close;
    sum += bar.priceC;
    sum += bar.priceA;
    sum += bar.priceB;
    sum = sum * 20.0 / 6.0;
    for (int k = 1; k <= 19; ++k) sum += static_cast<double>(20 - k) * x[i - k];
    r[i] = static_cast<float>(sum / 210.0);
  }
}

}  // namespace plain

void weighted_price_line(const tagBARDATA* bars, const float* x, int64_t first, int64_t count, float* r) {
  BARLINES_DISPATCH((count - first) * 19, weighted_price_line, bars, x, first, count, r)
}

}  // namespace barlines
