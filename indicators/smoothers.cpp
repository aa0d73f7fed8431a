// The recursive smoothers (A7, A9, A10): plain kernels and dispatching entries.
#include "smoothers.h"

#include "paths.h"
#include "wrapping.h"

namespace barlines {

namespace plain {
namespace {

// The integer factors are formed in wrapping 32-bit arithmetic and converted exactly to double; the step
// is evaluated in double in the order of its formula and stored rounded to single precision.
template <class Step>
void recurse(const float* x, int64_t count, int32_t n, float* r, Step step) {
  const int64_t first = int64_t{n} - 1;
  if (first >= count) return;
  float previous = first > 0 ? r[first - 1] : 0.0f;
  for (int64_t i = first; i < count; ++i) {
    previous = static_cast<float>(step(static_cast<double>(x[i]), static_cast<double>(previous)));
    r[i] = previous;
  }
}

}  // namespace

void smooth_integer_weight(const float* x, int64_t count, int32_t n, float* r) {
  const double weight = n, carry = wrapping_sub(1, n);
  recurse(x, count, n, r, [=](double xi, double prev) { return weight * xi + carry * prev; });
}

void smooth_exponential(const float* x, int64_t count, int32_t n, float* r) {
  const double divisor = wrapping_add(n, 1), carry = wrapping_sub(n, 1);
  recurse(x, count, n, r, [=](double xi, double prev) { return (2.0 * xi) / divisor + (carry * prev) / divisor; });
}

void smooth_weight_m_of_n(const float* x, int64_t count, int32_t n, int32_t m, float* r) {
  const double divisor = n, weight = m, carry = wrapping_sub(n, m);
  recurse(x, count, n, r, [=](double xi, double prev) { return (weight * xi) / divisor + (carry * prev) / divisor; });
}

}  // namespace plain

// The integer weight's chain runs as fast on every path: nothing to ask for. A step of the others' blocks
// side by side saves about what 16 additions do.
void smooth_integer_weight(const float* x, int64_t count, int32_t n, float* r) {
  kernels_for(0, x, r, count).smooth_integer_weight(x, count, n, r);
}

void smooth_exponential(const float* x, int64_t count, int32_t n, float* r) {
  kernels_for((count - n) * 16, x, r, count).smooth_exponential(x, count, n, r);
}

void smooth_weight_m_of_n(const float* x, int64_t count, int32_t n, int32_t m, float* r) {
  kernels_for((count - n) * 16, x, r, count).smooth_weight_m_of_n(x, count, n, m, r);
}

}  // namespace barlines
