// The table of plain kernels, and the choice of a kernel path for a call.
#include "paths.h"

#include <cstdint>

namespace barlines {

constinit const Kernels plain_kernels = {
    .copy_bar_field = plain::copy_bar_field,
    .convert_stamps = plain::convert_stamps,
    .window_average = plain::window_average,
    .smooth_integer_weight = plain::smooth_integer_weight,
    .smooth_exponential = plain::smooth_exponential,
    .smooth_weight_m_of_n = plain::smooth_weight_m_of_n,
    .smooth_exponential_blocks = nullptr,
    .smooth_weight_m_of_n_blocks = nullptr,
    .shift = plain::shift,
    .window_highest = plain::window_highest,
    .window_lowest = plain::window_lowest,
    .weighted_price_line = plain::weighted_price_line,
};

#if BARLINES_X86

const Kernels* kernels_of(InstructionSet set) {
  switch (set) {
    case InstructionSet::avx512:
      return &avx512_kernels;
    case InstructionSet::avx2:
      return &avx2_kernels;
    case InstructionSet::sse2:
      return &sse2_kernels;
    default:
      return &plain_kernels;
  }
}

const Kernels& kernels_for(long long work) {
  return *kernels_of(work < query_worth ? InstructionSet::sse2 : best_instruction_set());
}

#else

const Kernels* kernels_of(InstructionSet set) { return set == InstructionSet::plain ? &plain_kernels : nullptr; }

const Kernels& kernels_for(long long) { return plain_kernels; }

#endif

namespace {

// Whether [p, p + p_bytes) and [q, q + q_bytes) share a byte, on the addresses as integers; the
// differences are taken in unsigned arithmetic, so no sum can wrap.
bool overlap(const void* p, int64_t p_bytes, const void* q, int64_t q_bytes) {
  if (p_bytes <= 0 || q_bytes <= 0) return false;
  const uintptr_t a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(q);
  return a >= b ? a - b < static_cast<uint64_t>(q_bytes) : b - a < static_cast<uint64_t>(p_bytes);
}

}  // namespace

const Kernels& kernels_for(long long work, const float* r, int64_t count, std::initializer_list<Reads> reads) {
  for (const Reads& read : reads)
    if (overlap(read.data, read.bytes, r, count * int64_t{sizeof(float)})) return plain_kernels;
  return kernels_for(work);
}

}  // namespace barlines
