/*
 * Runs the bar-field lines in Avx2 vectors on x86 builds, leaving the bars after the last whole
 * vector to the plain kernels.
 */
#include "bar_fields.h"

#if BARLINES_X86
#include "bar_fields_lanes.h"
#include "vector_avx2.h"

namespace barlines::avx2 {

void copy_bar_field(const tagBARDATA* bars, int64_t count, size_t offset, float* out) {
  copy_bar_field_lanes<Avx2>(bars, count, offset, out);
}

void convert_stamps(const tagBARDATA* bars, int64_t count, float* out) { convert_stamps_lanes<Avx2>(bars, count, out); }

}  // namespace barlines::avx2
#endif
