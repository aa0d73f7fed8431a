// Lines that hand back one field of every bar.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bar_data.h"
#include "instruction_sets.h"

namespace barlines {

// The closes of the bars as a strided series (8 floats apart); null for no bars.
inline const float* close_series(const tagBARDATA* bars) { return bars ? &bars->close : nullptr; }

// copy_bar_field: out[i] = the float field at byte `offset` (a multiple of 4 below 28) of bar i, bit for
// bit, for i in [0, count).
// convert_stamps: out[i] = stamp of bar i rounded to the nearest float (ties to even), for i in [0, count).
#define BARLINES_BAR_FIELD_KERNELS                                                       \
  void copy_bar_field(const tagBARDATA* bars, int64_t count, size_t offset, float* out); \
  void convert_stamps(const tagBARDATA* bars, int64_t count, float* out);

BARLINES_DECLARE_KERNELS(BARLINES_BAR_FIELD_KERNELS)

}  // namespace barlines
