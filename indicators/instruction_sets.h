// The kernel paths and the choice between them. Every family keeps its literal loops in namespace
// `plain`, the reference that the fast paths must match bit for bit; on x86 it adds one path per
// instruction set (namespaces sse2, avx2, avx512), each compiled with its own instruction set enabled
// in its own source file. The family's entry picks a path on every call, from what the processor and
// the operating system support at that moment: the library keeps no state, not even a cached answer.
#pragma once

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define BARLINES_X86 1
#else
#define BARLINES_X86 0
#endif

namespace barlines {

enum class InstructionSet { plain, sse2, avx2, avx512 };

// Whether a path can run here: every path up to best_instruction_set(). SSE2 is the baseline of every
// x86 build (the 32-bit one is compiled with -msse2), plain runs everywhere, the others need CPUID and
// XGETBV.
bool supports(InstructionSet set);

// The widest path that this processor and operating system can run.
InstructionSet best_instruction_set();

// A line whose work (element operations) is below this takes the SSE2 baseline without asking the
// processor: under a hypervisor the query costs about as much as the wider paths save on 30000 operations.
constexpr long long query_worth = 1 << 15;

}  // namespace barlines

// The body of a family's entry: calls `function` of the best path with the arguments given; `work` is
// the line's element operations that a wider path would speed up.
#if BARLINES_X86
#define BARLINES_DISPATCH(work, function, ...)                                                                        \
  switch ((work) < ::barlines::query_worth ? ::barlines::InstructionSet::sse2 : ::barlines::best_instruction_set()) { \
    case ::barlines::InstructionSet::avx512:                                                                          \
      return ::barlines::avx512::function(__VA_ARGS__);                                                               \
    case ::barlines::InstructionSet::avx2:                                                                            \
      return ::barlines::avx2::function(__VA_ARGS__);                                                                 \
    default:                                                                                                          \
      return ::barlines::sse2::function(__VA_ARGS__);                                                                 \
  }
#else
#define BARLINES_DISPATCH(work, function, ...) return ::barlines::plain::function(__VA_ARGS__);
#endif

// Declares a family's kernels (a macro holding their declarations) in every path's namespace, and once
// more in namespace barlines for the dispatching entries.
#define BARLINES_DECLARE_PATHS(declarations) \
  namespace plain {                          \
  declarations                               \
  }                                          \
  namespace sse2 {                           \
  declarations                               \
  }                                          \
  namespace avx2 {                           \
  declarations                               \
  }                                          \
  namespace avx512 {                         \
  declarations                               \
  }                                          \
  declarations
