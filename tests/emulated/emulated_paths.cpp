// The AVX2 and AVX-512 tables again, built for the SSE2 baseline on SIMD Everywhere's emulation of
// their intrinsics, so that the path tests run them on processors that lack the instruction sets.
#define SIMDE_ENABLE_NATIVE_ALIASES
#define BARLINES_EMULATED_INTRINSICS 1

#include "emulated_paths.h"

#include "simde_conversions.h"
#include "vector_avx2.h"
#include "vector_avx512.h"
#include "paths_lanes.h"

namespace barlines::testing_paths {

constinit const Kernels avx2_emulated_kernels = lanes_kernels<Avx2>();
constinit const Kernels avx512_emulated_kernels = lanes_kernels<Avx512>();

}  // namespace barlines::testing_paths
