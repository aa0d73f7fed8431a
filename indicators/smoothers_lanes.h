// Recursive smoothers with the term that depends only on x (the current element's weighted share,
// divided where the formula divides) computed ahead in vectors, so that only the previous output's
// term, the addition and the rounding to single precision stay on the chain. Instantiated for each
// instruction set's vector type by paths_lanes.h; internal linkage throughout.
#pragma once

#include <cstdint>
#include <type_traits>

#include "smoothers.h"
#include "wrapping.h"

namespace barlines {
namespace {

// ahead(D) and ahead(double) give the term of x; chain(term, previous) the step's value in double. The terms
// of the next vector of outputs are computed before the steps of the current one, so that they overlap.
template <class V, class Ahead, class Chain>
void recurse_lanes(const float* x, int64_t count, int32_t n, float* r, Ahead ahead, Chain chain) {
  constexpr int width = V::doubles;
  const int64_t first = int64_t{n} - 1;
  if (first >= count) return;
  float previous = first > 0 ? r[first - 1] : 0.0f;
  int64_t i = first;
  if (i + width <= count) {
    typename V::D current = ahead(V::widen(x + i));
    for (; i + width <= count; i += width) {
      const typename V::D next = i + 2 * width <= count ? ahead(V::widen(x + i + width)) : current;
      alignas(64) double terms[width];
      V::store(terms, current);
      // Kept a loop: unrolled, the compiler pairs two steps into one vector operation, which lengthens
      // the chain by the shuffles that build it.
#pragma GCC unroll 1
      for (int k = 0; k < width; ++k) {
        previous = static_cast<float>(chain(terms[k], static_cast<double>(previous)));
        r[i + k] = previous;
      }
      current = next;
    }
  }
  for (; i < count; ++i) {
    previous = static_cast<float>(chain(ahead(static_cast<double>(x[i])), static_cast<double>(previous)));
    r[i] = previous;
  }
}

// The vector operations of V, and the same on a single double, for the terms computed ahead.
template <class V>
struct Terms : V {
  using V::div;
  using V::mul;
  static double mul(double a, double b) { return a * b; }
  static double div(double a, double b) { return a / b; }
  template <class T>
  static T splat(double v) {
    if constexpr (std::is_same_v<T, double>)
      return v;
    else
      return V::set(v);
  }
};

template <class V>
void integer_weight_lanes(const float* x, int64_t count, int32_t n, float* r) {
  using O = Terms<V>;
  const double weight = n, carry = wrapping_sub(1, n);
  recurse_lanes<V>(
      x, count, n, r, [=](auto xi) { return O::mul(O::template splat<decltype(xi)>(weight), xi); },
      [=](double term, double prev) { return term + carry * prev; });
}

template <class V>
void exponential_lanes(const float* x, int64_t count, int32_t n, float* r) {
  using O = Terms<V>;
  const double divisor = wrapping_add(n, 1), carry = wrapping_sub(n, 1);
  recurse_lanes<V>(
      x, count, n, r,
      [=](auto xi) {
        using T = decltype(xi);
        return O::div(O::mul(O::template splat<T>(2.0), xi), O::template splat<T>(divisor));
      },
      [=](double term, double prev) { return term + (carry * prev) / divisor; });
}

template <class V>
void weight_m_of_n_lanes(const float* x, int64_t count, int32_t n, int32_t m, float* r) {
  using O = Terms<V>;
  const double divisor = n, weight = m, carry = wrapping_sub(n, m);
  recurse_lanes<V>(
      x, count, n, r,
      [=](auto xi) {
        using T = decltype(xi);
        return O::div(O::mul(O::template splat<T>(weight), xi), O::template splat<T>(divisor));
      },
      [=](double term, double prev) { return term + (carry * prev) / divisor; });
}

}  // namespace
}  // namespace barlines
