// Comparators written for the benchmark only: the usual ways other libraries compute these lines (which
// do not give this library's bits), and the floors that the goals are measured against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bar_data.h"

namespace bench {

// The usual N-bar average: a running sum in double, one addition and one subtraction per output.
inline void running_sum_average(const float* x, int64_t count, int32_t n, float* out) {
  double sum = 0.0;
  for (int64_t i = 0; i < count; ++i) {
    sum += x[i];
    if (i >= n) sum -= x[i - n];
    if (i >= n - 1) out[i] = static_cast<float>(sum / n);
  }
}

// The usual rolling maximum (or minimum, with `less`): a monotonic deque of indices in a ring whose size
// is a power of two above n.
inline std::vector<int64_t> deque_ring(int32_t n) {
  size_t size = 1;
  while (size <= static_cast<size_t>(n)) size *= 2;
  return std::vector<int64_t>(size);
}

template <bool less>
void deque_extreme(const float* x, int64_t count, int32_t n, float* out, std::vector<int64_t>& ring) {
  const int64_t mask = static_cast<int64_t>(ring.size()) - 1;
  int64_t head = 0, tail = 0;  // the deque is ring[head .. tail), indices taken modulo the ring's size
  for (int64_t i = 0; i < count; ++i) {
    while (tail > head) {
      const float back = x[ring[(tail - 1) & mask]];
      if (less ? back < x[i] : back > x[i]) break;
      --tail;
    }
    ring[tail++ & mask] = i;
    if (ring[head & mask] <= i - n) ++head;
    out[i] = x[ring[head & mask]];
  }
}

// The usual exponential smoother: the state in double, alpha = 2 / (N + 1), one multiplication per step.
inline void recursive_exponential(const float* x, int64_t count, int32_t n, float* out) {
  const double alpha = 2.0 / (n + 1.0);
  double y = x[0];
  for (int64_t i = 0; i < count; ++i) {
    y += alpha * (x[i] - y);
    out[i] = static_cast<float>(y);
  }
}

// The floor of a smoother: its chain alone, the step's terms of x already in memory. With a multiplication
// and an addition in double, each step rounded to single precision, it is the floor of any chain whose
// outputs are stored as floats and read back by the next step.
template <class Step>
void chain_only(const double* terms, int64_t count, float seed, float* out, Step step) {
  float previous = seed;
  for (int64_t i = 0; i < count; ++i) {
    previous = static_cast<float>(step(terms[i], static_cast<double>(previous)));
    out[i] = previous;
  }
}

// The floor of a bar-field copy: reading every byte of the bars once, at the widest loads this processor
// has (chosen once, before the timing).
using BarReader = uint64_t (*)(const tagBARDATA* bars, int64_t count);
BarReader bar_reader();

// The memory traffic of a line computed from the bars, and from the series x where x is not null: the
// bars and x read once and one float written per bar (floors.cpp).
using Traffic = void (*)(const tagBARDATA* bars, const float* x, int64_t count, float* out);
Traffic traffic();

// The floor of a window average of n: its vector additions alone, from registers (floors.cpp).
using Additions = float (*)(int64_t outputs, int32_t n);
Additions additions();

// The floor of the exponential and weight-M-of-N smoothers' lanes: the two true divisions of every step,
// in vectors.
using Divisions = double (*)(int64_t outputs);
Divisions divisions();

}  // namespace bench
