/*
 * Instantiates the shared weighted-price template with the Avx2 vector type, on x86 builds only.
 */
#include "weighted_price.h"

#if BARLINES_X86
#include "vector_avx2.h"
#include "weighted_price_lanes.h"

namespace barlines::avx2 {

void weighted_price_line(const tagBARDATA* bars, const float* x, int64_t first, int64_t count, float* r) {
  weighted_price_lanes<Avx2>(bars, x, first, count, r);
}

}  // namespace barlines::avx2
#endif
