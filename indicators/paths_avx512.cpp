// Every family's kernels for this instruction set; the one source compiled with it enabled.
#include "instruction_sets.h"

#if BARLINES_X86
#include "vector_avx512.h"
#include "paths_lanes.h"

namespace barlines {

constinit const Kernels avx512_kernels = lanes_kernels<Avx512>();

}  // namespace barlines
#endif
