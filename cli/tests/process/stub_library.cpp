// A library with A1 alone, to check the message for a library that lacks an export.
#include "calcinfo.h"

extern "C" __attribute__((visibility("default"))) int A1(tagCALCINFO*) { return 0; }
