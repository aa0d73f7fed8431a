// The bar-field lines (A1 to A6, A22): plain kernels and dispatching entries.
#include "bar_fields.h"

#include "float_bits.h"
#include "paths.h"

namespace barlines {

namespace plain {

// Elements go in ascending order, one load and one store each, which fixes the result when `out`
// overlaps the bars: later reads see earlier stores.
void copy_bar_field(const tagBARDATA* bars, int64_t count, size_t offset, float* out) {
  for (int64_t i = 0; i < count; ++i) copy_bits(out + i, reinterpret_cast<const unsigned char*>(bars + i) + offset);
}

void convert_stamps(const tagBARDATA* bars, int64_t count, float* out) {
  for (int64_t i = 0; i < count; ++i) out[i] = static_cast<float>(bars[i].stamp);
}

}  // namespace plain

// kernels_for gets the output and the byte range read, since overlapping arrays must take the
// plain loop.
void copy_bar_field(const tagBARDATA* bars, int64_t count, size_t offset, float* out) {
  kernels_for(count, out, count, {{bars, bar_bytes(count)}}).copy_bar_field(bars, count, offset, out);
}

void convert_stamps(const tagBARDATA* bars, int64_t count, float* out) {
  kernels_for(count, out, count, {{bars, bar_bytes(count)}}).convert_stamps(bars, count, out);
}

}  // namespace barlines
