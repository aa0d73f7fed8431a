/*
 * Computes window averages in Avx512 vectors, in bounded passes: a window of 600 takes 256, 256
 * and 88 steps.
 */
#include "moving_average.h"

#if BARLINES_X86
#include "moving_average_lanes.h"
#include "vector_avx512.h"

namespace barlines::avx512 {

void window_average(const float* src, ptrdiff_t stride, int64_t first, int64_t count, int32_t n, float* out) {
  window_average_lanes<Avx512>(src, stride, first, count, n, out);
}

}  // namespace barlines::avx512
#endif
