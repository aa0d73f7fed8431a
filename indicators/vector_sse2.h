// Vector operations of the SSE2 paths, for the templates of the *_lanes.h headers. Include only from a
// source compiled for SSE2 (every x86 source is); like the templates, everything here has internal
// linkage, so that no copy compiled for one instruction set can stand in for another's.
#pragma once

#include <emmintrin.h>

namespace barlines {
namespace {

struct Sse2 {
  using F = __m128;   // floats
  using D = __m128d;  // doubles
  static constexpr int floats = 4, doubles = 2;
  // Independent chains each kernel keeps in flight; the 32-bit build has only 8 registers.
  static constexpr int chains = sizeof(void*) == 8 ? 8 : 4;

  static F load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, F v) { _mm_storeu_ps(p, v); }
  static F zero() { return _mm_setzero_ps(); }
  static F add(F a, F b) { return _mm_add_ps(a, b); }
  // c > m ? c : m per lane, m when either is a NaN (the MAXPS rule; bits move unchanged).
  static F max(F c, F m) { return _mm_max_ps(c, m); }
  // c < m ? c : m per lane, m when either is a NaN.
  static F min(F c, F m) { return _mm_min_ps(c, m); }
  // For scans within a vector: lane j takes lane j - k of v, lane 0 where j < k (lower); lane j + k, the
  // last lane beyond (higher); every lane the last or the first lane.
  template <int k>
  static F from_lower(F v) {
    if constexpr (k == 1) return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 0));
    else return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 0, 0));
  }
  template <int k>
  static F from_higher(F v) {
    if constexpr (k == 1) return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 2, 1));
    else return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 2));
  }
  static F last_everywhere(F v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }
  static F first_everywhere(F v) { return _mm_shuffle_ps(v, v, 0); }
  static bool any_nan(F v) { return _mm_movemask_ps(_mm_cmpunord_ps(v, v)) != 0; }
  // !(c >= m) ? c : m per lane: c when c < m or either is a NaN.
  static F select_not_ge(F c, F m) {
    const F mask = _mm_cmpnge_ps(c, m);
    return _mm_or_ps(_mm_and_ps(mask, c), _mm_andnot_ps(mask, m));
  }
  // float(double(sum) / divisor) per lane.
  static F quotient(F sum, D divisor) {
    const D low = _mm_div_pd(_mm_cvtps_pd(sum), divisor);
    const D high = _mm_div_pd(_mm_cvtps_pd(_mm_movehl_ps(sum, sum)), divisor);
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
  }
  // float(double(sum) * factor) per lane.
  static F product(F sum, D factor) {
    const D low = _mm_mul_pd(_mm_cvtps_pd(sum), factor);
    const D high = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(sum, sum)), factor);
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
  }
  static F splat(float v) { return _mm_set1_ps(v); }
  // Whether a lane of v is not zero and smaller than limit in magnitude.
  static bool any_tiny(F v, F limit) {
    const F magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    return _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(magnitude, limit), _mm_cmpneq_ps(v, _mm_setzero_ps()))) != 0;
  }

  static D set(double v) { return _mm_set1_pd(v); }
  static D add(D a, D b) { return _mm_add_pd(a, b); }
  static D mul(D a, D b) { return _mm_mul_pd(a, b); }
  static D div(D a, D b) { return _mm_div_pd(a, b); }
  static D load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, D v) { _mm_storeu_pd(p, v); }
  static D widen(const float* p) {
    return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))));
  }
  static void store_narrowed(float* p, D v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v)); }
  // Each lane rounded to single precision, stored as store_narrowed does, and returned widened again.
  static D store_rounded(float* p, D v) {
    const F f = _mm_cvtpd_ps(v);
    _mm_storel_pi(reinterpret_cast<__m64*>(p), f);
    return _mm_cvtps_pd(f);
  }

  // The four prices of `doubles` consecutive bars, each vector one field; p points at the first bar's
  // priceA, and priceA, priceB, priceC, close follow each other.
  static void prices(const float* p, D& a, D& b, D& c, D& close) {
    const F bar0 = _mm_loadu_ps(p), bar1 = _mm_loadu_ps(p + 8);
    const F ab = _mm_unpacklo_ps(bar0, bar1), cd = _mm_unpackhi_ps(bar0, bar1);
    a = _mm_cvtps_pd(ab);
    b = _mm_cvtps_pd(_mm_movehl_ps(ab, ab));
    c = _mm_cvtps_pd(cd);
    close = _mm_cvtps_pd(_mm_movehl_ps(cd, cd));
  }

  // Float `lane` (0 to 3) of the 16 bytes at p, p + 8, p + 16, ... floats: one field of `floats` bars.
  template <int lane>
  static F column(const float* p) {
    return pick<lane>(_mm_loadu_ps(p), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 16), _mm_loadu_ps(p + 24));
  }
  static F to_float(F integers) { return _mm_cvtepi32_ps(_mm_castps_si128(integers)); }

  // Lane `lane` of v0..v3, in that order, within each 128-bit part.
  template <int lane>
  static F pick(F v0, F v1, F v2, F v3) {
    const F t = lane < 2 ? _mm_unpacklo_ps(v0, v1) : _mm_unpackhi_ps(v0, v1);
    const F u = lane < 2 ? _mm_unpacklo_ps(v2, v3) : _mm_unpackhi_ps(v2, v3);
    const __m128d td = _mm_castps_pd(t), ud = _mm_castps_pd(u);
    return _mm_castpd_ps(lane % 2 ? _mm_unpackhi_pd(td, ud) : _mm_unpacklo_pd(td, ud));
  }
};

}  // namespace
}  // namespace barlines
