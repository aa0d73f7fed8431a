/*
 * Gives x86 builds the weighted-price kernel in two-double vectors, by instantiating the shared
 * template with Sse2.
 */
#include "weighted_price.h"

#if BARLINES_X86
#include "vector_sse2.h"
#include "weighted_price_lanes.h"

namespace barlines::sse2 {

void weighted_price_line(const tagBARDATA* bars, const float* x, int64_t first, int64_t count, float* r) {
  weighted_price_lanes<Sse2>(bars, x, first, count, r);
}

}  // namespace barlines::sse2
#endif
