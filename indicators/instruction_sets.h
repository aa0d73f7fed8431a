// The instruction sets that the kernel paths are compiled for, and what this processor and operating
// system support at the moment of asking: the library keeps no state, not even a cached answer.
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

}  // namespace barlines

// Declares a family's kernels (a macro holding their declarations) in namespace plain, the literal
// loops, and once more in namespace barlines for the dispatching entries.
#define BARLINES_DECLARE_KERNELS(declarations) \
  namespace plain {                            \
  declarations                                 \
  }                                            \
  declarations
