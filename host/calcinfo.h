// The calculation record that the charting host fills for every call, and the bar record it points to.
//
// The byte layout is shared with the 32-bit Windows host, so the offsets below are part of the interface.
// A build with 8-byte pointers keeps the fields' order and types (the 4 bytes after `bars` stay a 4-byte
// field), which gives the x86-64 offsets asserted at the end of this file.
//
// Decisions every caller may rely on (the tests hold each of them):
// - First valid index beyond 32 bits: when a + N - 1 (or a + N) exceeds 2147483647, the function returns
//   2147483647. That is at or beyond every possible `barCount`, so it reads as "no valid element", which
//   is what such a call produces; nothing outside the arrays is read or written.
// - Recursive smoothers (A7, A9, A10) with N = 1: the first step, at index 0, takes +0 in place of the
//   previous output, which does not exist. So A7 and A9 give R[0] = X[0] for finite X[0] (an infinite
//   X[0] stays infinite), and A10 gives R[0] = M * X[0].
// - TT outputs below index 19, whose nineteen older terms would reach before element 0 of the series:
//   they take the terms that exist, X[i - 1] back to X[0], and divide by the sum of those terms' weights
//   instead of 210: (i + 1) * (40 - i) / 2, which is 20 at index 0 (R[0] is the bar's weighted price)
//   and 210 at 19, where the full line takes over. So the line is a weighted average from its first
//   output on, and a line built on it does not start from a gap; no element before 0 is read.
// - `result` overlapping what the line reads, argument 1's series (the same buffer, to compute a line in
//   place, or one a few elements apart) or the bars: the line is what the definition's loops give
//   reading and writing those same arrays in their order, each step seeing what the earlier ones
//   stored. Such a call takes the plain kernels, as the fast ones read ahead and use `result` as
//   scratch, so every machine gives its bits.
// - Companions: MYMACLOSE_CALC_PREV and MYMAVAR_CALC_PREV subtract 1 from the converted period in
//   wrapping 32-bit arithmetic, like every other integer factor: a period of -2147483648 gives 2147483647.
//
// Valid C99 as well as C++: it is installed as part of the library's interface (barlines/barlines.h
// includes it).
#ifndef BARLINES_CALCINFO_H
#define BARLINES_CALCINFO_H

#include <stddef.h>
#include <stdint.h>

#include "bar_data.h"

typedef struct tagCALCINFO {
  unsigned char hostHeader[20];  // belongs to the host: never read or written
  int32_t barCount;              // bars, and the length of argument 1 as a series and of `result`
  tagBARDATA* bars;              // index 0 is the earliest bar
  uint32_t hostReserved;         // belongs to the host: never read or written
  int32_t param1Start;           // >= 0: argument 1 is a series valid from this index; < 0: a number
  float* param1;                 // each argument is null when absent; a number is element 0
  float* param2;
  float* param3;
  float* param4;
  float* result;  // `barCount` floats, the output line
} tagCALCINFO;

#if defined(__cplusplus)
#define BARLINES_LAYOUT_ASSERT(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define BARLINES_LAYOUT_ASSERT(condition, message) _Static_assert(condition, message)
#else  // C99: an array of negative size fails to compile; the repeated declarations agree
#define BARLINES_LAYOUT_ASSERT(condition, message) extern char barlines_layout_check[(condition) ? 1 : -1]
#endif

BARLINES_LAYOUT_ASSERT(sizeof(int) == 4 && sizeof(float) == 4, "the record holds 32-bit integers and floats");
BARLINES_LAYOUT_ASSERT(sizeof(tagBARDATA) == 32, "a bar is 32 bytes on every platform");
BARLINES_LAYOUT_ASSERT(offsetof(tagBARDATA, stamp) == 0 && offsetof(tagBARDATA, priceA) == 4 &&
                  offsetof(tagBARDATA, priceB) == 8 && offsetof(tagBARDATA, priceC) == 12 &&
                  offsetof(tagBARDATA, close) == 16 && offsetof(tagBARDATA, extraA) == 20 &&
                  offsetof(tagBARDATA, extraB) == 24,
              "bar field offsets");

#if UINTPTR_MAX == 0xffffffffu
BARLINES_LAYOUT_ASSERT(offsetof(tagCALCINFO, barCount) == 20 && offsetof(tagCALCINFO, bars) == 24 &&
                  offsetof(tagCALCINFO, param1Start) == 32 && offsetof(tagCALCINFO, param1) == 36 &&
                  offsetof(tagCALCINFO, param2) == 40 && offsetof(tagCALCINFO, param3) == 44 &&
                  offsetof(tagCALCINFO, param4) == 48 && offsetof(tagCALCINFO, result) == 52 &&
                  sizeof(tagCALCINFO) == 56,
              "32-bit host layout");
#else
BARLINES_LAYOUT_ASSERT(offsetof(tagCALCINFO, barCount) == 20 && offsetof(tagCALCINFO, bars) == 24 &&
                  offsetof(tagCALCINFO, hostReserved) == 32 && offsetof(tagCALCINFO, param1Start) == 36 &&
                  offsetof(tagCALCINFO, param1) == 40 && offsetof(tagCALCINFO, param2) == 48 &&
                  offsetof(tagCALCINFO, param3) == 56 && offsetof(tagCALCINFO, param4) == 64 &&
                  offsetof(tagCALCINFO, result) == 72 && sizeof(tagCALCINFO) == 80,
              "64-bit layout: the same fields in the same order");
#endif

#undef BARLINES_LAYOUT_ASSERT

#endif
