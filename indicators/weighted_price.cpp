// The weighted-price line (TT): its plain kernel and dispatching entry.
#include "weighted_price.h"

#include "paths.h"

namespace barlines {

namespace plain {

void weighted_price_line(const tagBARDATA* bars, const float* x, int64_t first, int64_t count, float* r) {
  for (int64_t i = first; i < count; ++i) {
    const int terms = i < 19 ? static_cast<int>(i) : 19;  // older terms that exist
    const tagBARDATA& bar = bars[i];
    double sum = 3.0 * bar.close;
    sum += bar.priceC;
    sum += bar.priceA;
    sum += bar.priceB;
    sum = sum * 20.0 / 6.0;
    for (int k = 1; k <= terms; ++k) sum += static_cast<double>(20 - k) * x[i - k];
    r[i] = static_cast<float>(sum / ((terms + 1) * (40 - terms) / 2));  // 210 from index 19 on
  }
}

}  // namespace plain

void weighted_price_line(const tagBARDATA* bars, const float* x, int64_t first, int64_t count, float* r) {
  // An output's 19 products and sums in wider vectors save about what 32 additions do.
  const Kernels& kernels =
      kernels_for((count - first) * 32, r, count, {{x, count * int64_t{sizeof(float)}}, {bars, bar_bytes(count)}});
  kernels.weighted_price_line(bars, x, first, count, r);
}

}  // namespace barlines
