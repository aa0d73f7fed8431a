// Window averages with one output per vector lane: lane k of a vector holds the sum of output i + k,
// and step j adds the vector of src[i + k - j], so that every lane adds in the definition's order.
// Instantiated for each instruction set's vector type by paths_lanes.h; internal linkage throughout.
#pragma once

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "paired_loads.h"

namespace barlines {
namespace {

// Outputs per block and steps per pass: a pass adds `depth` elements to the sums of one block, which
// bounds the stack buffers whatever n is. Multiples of every vector width times its chains.
constexpr int64_t average_block = 512, average_depth = 256;

// Adds steps j = 0 .. steps - 1 of the outputs k in [0, len): sums[k] += newest[k - j]. The sums start at
// +0 on the first pass; after the last one they are divided by n into out.
// The division of a vector of sums by n, as float(double(sum) / n). For n below 2^26, and quotients in
// the range of normal floats (sums of 2^-99 or more in magnitude, and zeros), multiplying by the double
// nearest 1 / n gives the same float. The product and the quotient, each rounded to double, lie within
// 2^-51 of the exact quotient, relatively; no point halfway between two normal floats is that close to
// it, for n times such a point is no float (it has 25 significant bits or more) and so differs from the
// sum by at least the finer of their two spacings: a relative distance of at least 1 / (n * 2^25). Among
// the subnormals a quotient can be such a point exactly, and the product then falls to one side of it:
// there the kernel divides. Zeros, infinities and NaNs come out as they do from the division. All of this
// holds when rounding to nearest, the floating-point environment's default; under another rounding mode
// the kernel divides.
template <class V>
struct Divide {
  typename V::D divisor, reciprocal;
  typename V::F tiny;
  bool multiply;
  explicit Divide(int32_t n)
      : divisor(V::set(static_cast<double>(n))),
        reciprocal(V::set(1.0 / n)),
        tiny(V::splat(0x1p-99f)),
        multiply(n < (1 << 26) && (_mm_getcsr() & _MM_ROUND_MASK) == _MM_ROUND_NEAREST) {}
  typename V::F operator()(typename V::F sum) const {
    return multiply && !V::any_tiny(sum, tiny) ? V::product(sum, reciprocal) : V::quotient(sum, divisor);
  }
};

template <class V>
void add_steps(const float* newest, int64_t steps, int64_t len, float* sums, bool first_pass, float* out, int32_t n) {
  using F = typename V::F;
  constexpr int width = V::floats, chains = V::chains;
  const Divide<V> divide(n);
  int64_t k = 0;
  for (; k + width * chains <= len; k += width * chains) {
    F acc[chains];
    for (int c = 0; c < chains; ++c) acc[c] = first_pass ? V::zero() : V::load(sums + k + c * width);
    if (steps >= width)
      fold_paired<V>(newest + k, 0, steps, acc, [](F sum, F v) { return V::add(sum, v); });
    else
      for (int64_t j = 0; j < steps; ++j)
        for (int c = 0; c < chains; ++c) acc[c] = V::add(acc[c], V::load(newest + k + c * width - j));
    for (int c = 0; c < chains; ++c) {
      if (out)
        V::store(out + k + c * width, divide(acc[c]));
      else
        V::store(sums + k + c * width, acc[c]);
    }
  }
  for (; k + width <= len; k += width) {
    F acc = first_pass ? V::zero() : V::load(sums + k);
    for (int64_t j = 0; j < steps; ++j) acc = V::add(acc, V::load(newest + k - j));
    if (out)
      V::store(out + k, divide(acc));
    else
      V::store(sums + k, acc);
  }
  for (; k < len; ++k) {
    float sum = first_pass ? 0.0f : sums[k];
    for (int64_t j = 0; j < steps; ++j) sum += newest[k - j];
    if (out)
      out[k] = static_cast<float>(static_cast<double>(sum) / n);
    else
      sums[k] = sum;
  }
}

// out[t] = src[t * stride] for t in [0, total). Closes of bars (stride 8) are picked from the 16 bytes that
// start at each, for every element but the last, so that nothing past the last element is read.
// The bars a block ahead are asked for meanwhile, a cache line every two bars: the sums of the block
// that follow leave the memory idle, which the processor's own prefetching does not look far enough
// ahead to fill. A prefetch neither faults nor changes a bit.
constexpr int64_t gather_ahead = 512;  // bars

template <class V>
void gather(const float* src, ptrdiff_t stride, int64_t total, float* out) {
  int64_t t = 0;
  if (stride == 8)
    for (; t + V::floats < total; t += V::floats) {
      for (int k = 0; k < V::floats; k += 2)
        _mm_prefetch(reinterpret_cast<const char*>(src + 8 * (t + gather_ahead + k)), _MM_HINT_T0);
      V::store(out + t, V::template column<0>(src + 8 * t));
    }
  for (; t < total; ++t) out[t] = src[t * stride];
}

template <class V>
void window_average_lanes(const float* src, ptrdiff_t stride, int64_t first, int64_t count, int32_t n, float* out) {
  // A strided source (the closes of the bars) is gathered pass by pass into `window`, contiguous.
  alignas(64) float window[average_block + average_depth];
  alignas(64) float sums[average_block];
  for (int64_t b = first; b < count; b += average_block) {
    const int64_t len = count - b < average_block ? count - b : average_block;
    for (int64_t j0 = 0; j0 < n; j0 += average_depth) {
      const int64_t steps = n - j0 < average_depth ? n - j0 : average_depth;
      // Step j0 + j of output b + k reads src[b + k - j0 - j]; the oldest read is at b - j0 - steps + 1.
      const float* newest = src + (b - j0) * stride;
      if (stride != 1) {
        gather<V>(src + (b - j0 - steps + 1) * stride, stride, len + steps - 1, window);
        newest = window + steps - 1;
      }
      add_steps<V>(newest, steps, len, sums, j0 == 0, j0 + steps == n ? out + b : nullptr, n);
    }
  }
}

}  // namespace
}  // namespace barlines
