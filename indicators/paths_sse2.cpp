// Every family's kernels for this instruction set; the one source compiled with it enabled.
#include "instruction_sets.h"

#if BARLINES_X86
#include "vector_sse2.h"
#include "paths_lanes.h"

namespace barlines {

constinit const Kernels sse2_kernels = lanes_kernels<Sse2>();

}  // namespace barlines
#endif
