// The weighted bar-price line with one output per lane of a vector of doubles, every lane evaluating the
// definition's operations in its order. Included by the per-instruction-set sources after their vector
// header; internal linkage throughout.
#pragma once

#include <cstdint>

#include "weighted_price.h"

namespace barlines {
namespace {

template <class V>
void weighted_price_lanes(const tagBARDATA* bars, const float* x, int64_t first, int64_t count, float* r) {
  using D = typename V::D;
  constexpr int width = V::doubles, chains = V::chains;
  if (first < 19) {
    plain::weighted_price_line(bars, x, first, count < 19 ? count : 19, r);
    first = 19;
  }
  int64_t i = first;
  for (; i + width * chains <= count; i += width * chains) {
    D sum[chains];
    for (int c = 0; c < chains; ++c) {
      D a, b, low, close;
      V::prices(&bars[i + c * width].priceA, a, b, low, close);
      sum[c] = V::add(V::add(V::add(V::mul(V::set(3.0), close), low), a), b);
      sum[c] = V::div(V::mul(sum[c], V::set(20.0)), V::set(6.0));
    }
    for (int k = 1; k <= 19; ++k)
      for (int c = 0; c < chains; ++c)
        sum[c] = V::add(sum[c], V::mul(V::set(20 - k), V::widen(x + i + c * width - k)));
    for (int c = 0; c < chains; ++c) V::store_narrowed(r + i + c * width, V::div(sum[c], V::set(210.0)));
  }
  plain::weighted_price_line(bars, x, i, count, r);
}

}  // namespace
}  // namespace barlines
