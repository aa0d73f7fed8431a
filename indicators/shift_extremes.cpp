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
  kernels_for(count - first).shift(x, first, count, n, r);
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

bool any_nan(const float* x, int64_t first, int64_t end) {
  __m128 unordered = _mm_setzero_ps();
  int64_t i = first;
  for (; i + 4 <= end; i += 4) {
    const __m128 v = _mm_loadu_ps(x + i);
    unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(v, v));
  }
  for (; i < end; ++i) unordered = _mm_or_ps(unordered, _mm_cmpunord_ss(load(x + i), load(x + i)));
  return _mm_movemask_ps(unordered) != 0;
}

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

// Without NaNs, extremes with ties going to the newer element combine in any grouping, so a block is
// scanned four elements at a time: within a vector by two shifted combinations, across vectors by a
// carried broadcast. ext(older, newer) per lane: _mm_max_ps(c, m) is c > m ? c : m.
__m128 ext(bool lowest, __m128 older, __m128 newer) {
  return lowest ? _mm_min_ps(older, newer) : _mm_max_ps(older, newer);
}
// The lanes of v moved up (towards lane 3) by `up` lanes, or down for a negative `up`, zero bits shifted in.
__m128 lanes(__m128 v, int up) {
  const __m128i bits = _mm_castps_si128(v);
  switch (up) {
    case 1:
      return _mm_castsi128_ps(_mm_slli_si128(bits, 4));
    case 2:
      return _mm_castsi128_ps(_mm_slli_si128(bits, 8));
    case 3:
      return _mm_castsi128_ps(_mm_slli_si128(bits, 12));
    case -1:
      return _mm_castsi128_ps(_mm_srli_si128(bits, 4));
    default:
      return _mm_castsi128_ps(_mm_srli_si128(bits, 8));
  }
}

// A block whose windows hold no NaN: the suffix parts parked as in park_suffixes, then the extreme of
// x[i] .. x[s] (ties to the newer, met first) against them.
void clean_block(bool lowest, const float* x, int64_t s, int64_t end, int32_t n, float* r) {
  const float infinity = std::numeric_limits<float>::infinity();
  const __m128 nothing = _mm_set1_ps(lowest ? infinity : -infinity), zero = _mm_setzero_ps();
  // `nothing` in some lanes and zero bits in the others, to fill the lanes that a shift empties.
  const __m128 low1 = _mm_move_ss(zero, nothing), low2 = _mm_movelh_ps(nothing, zero);
  const __m128 high1 = lanes(low1, 3), high2 = _mm_movelh_ps(zero, nothing);

  // Suffix parts, from s - 1 down to s - n + 1, parked in r[k + n - 1] where an output needs them.
  const int64_t lowest_k = s - n + 1, last_parked = end - n;
  __m128 h = nothing;
  int64_t k = s - 1;
  for (; k - 3 >= lowest_k; k -= 4) {
    __m128 v = _mm_loadu_ps(x + k - 3);
    v = ext(lowest, v, _mm_or_ps(lanes(v, -1), high1));
    v = ext(lowest, v, _mm_or_ps(lanes(v, -2), high2));
    v = ext(lowest, v, h);
    h = _mm_shuffle_ps(v, v, 0x00);
    if (k <= last_parked) {
      _mm_storeu_ps(r + k - 3 + n - 1, v);
    } else {
      alignas(16) float parts[4];
      _mm_store_ps(parts, v);
      for (int t = 0; t < 4; ++t)
        if (k - 3 + t <= last_parked) store(r + k - 3 + t + n - 1, _mm_load_ss(parts + t));
    }
  }
  for (; k >= lowest_k; --k) {
    h = extreme(lowest, load(x + k), h);
    if (k <= last_parked) store(r + k + n - 1, h);
  }

  // Prefix parts, from s up; the block's last output (i = s + n - 1) is its whole prefix.
  const int64_t whole = s + n - 1;
  __m128 p = nothing;
  int64_t i = s;
  for (; i + 4 <= end; i += 4) {
    __m128 v = _mm_loadu_ps(x + i);
    v = ext(lowest, _mm_or_ps(lanes(v, 1), low1), v);
    v = ext(lowest, _mm_or_ps(lanes(v, 2), low2), v);
    v = ext(lowest, p, v);
    p = _mm_shuffle_ps(v, v, 0xff);
    _mm_storeu_ps(r + i, ext(lowest, _mm_loadu_ps(r + i), v));
    if (i + 3 == whole) store(r + whole, p);  // as i + 3 < end <= whole + 1, only lane 3 can be it
  }
  for (; i < end; ++i) {
    p = extreme(lowest, p, load(x + i));
    store(r + i, i == whole ? p : extreme(lowest, load(r + i), p));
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
    if (!any_nan(x, s - n + 1, end)) {
      clean_block(false, x, s, end, n, r);
      continue;
    }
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
    if (!any_nan(x, s - n + 1, end)) {
      clean_block(true, x, s, end, n, r);
      continue;
    }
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

// Element comparisons that the wider paths can take over: the rescans of windows up to 8 vectors long
// (128 floats with AVX-512). Longer windows, and n = 0, run the same SSE2 code on every path.
int64_t extreme_work(int64_t a, int64_t count, int32_t n) { return n <= 128 ? (count - a) * n : 0; }

}  // namespace

void window_highest(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  kernels_for(extreme_work(a, count, n)).window_highest(x, a, count, n, r);
}

void window_lowest(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  kernels_for(extreme_work(a, count, n)).window_lowest(x, a, count, n, r);
}

}  // namespace barlines
