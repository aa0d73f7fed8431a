// The kernel paths and the choice between them. Every family keeps its literal loops in namespace
// `plain`, the reference that the fast paths must match bit for bit, and a template of its fast kernels
// over a vector type (its *_lanes.h). Each instruction set has one table of every family's kernels: the
// plain table everywhere, and on x86 one per instruction set, built by paths_<set>.cpp, the one source
// compiled with that instruction set enabled. A family's entry takes its kernel from the table that
// kernels_for() picks on every call.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "bar_fields.h"
#include "instruction_sets.h"
#include "moving_average.h"
#include "shift_extremes.h"
#include "smoothers.h"
#include "weighted_price.h"

namespace barlines {

struct Kernels {
  decltype(&plain::copy_bar_field) copy_bar_field;
  decltype(&plain::convert_stamps) convert_stamps;
  decltype(&plain::window_average) window_average;
  decltype(&plain::smooth_integer_weight) smooth_integer_weight;
  decltype(&plain::smooth_exponential) smooth_exponential;
  decltype(&plain::smooth_weight_m_of_n) smooth_weight_m_of_n;
  ExponentialBlocks smooth_exponential_blocks;  // null in the plain table
  WeightMOfNBlocks smooth_weight_m_of_n_blocks;
  decltype(&plain::shift) shift;
  decltype(&plain::window_highest) window_highest;
  decltype(&plain::window_lowest) window_lowest;
  decltype(&plain::weighted_price_line) weighted_price_line;
};

extern const Kernels plain_kernels;
#if BARLINES_X86
extern const Kernels sse2_kernels, avx2_kernels, avx512_kernels;
#endif

// The table of an instruction set, null where this build has none (every set but plain off x86).
const Kernels* kernels_of(InstructionSet set);

// A line's work: what the wider paths save on it, counted in the vector additions of a window average (an
// element operation there); each family weighs its element operations by what the wider paths save on
// each. A line whose work is below this takes the SSE2 baseline without asking the processor: under a
// hypervisor the query (two CPUIDs, each a trip out of the guest) costs from 2.5 to 9 us, about what the
// wider paths save on 2^18 additions.
constexpr long long query_worth = 1 << 18;

// The table for a line of `work`: on x86 the SSE2 one below query_worth, otherwise the widest that the
// processor and the operating system support now; off x86 the plain one.
const Kernels& kernels_for(long long work);

// Bytes that a kernel reads.
struct Reads {
  const void* data;
  int64_t bytes;
};

// The table for a line that writes the `count` floats at `r` and reads `reads`: the plain one where r
// shares a byte with any of them, else kernels_for(work). The plain loops read and write in the
// definition's order; the fast kernels read ahead of what they store and use r as scratch, which on
// shared memory gives other bits (a host may well compute a line in place, or into a shifted view).
const Kernels& kernels_for(long long work, const float* r, int64_t count, std::initializer_list<Reads> reads);

inline int64_t bar_bytes(int64_t count) { return count * int64_t{sizeof(tagBARDATA)}; }

// The same for a line that reads the series x, of as many floats as it writes.
inline const Kernels& kernels_for(long long work, const float* x, const float* r, int64_t count) {
  return kernels_for(work, r, count, {{x, count * int64_t{sizeof(float)}}});
}

}  // namespace barlines
