// The twenty-term linearly weighted line whose newest term is the bar's weighted price.
#pragma once

#include <cstdint>

#include "bar_data.h"
#include "instruction_sets.h"

namespace barlines {

// For i in [first, count): r[i] = (20 * (3 * close + priceC + priceA + priceB) / 6
//                                  + 19 * x[i - 1] + 18 * x[i - 2] + ... + 1 * x[i - 19]) / 210,
// in double precision in that order. An output below index 19, whose older terms would lie before x[0],
// takes the terms that exist, back to x[0], over the sum of their weights, (i + 1) * (40 - i) / 2.
#define BARLINES_WEIGHTED_PRICE_KERNELS \
  void weighted_price_line(const tagBARDATA* bars, const float* x, int64_t first, int64_t count, float* r);

BARLINES_DECLARE_KERNELS(BARLINES_WEIGHTED_PRICE_KERNELS)

}  // namespace barlines
