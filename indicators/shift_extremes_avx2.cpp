/*
 * Binds the lanes templates to the Avx2 vector type without choosing a path or checking overlap,
 * so r must not overlap x.
 */
#include "shift_extremes.h"

#if BARLINES_X86
#include "shift_extremes_lanes.h"
#include "vector_avx2.h"

namespace barlines::avx2 {

void shift(const float* x, int64_t first, int64_t count, int32_t n, float* r) {
  shift_lanes<Avx2>(x, first, count, n, r);
}

void window_highest(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  window_extreme_lanes<Avx2, Highest>(x, a, count, n, r);
}

void window_lowest(const float* x, int64_t a, int64_t count, int32_t n, float* r) {
  // Above rescan_limit, blocks whose windows hold a NaN go through serial::lowest_blocks.
  window_extreme_lanes<Avx2, Lowest>(x, a, count, n, r);
}

}  // namespace barlines::avx2
#endif
