// The AVX2 and AVX-512 kernel tables built on SIMD Everywhere's emulation of their intrinsics
// (emulated_paths.cpp), for the tests of the paths on processors that lack those instruction sets.
#pragma once

#include "paths.h"

namespace barlines::testing_paths {

extern const Kernels avx2_emulated_kernels, avx512_emulated_kernels;

// The emulated table of an instruction set; null for one that is not emulated (plain, SSE2).
inline const Kernels* emulated_kernels(InstructionSet set) {
  return set == InstructionSet::avx512 ? &avx512_emulated_kernels
         : set == InstructionSet::avx2 ? &avx2_emulated_kernels
                                       : nullptr;
}

}  // namespace barlines::testing_paths
