// The AVX-512 conversions that the packaged SIMD Everywhere lacks, made of its 256-bit ones lane for
// lane in the same way, with its own naming (native aliases).
#pragma once

#include <simde/x86/avx512.h>

inline simde__m512d simde_mm512_cvtps_pd(simde__m256 a) {
  return simde_mm512_insertf64x4(simde_mm512_castpd256_pd512(simde_mm256_cvtps_pd(simde_mm256_castps256_ps128(a))),
                                 simde_mm256_cvtps_pd(simde_mm256_extractf128_ps(a, 1)), 1);
}

inline simde__m256 simde_mm512_cvtpd_ps(simde__m512d a) {
  return simde_mm256_set_m128(simde_mm256_cvtpd_ps(simde_mm512_extractf64x4_pd(a, 1)),
                              simde_mm256_cvtpd_ps(simde_mm512_castpd512_pd256(a)));
}

inline simde__m512 simde_mm512_cvtepi32_ps(simde__m512i a) {
  const simde__m256 low = simde_mm256_cvtepi32_ps(simde_mm512_castsi512_si256(a));
  const simde__m256 high = simde_mm256_cvtepi32_ps(simde_mm512_extracti64x4_epi64(a, 1));
  return simde_mm512_castpd_ps(simde_mm512_insertf64x4(simde_mm512_castpd256_pd512(simde_mm256_castps_pd(low)),
                                                       simde_mm256_castps_pd(high), 1));
}

#define _mm512_cvtps_pd simde_mm512_cvtps_pd
#define _mm512_cvtpd_ps simde_mm512_cvtpd_ps
#define _mm512_cvtepi32_ps simde_mm512_cvtepi32_ps
