// N-bar window averages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "instruction_sets.h"

namespace barlines {

// For i in [first, count), first >= n - 1 >= 0: out[i] is the average of the n elements of src ending at i,
// element k being src[k * stride]. The sum is held in single precision and accumulates from the newest
// element back to the oldest; only the division by n is done in double precision. Every output sums its
// own window: a running total would round differently. With stride 8 the fast paths also read the floats
// between the elements (the rest of each bar).
#define BARLINES_MOVING_AVERAGE_KERNELS \
  void window_average(const float* src, ptrdiff_t stride, int64_t first, int64_t count, int32_t n, float* out);

BARLINES_DECLARE_KERNELS(BARLINES_MOVING_AVERAGE_KERNELS)

}  // namespace barlines
