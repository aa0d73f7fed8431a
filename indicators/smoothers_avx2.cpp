/*
 * Runs the smoother templates on vectors of four doubles, so that chain_blocks, where the line is
 * long enough, steps 24 lanes in 64-bit builds and 16 in 32-bit ones.
 */
#include "smoothers.h"

#if BARLINES_X86
#include "smoothers_lanes.h"
#include "vector_avx2.h"

namespace barlines::avx2 {

void smooth_integer_weight(const float* x, int64_t count, int32_t n, float* r) {
  integer_weight_lanes<Avx2>(x, count, n, r);
}

void smooth_exponential(const float* x, int64_t count, int32_t n, float* r) { exponential_lanes<Avx2>(x, count, n, r); }

void smooth_weight_m_of_n(const float* x, int64_t count, int32_t n, int32_t m, float* r) {
  weight_m_of_n_lanes<Avx2>(x, count, n, m, r);
}

}  // namespace barlines::avx2
#endif
