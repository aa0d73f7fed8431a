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

// The outputs i .. i + V::doubles * vectors - 1, newest[-k] holding x[i - k] in double.
template <class V, int vectors>
void weighted_price_vectors(const tagBARDATA* bars, const double* newest, int64_t i, float* r) {
  using D = typename V::D;
  constexpr int width = V::doubles;
  D sum[vectors];
  for (int c = 0; c < vectors; ++c) {
    D a, pb, low, close;
    V::prices(&bars[i + c * width].priceA, a, pb, low, close);
    sum[c] = V::add(V::add(V::add(V::mul(V::set(3.0), close), low), a), pb);
    sum[c] = V::div(V::mul(sum[c], V::set(20.0)), V::set(6.0));
  }
  for (int k = 1; k <= 19; ++k)
    for (int c = 0; c < vectors; ++c)
      sum[c] = V::add(sum[c], V::mul(V::set(weights[k]), V::load(newest + c * width - k)));
  for (int c = 0; c < vectors; ++c) V::store_narrowed(r + i + c * width, V::div(sum[c], V::set(210.0)));
}

// Blocks of outputs, each in groups of V::chains vectors, then single vectors, then one vector that ends
// with the block and computes again some outputs of the one before it (the same bits): only a line
// shorter than a vector goes through the plain loop. The last block takes in a remainder shorter than a
// vector.
template <class V>
void weighted_price_lanes(const tagBARDATA* bars, const float* x, int64_t first, int64_t count, float* r) {
  constexpr int width = V::doubles, chains = V::chains;
  if (first < 19) {
    plain::weighted_price_line(bars, x, first, count < 19 ? count : 19, r);
    first = 19;
  }
  if (count - first < width) return plain::weighted_price_line(bars, x, first, count, r);
  alignas(64) double older[weighted_price_block + width + 19];  // older[t] = x[b - 19 + t]
  for (int64_t b = first; b < count;) {
    const int64_t len = count - b < weighted_price_block + width ? count - b : weighted_price_block;
    int64_t t = 0;
    for (; t + width <= len + 19; t += width) V::store(older + t, V::widen(x + b - 19 + t));
    for (; t < len + 19; ++t) older[t] = x[b - 19 + t];
    int64_t i = b;
    for (; i + width * chains <= b + len; i += width * chains)
      weighted_price_vectors<V, chains>(bars, older + 19 + (i - b), i, r);
    for (; i + width <= b + len; i += width) weighted_price_vectors<V, 1>(bars, older + 19 + (i - b), i, r);
    if (i < b + len) weighted_price_vectors<V, 1>(bars, older + 19 + (len - width), b + len - width, r);
    b += len;
  }
}

}  // namespace
}  // namespace barlines
