// Shift, highest and lowest (A11, A12, A13): plain kernels and dispatching entries.
#include "shift_extremes.h"

#include <cmath>
#include <limits>

#if BARLINES_X86
#include <emmintrin.h>
#endif

#include "float_bits.h"
#include "paths.h"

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
  kernels_for(count - first, x, r, count).shift(x, first, count, n, r);
}

#if BARLINES_X86
namespace serial {

// Values stay in SSE registers from load to store, so their bits move unchanged (a trip through the
// x87 stack, where the 32-bit ABI returns floats, would quiet a signalling NaN). Only lane 0 matters.
namespace {

__m128 load(const float* p) { return _mm_load_ss(p); }
void store(float* p, __m128 v) { _mm_store_ss(p, v); }
bool is_nan(__m128 v) { return _mm_movemask_ps(_mm_cmpunord_ss(v, v)) & 1; }
__m128 select(__m128 mask, __m128 yes, __m128 no) { return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no)); }
// !(c >= m) ? c : m: the lowest's replacement.
__m128 lower(__m128 c, __m128 m) { return select(_mm_cmpnge_ss(c, m), c, m); }

__m128 minus_infinity() { return _mm_set_ss(-std::numeric_limits<float>::infinity()); }
__m128 plus_infinity() { return _mm_set_ss(std::numeric_limits<float>::infinity()); }

int64_t smaller(int64_t p, int64_t q) { return p < q ? p : q; }

}  // namespace

// _mm_max_ss(c, m) is c > m ? c : m, and m when either is a NaN: exactly the highest's replacement.
void highest_running(const float* x, int64_t first, int64_t count, float* r) {
  __m128 m = load(x + first);
  store(r + first, m);
  for (int64_t i = first + 1; i < count; ++i) {
    m = _mm_max_ss(load(x + i), m);
    store(r + i, m);
  }
}

// R[i] scans x[i], then x[first] .. x[i - 1]. p is the first-met largest non-NaN value of x[first .. i - 1]
// (-inf when there is none), and the output keeps x[i] unless p is greater; a NaN x[i] stays.
void highest_head(const float* x, int64_t first, int64_t count, float* r) {
  __m128 p = minus_infinity();
  for (int64_t i = first; i < count; ++i) {
    const __m128 xi = load(x + i);
    store(r + i, _mm_max_ss(p, xi));
    p = _mm_max_ss(xi, p);
  }
}

namespace {

__m128 extreme(bool lowest, __m128 c, __m128 m) { return lowest ? _mm_min_ss(c, m) : _mm_max_ss(c, m); }

// Parks in r[k + n - 1] the extreme of the suffix part x[s - 1] .. x[k] of block [s, end), for the k that
// an output of the block needs. _mm_max_ss(c, m) is c > m ? c : m, and m when either is a NaN: the
// highest's replacement. _mm_min_ss(c, m) is c < m ? c : m, the lowest's where there is no NaN.
void park_suffixes(bool lowest, const float* x, int64_t s, int64_t end, int32_t n, float* r) {
  __m128 h = lowest ? plus_infinity() : minus_infinity();
  int64_t k = s - 1;
  for (; k > end - n; --k) h = extreme(lowest, load(x + k), h);
  for (; k > s - n; --k) {
    h = extreme(lowest, load(x + k), h);
    store(r + k + n - 1, h);
  }
}

}  // namespace

// Block [s, s + n) holds outputs whose windows run from i - n + 1, in the block before, to i. In scan order
// a window is x[i] .. x[s] (a prefix part) then x[s - 1] .. x[i - n + 1] (a suffix part of the block before).
// The suffix parts' largest first-met non-NaN values are computed from s - 1 backwards and parked in
// r[i], until output i combines them with its prefix part.
void highest_blocks(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  for (int64_t s = first; s < count; s += n) {
    const int64_t end = smaller(s + n, count);
    park_suffixes(false, x, s, end, n, r);
    // g: the first-met largest non-NaN value of x[i - 1] .. x[s], ties going to the newer.
    __m128 g = minus_infinity();
    for (int64_t i = s; i < end; ++i) {
      const __m128 xi = load(x + i);
      const __m128 prefix = _mm_max_ss(g, xi);
      store(r + i, i == s + n - 1 ? prefix : _mm_max_ss(load(r + i), prefix));
      g = _mm_max_ss(g, select(_mm_cmpord_ss(xi, xi), xi, minus_infinity()));
    }
  }
}

void highest_rescan(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  for (int64_t i = first; i < count; ++i) {
    __m128 m = load(x + i);
    for (int64_t k = i - 1; k > i - n; --k) m = _mm_max_ss(load(x + k), m);
    store(r + i, m);
  }
}

void lowest_running(const float* x, int64_t first, int64_t count, float* r) {
  __m128 m = load(x + first);
  store(r + first, m);
  for (int64_t i = first + 1; i < count; ++i) {
    m = lower(load(x + i), m);
    store(r + i, m);
  }
}

// R[i] scans x[i], then x[first] .. x[i - 1]. q is the scan's state over x[first .. i - 1] from nothing (+inf):
// a NaN replaces it and is replaced by the next value. Once x[first .. i - 1] holds a NaN, x[i] no longer
// matters and the output is q; otherwise x[i] stays unless q is smaller, or x[i] is a NaN.
void lowest_head(const float* x, int64_t first, int64_t count, float* r) {
  if (first >= count) return;
  store(r + first, load(x + first));
  __m128 q = load(x + first);
  bool seen_nan = is_nan(q);
  for (int64_t i = first + 1; i < count; ++i) {
    const __m128 xi = load(x + i);
    store(r + i, seen_nan ? q : select(_mm_cmpnle_ss(xi, q), q, xi));
    q = lower(xi, q);
    seen_nan = seen_nan || is_nan(xi);
  }
}

// As highest_blocks. A part of the scan that holds a NaN decides alone: after it the state is its last
// NaN, or the first-met smallest of what follows that NaN. The suffix part x[s - 1] .. x[k] holds a NaN
// when k <= newest_nan; its state is parked in r[k + n - 1].
void lowest_blocks(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  for (int64_t s = first; s < count; s += n) {
    const int64_t end = smaller(s + n, count);
    // w: the state after the last NaN seen, +inf standing for the NaN itself (the next value replaces it).
    __m128 w = plus_infinity();
    int64_t newest_nan = -1;
    for (int64_t k = s - 1; k > s - n; --k) {
      const __m128 xk = load(x + k);
      __m128 state;
      if (is_nan(xk)) {
        if (newest_nan < 0) newest_nan = k;
        w = plus_infinity();
        state = xk;
      } else {
        w = _mm_min_ss(xk, w);  // xk < w ? xk : w
        state = w;
      }
      if (k + n - 1 < end) store(r + k + n - 1, state);
    }
    // The prefix part x[i] .. x[s]: once it holds a NaN its state is frozen; until then it is the first-met
    // smallest, ties going to the newer: _mm_min_ss(p, xi) is p < xi ? p : xi.
    __m128 p = load(x + s);
    bool prefix_nan = is_nan(p);
    for (int64_t i = s; i < end; ++i) {
      const __m128 xi = load(x + i);
      if (i > s && !prefix_nan) {
        if (is_nan(xi))
          prefix_nan = true;
        else
          p = _mm_min_ss(p, xi);
      }
      // Where the suffix part holds a NaN, r[i] already holds the output.
      if (i == s + n - 1)
        store(r + i, p);
      else if (i - n + 1 > newest_nan)
        store(r + i, lower(load(r + i), p));
    }
  }
}

void lowest_rescan(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  for (int64_t i = first; i < count; ++i) {
    __m128 m = load(x + i);
    for (int64_t k = i - 1; k > i - n; --k) m = lower(load(x + k), m);
    store(r + i, m);
  }
}

}  // namespace serial
#endif

namespace {

// Element operations that the wider paths can take over: the rescans of short windows (n each), and
// the blocks of longer ones (about 16 each). n = 0 runs the same SSE2 code on every path.
int64_t extreme_work(int64_t a, int64_t count, int32_t n) { return n == 0 ? 0 : (count - a) * (n < 16 ? n : 16); }

}  // namespace

void window_highest(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  kernels_for(extreme_work(a, count, n), x, r, count).window_highest(x, a, count, n, r);
}

void window_lowest(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  kernels_for(extreme_work(a, count, n), x, r, count).window_lowest(x, a, count, n, r);
}

}  // namespace barlines
