// Bar fields gathered into vectors: each bar's 16 bytes that hold the field are loaded, and in-lane
// shuffles pick the field of every bar, moving bits and nothing else. Instantiated for each instruction
// set's vector type by paths_lanes.h; internal linkage throughout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bar_fields.h"

namespace barlines {
namespace {

// out[i] for i in [0, count) in whole vectors, from the float `lane` of the 16 bytes at `half`; returns
// how many were written.
template <class V, int lane, bool convert>
int64_t columns(const float* half, int64_t count, float* out) {
  int64_t i = 0;
  for (; i + V::floats <= count; i += V::floats) {
    const typename V::F v = V::template column<lane>(half + 8 * i);
    V::store(out + i, convert ? V::to_float(v) : v);
  }
  return i;
}

template <class V>
void copy_bar_field_lanes(const tagBARDATA* bars, int64_t count, size_t offset, float* out) {
  if (count <= 0) return;
  const float* half = reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(bars) + (offset & 16));
  int64_t done = 0;
  switch ((offset / 4) % 4) {
    case 0:
      done = columns<V, 0, false>(half, count, out);
      break;
    case 1:
      done = columns<V, 1, false>(half, count, out);
      break;
    case 2:
      done = columns<V, 2, false>(half, count, out);
      break;
    default:
      done = columns<V, 3, false>(half, count, out);
      break;
  }
  plain::copy_bar_field(bars + done, count - done, offset, out + done);
}

template <class V>
void convert_stamps_lanes(const tagBARDATA* bars, int64_t count, float* out) {
  if (count <= 0) return;
  const int64_t done = columns<V, 0, true>(reinterpret_cast<const float*>(bars), count, out);
  plain::convert_stamps(bars + done, count - done, out + done);
}

}  // namespace
}  // namespace barlines
