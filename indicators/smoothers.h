// Recursive smoothers: each output mixes the current element with the previous output as stored.
//
// Each runs its step for i from n - 1 to count - 1 (n >= 1), reading x[i] and r[i - 1]; the first step
// reads r[n - 2], the seed that the caller left in the buffer, or +0 when n = 1.
//
// integer weight:  r[i] = N * x[i] + (1 - N) * r[i - 1]
// exponential:     r[i] = (2 * x[i]) / (N + 1) + ((N - 1) * r[i - 1]) / (N + 1)
// weight M of N:   r[i] = (M * x[i]) / N + ((N - M) * r[i - 1]) / N
#pragma once

#include <cstdint>

#include "instruction_sets.h"

namespace barlines {

#define BARLINES_SMOOTHER_KERNELS                                                 \
  void smooth_integer_weight(const float* x, int64_t count, int32_t n, float* r); \
  void smooth_exponential(const float* x, int64_t count, int32_t n, float* r);    \
  void smooth_weight_m_of_n(const float* x, int64_t count, int32_t n, int32_t m, float* r);

BARLINES_DECLARE_KERNELS(BARLINES_SMOOTHER_KERNELS)

// The exponential and weight-M-of-N smoothers' fast paths cut the line into blocks that run side by side,
// each lane starting some steps before its block, and settle serially where a lane has not yet met the
// literal chain (smoothers_lanes.h). The kernels above choose that warm-up, and fall back to the chain
// alone where the blocks do not pay; these take it as given, so that the tests reach every case on short
// lines. r must not overlap x (the kernels above take the plain loops where it does). Only the x86 paths have them.
using ExponentialBlocks = void (*)(const float* x, int64_t count, int32_t n, float* r, int64_t warmup);
using WeightMOfNBlocks = void (*)(const float* x, int64_t count, int32_t n, int32_t m, float* r, int64_t warmup);

}  // namespace barlines
