// The window averages (MYMACLOSE, MYMAVAR, A8): plain kernels and dispatching entries.
#include "moving_average.h"

#include "paths.h"

namespace barlines {

namespace plain {

void window_average(const float* src, ptrdiff_t stride, int64_t first, int64_t count, int32_t n, float* out) {
  for (int64_t i = first; i < count; ++i) {
    float sum = 0.0f;
    for (int64_t j = 0; j < n; ++j) sum += src[(i - j) * stride];
    out[i] = static_cast<float>(static_cast<double>(sum) / n);
  }
}

}  // namespace plain

void window_average(const float* src, ptrdiff_t stride, int64_t first, int64_t count, int32_t n, float* out) {
  // src[0], src[stride] .. src[(count - 1) * stride]: the floats from the first element to the last.
  const int64_t read_bytes = count > 0 ? ((count - 1) * stride + 1) * int64_t{sizeof(float)} : 0;
  kernels_for((count - first) * n, out, count, {{src, read_bytes}}).window_average(src, stride, first, count, n, out);
}

}  // namespace barlines
