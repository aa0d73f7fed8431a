// Calls an export of the Linux build with the record that a test vector describes.
#pragma once

#include <array>
#include <cstring>

#include "exports.h"
#include "vector_file.h"

namespace barlines::vectors {

using NativeFunction = int (*)(tagCALCINFO*);

#define BARLINES_FUNCTION(ordinal, name, ...) name,
inline constexpr NativeFunction native_exports[] = {BARLINES_EXPORT_TABLE(BARLINES_FUNCTION)};
#undef BARLINES_FUNCTION

// Fills `result` with the buffer after the call and returns what the export returned. The inputs are
// copies, so the case itself stays as it was.
inline int32_t call_native(const Case& c, Bits& result) {
  tagCALCINFO info;
  std::memset(&info, 0xa5, sizeof info);  // the host's own bytes, which nothing reads
  Bits bars = c.bars;
  std::array<Bits, 4> params;
  float* pointers[4] = {};
  for (int k = 0; k < 4; ++k)
    if (c.params[k]) {
      params[k] = *c.params[k];
      pointers[k] = reinterpret_cast<float*>(params[k].data());
    }
  result = c.result;
  info.barCount = c.bar_count;
  info.bars = bars.empty() ? nullptr : reinterpret_cast<tagBARDATA*>(bars.data());
  info.param1Start = c.param1_start;
  info.param1 = pointers[0];
  info.param2 = pointers[1];
  info.param3 = pointers[2];
  info.param4 = pointers[3];
  info.result = result.empty() ? nullptr : reinterpret_cast<float*>(result.data());
  return native_exports[c.ordinal - 1](&info);
}

}  // namespace barlines::vectors
