// Vector operations of the AVX2 paths, for the templates of the *_lanes.h headers. Include only from a
// source compiled with AVX2 enabled; everything has internal linkage (see vector_sse2.h).
#pragma once

// The tests compile these paths a second time for the SSE2 baseline alone, on SIMD Everywhere's
// emulation of the intrinsics, so that they run on processors without the instruction set.
#if defined(BARLINES_EMULATED_INTRINSICS)
#include <simde/x86/avx2.h>
#else
#include <immintrin.h>
#endif

namespace barlines {
namespace {

struct Avx2 {
  using F = __m256;
  using D = __m256d;
  static constexpr int floats = 8, doubles = 4;
  static constexpr int chains = sizeof(void*) == 8 ? 8 : 4;

  static F load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
  static F zero() { return _mm256_setzero_ps(); }
  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  static F max(F c, F m) { return _mm256_max_ps(c, m); }
  static F min(F c, F m) { return _mm256_min_ps(c, m); }
  // Within each 128-bit half for k = 1 and 2 (lane 0 of the half where j - k falls outside it), lane 3
  // for the upper half and lane 0 for the lower one for k = 4: the same scans, with one lane-crossing
  // permutation instead of three.
  template <int k>
  static F from_lower(F v) {
    if constexpr (k == 1) return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 0));
    else if constexpr (k == 2) return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 0, 0));
    else return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3));
  }
  template <int k>
  static F from_higher(F v) {
    if constexpr (k == 1) return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 2, 1));
    else if constexpr (k == 2) return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 2));
    else return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(4, 4, 4, 4, 7, 7, 7, 7));
  }
  static F last_everywhere(F v) { return _mm256_permutevar8x32_ps(v, _mm256_set1_epi32(7)); }
  static F first_everywhere(F v) { return _mm256_permutevar8x32_ps(v, _mm256_setzero_si256()); }
  static bool any_nan(F v) { return _mm256_movemask_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q)) != 0; }
  static F select_not_ge(F c, F m) { return _mm256_blendv_ps(m, c, _mm256_cmp_ps(c, m, _CMP_NGE_UQ)); }
  static F quotient(F sum, D divisor) {
    const D low = _mm256_div_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(sum)), divisor);
    const D high = _mm256_div_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(sum, 1)), divisor);
    return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
  }
  static F product(F sum, D factor) {
    const D low = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(sum)), factor);
    const D high = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(sum, 1)), factor);
    return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
  }
  static F splat(float v) { return _mm256_set1_ps(v); }
  static bool any_tiny(F v, F limit) {
    const F magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
    const F tiny = _mm256_and_ps(_mm256_cmp_ps(magnitude, limit, _CMP_LT_OQ),
                                 _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_NEQ_OQ));
    return _mm256_movemask_ps(tiny) != 0;
  }

  static D set(double v) { return _mm256_set1_pd(v); }
  static D add(D a, D b) { return _mm256_add_pd(a, b); }
  static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D div(D a, D b) { return _mm256_div_pd(a, b); }
  static D load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static D widen(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  static void store_narrowed(float* p, D v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
  static D store_rounded(float* p, D v) {
    const __m128 f = _mm256_cvtpd_ps(v);
    _mm_storeu_ps(p, f);
    return _mm256_cvtps_pd(f);
  }

  static void prices(const float* p, D& a, D& b, D& c, D& close) {
    __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 8), v2 = _mm_loadu_ps(p + 16), v3 = _mm_loadu_ps(p + 24);
    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
    a = _mm256_cvtps_pd(v0);
    b = _mm256_cvtps_pd(v1);
    c = _mm256_cvtps_pd(v2);
    close = _mm256_cvtps_pd(v3);
  }

  // Bars k and k + 4 share a vector, so that the in-lane picks give bars 0 to 7 in order.
  template <int lane>
  static F column(const float* p) {
    return pick<lane>(pair(p, p + 32), pair(p + 8, p + 40), pair(p + 16, p + 48), pair(p + 24, p + 56));
  }
  static F to_float(F integers) { return _mm256_cvtepi32_ps(_mm256_castps_si256(integers)); }

  static F pair(const float* low, const float* high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
  }
  template <int lane>
  static F pick(F v0, F v1, F v2, F v3) {
    const F t = lane < 2 ? _mm256_unpacklo_ps(v0, v1) : _mm256_unpackhi_ps(v0, v1);
    const F u = lane < 2 ? _mm256_unpacklo_ps(v2, v3) : _mm256_unpackhi_ps(v2, v3);
    const __m256d td = _mm256_castps_pd(t), ud = _mm256_castps_pd(u);
    return _mm256_castpd_ps(lane % 2 ? _mm256_unpackhi_pd(td, ud) : _mm256_unpacklo_pd(td, ud));
  }
};

}  // namespace
}  // namespace barlines
