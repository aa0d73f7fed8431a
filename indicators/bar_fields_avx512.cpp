/*
 * Binds the shared bar-field templates to the Avx512 vector type; a count below one vector falls
 * through to the plain loops.
 */
#include "bar_fields.h"

#if BARLINES_X86
#include "bar_fields_lanes.h"
#include "vector_avx512.h"

namespace barlines::avx512 {

void copy_bar_field(const tagBARDATA* bars, int64_t count, size_t offset, float* out) {
  copy_bar_field_lanes<Avx512>(bars, count, offset, out);
}

void convert_stamps(const tagBARDATA* bars, int64_t count, float* out) {
  convert_stamps_lanes<Avx512>(bars, count, out);
}

}  // namespace barlines::avx512
#endif
