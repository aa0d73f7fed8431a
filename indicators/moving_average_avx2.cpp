/*
 * Computes window averages in Avx2 vectors, each lane adding from newest to oldest as the plain
 * loop does.
 */
#include "moving_average.h"

#if BARLINES_X86
#include "moving_average_lanes.h"
#include "vector_avx2.h"

namespace barlines::avx2 {

void window_average(const float* src, ptrdiff_t stride, int64_t first, int64_t count, int32_t n, float* out) {
  window_average_lanes<Avx2>(src, stride, first, count, n, out);
}

}  // namespace barlines::avx2
#endif
