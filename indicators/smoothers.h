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

}  // namespace barlines
