// The nineteen exports: each checks its record's arrays, then, in the default floating-point environment,
// validates its arguments through the shared checks and calls its kernel.
#include "exports.h"

#include <cstddef>

#include "arguments.h"
#include "bar_fields.h"
#include "float_environment.h"
#include "moving_average.h"
#include "shift_extremes.h"
#include "smoothers.h"
#include "weighted_price.h"
#include "wrapping.h"

using namespace barlines;

namespace {

// `offset` counts bytes inside a bar. Every bar yields a value, so the line is valid from index 0
// and the call never returns -1 from here.
int bar_field_line(const tagCALCINFO* info, size_t offset) {
  copy_bar_field(info->bars, bar_count(*info), offset, info->result);
  return 0;
}

// Arguments of the two-argument series functions whose period must be positive.
bool positive_series_call(const tagCALCINFO* info, int numbers, SeriesCall& call) {
  // The order matters: call.n is looked at only once series_call has accepted the record.
  return series_call(*info, numbers, call) && call.n > 0;
}

}  // namespace

// The lines themselves, called by the exports below.
namespace lines {
namespace {

// The close lies at byte 16 of a 32-byte bar, so output 2 takes the four bytes at 2 * 32 + 16 =
// 80.
int A1(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, close)); }
int A2(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, priceB)); }
int A3(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, priceC)); }
int A4(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, priceA)); }
int A5(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, extraB)); }
int A6(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, extraA)); }

// Integers beyond 2^24 may round on the way to float: 16777217 comes out as 16777216.
int A22(tagCALCINFO* info) {
  convert_stamps(info->bars, bar_count(*info), info->result);
  return 0;
}

int MYMACLOSE(tagCALCINFO* info) {
  int32_t n;
  if (!number_call(*info, n) || n <= 0) return -1;
  // The stride is 32 / 4 = 8 floats, one bar. With n = 5 the first full window ends at index 4;
  // nothing below that is written.
  window_average(close_series(info->bars), sizeof(tagBARDATA) / sizeof(float), n - 1, bar_count(*info), n,
                 info->result);
  return n - 1;
}

// Windows hold valid elements only: with c.a = 3 and c.n = 5 the first covers 3 to 7, and 7 is
// returned.
int MYMAVAR(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  window_average(c.x, 1, c.a + c.n - 1, c.count, c.n, c.r);
  return first_valid(c.a + c.n - 1);
}

// Unlike MYMAVAR, the start ignores c.a: with c.n = 5 the first output is at 4 even when c.a is 3.
int A8(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  window_average(c.x, 1, c.n - 1, c.count, c.n, c.r);
  return c.n - 1;
}

// An absent argument or a series gives 0, while a number of 5 gives 4 and a number of 0 gives -1.
int MYMACLOSE_CALC_PREV(tagCALCINFO* info) {
  if (!info->param1 || info->param1Start >= 0) return 0;
  return wrapping_sub(to_period(info->param1[0]), 1);
}

int MYMAVAR_CALC_PREV(tagCALCINFO* info) {
  if (!info->param2) return 0;
  return wrapping_sub(to_period(info->param2[0]), 1);
}

// The kernel is not given c.a: the recursion starts at index 0, and only the returned index
// accounts for the invalid head of the series.
int A7(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  smooth_integer_weight(c.x, c.count, c.n, c.r);
  return first_valid(c.a + c.n - 1);
}

int A9(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  smooth_exponential(c.x, c.count, c.n, c.r);
  return first_valid(c.a + c.n - 1);
}

int A10(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 2, c)) return -1;
  smooth_weight_m_of_n(c.x, c.count, c.n, c.m, c.r);
  return first_valid(c.a + c.n - 1);
}

// The first index is c.a + c.n, one later than for an average: with c.a = 3 and c.n = 2, output 5
// is the first whose source, element 3, is valid.
int A11(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  shift(c.x, c.a + c.n, c.count, c.n, c.r);
  return first_valid(c.a + c.n);
}

// A period of 0 is accepted, hence no positive_series_call; the line starts at c.a whatever the
// period.
int A12(tagCALCINFO* info) {
  SeriesCall c;
  if (!series_call(*info, 1, c) || c.n < 0) return -1;
  window_highest(c.x, c.a, c.count, c.n, c.r);
  return c.a;
}

int A13(tagCALCINFO* info) {
  SeriesCall c;
  if (!series_call(*info, 1, c) || c.n < 0) return -1;
  window_lowest(c.x, c.a, c.count, c.n, c.r);
  return c.a;
}

// The kernel's start is one below the index returned: c.a = 0 and c.n = 5 give 4 and 5.
int TT(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  weighted_price_line(info->bars, c.x, c.a + c.n - 1, c.count, c.r);
  return first_valid(c.a + c.n);
}

}  // namespace
}  // namespace lines

// Every export, from the table: a record with bars but without the arrays the line writes or reads is
// refused before anything else; the rest runs in the default floating-point environment.
#define BARLINES_DEFINE_EXPORT(ordinal, name, linkage, windows_name, kind, arguments, family, description, \
                               first_valid, bars, ...)                                                    \
  int BARLINES_CALL name(tagCALCINFO* info) {                                                             \
    if (!arrays_present(*info, ExportKind::kind, Bars::bars)) return -1;                                  \
    return in_default_environment(lines::name, info);                                                     \
  }
// Each export shares its name with a function in `lines`; the qualified call keeps the wrapper
// from calling itself.
BARLINES_EXPORT_TABLE(BARLINES_DEFINE_EXPORT)
#undef BARLINES_DEFINE_EXPORT
