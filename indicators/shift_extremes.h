// Shift of a series, and its highest and lowest values over a window. All three copy elements of x bit
// for bit.
#pragma once

#include <cstdint>

#include "instruction_sets.h"

namespace barlines {

// shift: r[i] = x[i - n] for i in [first, count), first >= n.
//
// window_highest, window_lowest: for i in [a, count), r[i] is the extreme of x over max(a, i - n + 1) .. i,
// or over a .. i when n = 0. Ties (+0 and -0 among them) keep the value met first in the scan: x[i], then
// for the first n outputs x[a] onwards, for the later ones x[i - 1] backwards; with n = 0 the running value
// from x[a] on.
// Highest: a NaN candidate never replaces and a NaN running value is never replaced.
// Lowest: a NaN candidate always replaces and a NaN running value is always replaced.
// The fast paths use r[a + n .. count) as scratch before they write the outputs there; r must not
// overlap x there (the entries take the plain loops where it does).
#define BARLINES_EXTREMES_KERNELS                                                     \
  void shift(const float* x, int64_t first, int64_t count, int32_t n, float* r);      \
  void window_highest(const float* x, int64_t a, int64_t count, int32_t n, float* r); \
  void window_lowest(const float* x, int64_t a, int64_t count, int32_t n, float* r);

BARLINES_DECLARE_KERNELS(BARLINES_EXTREMES_KERNELS)

#if BARLINES_X86
// The parts of the fast paths that go one element at a time, shared by every x86 path and compiled
// once, for the SSE2 baseline. Each writes r[i] for i in [first, count):
// - running: n = 0, from first = a;
// - head: the first n outputs, first = a, count <= a + n;
// - blocks: full windows in blocks of n from first = a + n (van Herk/Gil-Werman: the extreme of each
//   window combines a suffix of the block before with a prefix of its own block), with the NaN rules; the
//   fast paths send here the blocks whose windows hold a NaN, and take the others in vectors;
// - rescan: the full windows, each rescanned as the definition does.
namespace serial {
void highest_running(const float* x, int64_t first, int64_t count, float* r);
void highest_head(const float* x, int64_t first, int64_t count, float* r);
void highest_blocks(const float* x, int64_t first, int64_t count, int32_t n, float* r);
void highest_rescan(const float* x, int64_t first, int64_t count, int32_t n, float* r);
void lowest_running(const float* x, int64_t first, int64_t count, float* r);
void lowest_head(const float* x, int64_t first, int64_t count, float* r);
void lowest_blocks(const float* x, int64_t first, int64_t count, int32_t n, float* r);
void lowest_rescan(const float* x, int64_t first, int64_t count, int32_t n, float* r);
}  // namespace serial
#endif

}  // namespace barlines
