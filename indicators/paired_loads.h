// Folds that run many vectors of outputs side by side, each lane of vector c reading newest[c * width - j]
// at step j. Vector 2p + 1 at step j + width reads what vector 2p reads at step j, so that one load serves
// both: the loads, which split where they cross a cache line, then no longer limit the arithmetic.
// Internal linkage throughout.
#pragma once

#include <cstdint>

namespace barlines {
namespace {

// Keeps the compiler from folding a vector load into each operation that uses it, which would load it
// twice.
template <class F>
inline void load_once(F& v) {
#if defined(__GNUC__) && !defined(BARLINES_EMULATED_INTRINSICS)
  __asm__("" : "+x"(v));
#else
  (void)v;
#endif
}

// acc[c] = step(acc[c], V::load(newest + c * width - j)) for j = from .. to - 1, each vector in that order;
// to - from >= width.
template <class V, class Step>
void fold_paired(const float* newest, int64_t from, int64_t to, typename V::F (&acc)[V::chains], Step step) {
  constexpr int width = V::floats, pairs = V::chains / 2;
  for (int64_t j = from; j < from + width; ++j)
    for (int p = 0; p < pairs; ++p) acc[2 * p + 1] = step(acc[2 * p + 1], V::load(newest + (2 * p + 1) * width - j));
  for (int64_t j = from; j + width < to; ++j)
    for (int p = 0; p < pairs; ++p) {
      typename V::F v = V::load(newest + 2 * p * width - j);
      load_once(v);
      acc[2 * p] = step(acc[2 * p], v);
      acc[2 * p + 1] = step(acc[2 * p + 1], v);
    }
  for (int64_t j = to - width; j < to; ++j)
    for (int p = 0; p < pairs; ++p) acc[2 * p] = step(acc[2 * p], V::load(newest + 2 * p * width - j));
}

}  // namespace
}  // namespace barlines
