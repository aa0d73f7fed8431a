// The weighted bar-price line with one output per lane of a vector of doubles, every lane evaluating the
// definition's operations in its order. Instantiated for each instruction set's vector type by
// paths_lanes.h; internal linkage throughout.
#pragma once

#include <cstdint>

#include "weighted_price.h"

namespace barlines {
namespace {

// Outputs per block; the block's elements of x are converted to double once, into a stack buffer.
constexpr int64_t weighted_price_block = 256;

// The weight of the term k bars back.
constexpr double weights[20] = {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

template <class V>
void weighted_price_lanes(const tagBARDATA* bars, const float* x, int64_t first, int64_t count, float* r) {
  using D = typename V::D;
  constexpr int width = V::doubles, chains = V::chains;
  if (first < 19) {
    plain::weighted_price_line(bars, x, first, count < 19 ? count : 19, r);
    first = 19;
  }
  alignas(64) double older[weighted_price_block + 19];  // older[t] = x[b - 19 + t]
  int64_t i = first;
  while (i + width * chains <= count) {
    const int64_t b = i;
    int64_t len = count - b < weighted_price_block ? count - b : weighted_price_block;
    len -= len % (width * chains);
    int64_t t = 0;
    for (; t + width <= len + 19; t += width) V::store(older + t, V::widen(x + b - 19 + t));
    for (; t < len + 19; ++t) older[t] = x[b - 19 + t];
    for (; i < b + len; i += width * chains) {
      const double* newest = older + 19 + (i - b);  // newest[-k] = x[i - k]
      D sum[chains];
      for (int c = 0; c < chains; ++c) {
        D a, pb, low, close;
        V::prices(&bars[i + c * width].priceA, a, pb, low, close);
        sum[c] = V::add(V::add(V::add(V::mul(V::set(3.0), close), low), a), pb);
        sum[c] = V::div(V::mul(sum[c], V::set(20.0)), V::set(6.0));
      }
      for (int k = 1; k <= 19; ++k)
        for (int c = 0; c < chains; ++c)
          sum[c] = V::add(sum[c], V::mul(V::set(weights[k]), V::load(newest + c * width - k)));
      for (int c = 0; c < chains; ++c) V::store_narrowed(r + i + c * width, V::div(sum[c], V::set(210.0)));
    }
  }
  plain::weighted_price_line(bars, x, i, count, r);
}

}  // namespace
}  // namespace barlines
