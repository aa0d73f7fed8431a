// A C++ program built as a developer's would be, against the ZIP's public header and the import library
// libbarlines.dll.a: every export of the table links through them and is found in barlines.dll at load,
// and a call gives the line it must.
#include <barlines/barlines.h>

#include <cstdio>

#include "export_table.h"

int main() {
  // Each export referenced, so that each must link and load.
#define BARLINES_REFERENCE(ordinal, name, ...) reinterpret_cast<const void*>(&name),
  const void* entries[] = {BARLINES_EXPORT_TABLE(BARLINES_REFERENCE)};
#undef BARLINES_REFERENCE
  for (const void* entry : entries)
    if (!entry) return 1;

  tagBARDATA bars[3] = {};
  for (int i = 0; i < 3; ++i) bars[i].close = 1.0f + static_cast<float>(i);
  float period = 2, result[3] = {};
  tagCALCINFO info = {};
  info.barCount = 3;
  info.bars = bars;
  info.param1Start = -1;
  info.param1 = &period;
  info.result = result;
  const int first = MYMACLOSE(&info);
  if (first != 1 || result[1] != 1.5f || result[2] != 2.5f) {
    std::printf("MYMACLOSE(2) of 1, 2, 3: first %d, values %g %g; expected 1, 1.5 2.5\n", first, result[1], result[2]);
    return 1;
  }
  return 0;
}
