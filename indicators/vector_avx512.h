// Vector operations of the AVX-512 paths (AVX-512F only), for the templates of the *_lanes.h headers.
// Include only from a source compiled with AVX-512F enabled; everything has internal linkage (see
// vector_sse2.h).
#pragma once

// The tests compile these paths a second time for the SSE2 baseline alone, on SIMD Everywhere's
// emulation of the intrinsics, so that they run on processors without the instruction set.
#if defined(BARLINES_EMULATED_INTRINSICS)
#include <simde/x86/avx512.h>
#else
#include <immintrin.h>
#endif

namespace barlines {
namespace {

// Supplies the operations that the lane templates call on V, over registers of 16 floats or 8
// doubles. Quotients and products of floats are formed in double, half a register at a time, then
// rounded back and joined. Bars are read as records eight floats apart, whose first four floats
// come out as columns. The struct holds no state, and its loads and stores take pointers of any
// float or double alignment.
struct Avx512 {
  using F = __m512;
  using D = __m512d;
  static constexpr int floats = 16, doubles = 8;
  static constexpr int chains = sizeof(void*) == 8 ? 8 : 4;

  static F load(const float* p) { return _mm512_loadu_ps(p); }
  static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
  static F zero() { return _mm512_setzero_ps(); }
  static F add(F a, F b) { return _mm512_add_ps(a, b); }
  // Operand order matters: where either lane is NaN, or both are zeros, the instruction returns
  // the second operand, m. The same holds for min.
  static F max(F c, F m) { return _mm512_max_ps(c, m); }
  static F min(F c, F m) { return _mm512_min_ps(c, m); }
  template <int k>
  static F from_lower(F v) {
    // Lane j takes lane max(j - k, 0): for k = 4, lanes 0 to 4 take lane 0 and lane 15 takes lane
    // 11.
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm512_permutexvar_ps(_mm512_max_epi32(_mm512_sub_epi32(lane, _mm512_set1_epi32(k)), _mm512_setzero_si512()), v);
  }
  template <int k>
  static F from_higher(F v) {
    // The mirror image, lane min(j + k, 15): for k = 4, lane 3 takes lane 7 and lanes 11 to 15
    // take lane 15.
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm512_permutexvar_ps(_mm512_min_epi32(_mm512_add_epi32(lane, _mm512_set1_epi32(k)), _mm512_set1_epi32(15)), v);
  }
  static F last_everywhere(F v) { return _mm512_permutexvar_ps(_mm512_set1_epi32(15), v); }
  static F first_everywhere(F v) { return _mm512_permutexvar_ps(_mm512_setzero_si512(), v); }
  static bool any_nan(F v) { return _mm512_cmp_ps_mask(v, v, _CMP_UNORD_Q) != 0; }
  // Takes c where it is below m or either is NaN, and m otherwise, ties included; min would give m
  // for a NaN.
  static F select_not_ge(F c, F m) { return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(c, m, _CMP_NGE_UQ), m, c); }
  static F quotient(F sum, D divisor) {
    const D low = _mm512_div_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(sum)), divisor);
    const D high = _mm512_div_pd(_mm512_cvtps_pd(upper(sum)), divisor);
    return join(_mm512_cvtpd_ps(low), _mm512_cvtpd_ps(high));
  }
  static F product(F sum, D factor) {
    const D low = _mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(sum)), factor);
    const D high = _mm512_mul_pd(_mm512_cvtps_pd(upper(sum)), factor);
    return join(_mm512_cvtpd_ps(low), _mm512_cvtpd_ps(high));
  }
  static F splat(float v) { return _mm512_set1_ps(v); }
  static bool any_tiny(F v, F limit) {
    const auto below = _mm512_cmp_ps_mask(_mm512_abs_ps(v), limit, _CMP_LT_OQ);
    // The second comparison drops zeros of either sign; both are ordered, so a NaN never counts as
    // tiny.
    return (below & _mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_NEQ_OQ)) != 0;
  }

  static D set(double v) { return _mm512_set1_pd(v); }
  static D add(D a, D b) { return _mm512_add_pd(a, b); }
  static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D div(D a, D b) { return _mm512_div_pd(a, b); }
  static D load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, D v) { _mm512_storeu_pd(p, v); }
  static D widen(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
  static void store_narrowed(float* p, D v) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }
  // Returns the stored floats widened again, not v, so that a chain continues from its output as
  // rounded, like the scalar step.
  static D store_rounded(float* p, D v) {
    const __m256 f = _mm512_cvtpd_ps(v);
    _mm256_storeu_ps(p, f);
    return _mm512_cvtps_pd(f);
  }

  // Eight bars, reading p[0] to p[59]: each transpose turns four bars into four columns, with bars
  // 0 to 3 in the low half and 4 to 7 in the high one.
  static void prices(const float* p, D& a, D& b, D& c, D& close) {
    __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 8), v2 = _mm_loadu_ps(p + 16), v3 = _mm_loadu_ps(p + 24);
    __m128 w0 = _mm_loadu_ps(p + 32), w1 = _mm_loadu_ps(p + 40), w2 = _mm_loadu_ps(p + 48), w3 = _mm_loadu_ps(p + 56);
    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
    _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
    a = _mm512_cvtps_pd(_mm256_set_m128(w0, v0));
    b = _mm512_cvtps_pd(_mm256_set_m128(w1, v1));
    c = _mm512_cvtps_pd(_mm256_set_m128(w2, v2));
    close = _mm512_cvtps_pd(_mm256_set_m128(w3, v3));
  }

  // Bars k, k + 4, k + 8 and k + 12 share a vector, so that the in-lane picks give bars 0 to 15 in order.
  template <int lane>
  static F column(const float* p) {
    return pick<lane>(quad(p), quad(p + 8), quad(p + 16), quad(p + 24));
  }
  static F to_float(F integers) { return _mm512_cvtepi32_ps(_mm512_castps_si512(integers)); }

  // Goes through doubles because AVX-512F extracts and inserts 256-bit halves only in that form;
  // the casts leave the bits unchanged.
  static __m256 upper(F v) { return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)); }
  static F join(__m256 low, __m256 high) {
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(low)), _mm256_castps_pd(high), 1));
  }
  static F quad(const float* p) {
    F v = _mm512_castps128_ps512(_mm_loadu_ps(p));
    v = _mm512_insertf32x4(v, _mm_loadu_ps(p + 32), 1);
    v = _mm512_insertf32x4(v, _mm_loadu_ps(p + 64), 2);
    return _mm512_insertf32x4(v, _mm_loadu_ps(p + 96), 3);
  }
  template <int lane>
  static F pick(F v0, F v1, F v2, F v3) {
    // For lane = 2, the high unpack gives v0[2], v1[2], v0[3], v1[3] in each 128-bit part, and the
    // low halves of t and u then give element 2 of v0 to v3.
    const F t = lane < 2 ? _mm512_unpacklo_ps(v0, v1) : _mm512_unpackhi_ps(v0, v1);
    const F u = lane < 2 ? _mm512_unpacklo_ps(v2, v3) : _mm512_unpackhi_ps(v2, v3);
    const __m512d td = _mm512_castps_pd(t), ud = _mm512_castps_pd(u);
    return _mm512_castpd_ps(lane % 2 ? _mm512_unpackhi_pd(td, ud) : _mm512_unpacklo_pd(td, ud));
  }
};

}  // namespace
}  // namespace barlines
