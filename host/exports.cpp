// The nineteen exports: each validates its record through the shared checks, then calls its kernel.
#include "exports.h"

#include <cstddef>

#include "arguments.h"
#include "bar_fields.h"
#include "moving_average.h"
#include "shift_extremes.h"
#include "smoothers.h"
#include "weighted_price.h"
#include "wrapping.h"

using namespace barlines;

namespace {

int bar_field_line(const tagCALCINFO* info, size_t offset) {
  copy_bar_field(info->bars, bar_count(*info), offset, info->result);
  return 0;
}

// Arguments of the two-argument series functions whose period must be positive.
bool positive_series_call(const tagCALCINFO* info, int numbers, SeriesCall& call) {
  return series_call(*info, numbers, call) && call.n > 0;
}

}  // namespace

int BARLINES_CALL A1(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, close)); }
int BARLINES_CALL A2(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, priceB)); }
int BARLINES_CALL A3(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, priceC)); }
int BARLINES_CALL A4(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, priceA)); }
int BARLINES_CALL A5(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, extraB)); }
int BARLINES_CALL A6(tagCALCINFO* info) { return bar_field_line(info, offsetof(tagBARDATA, extraA)); }

int BARLINES_CALL A22(tagCALCINFO* info) {
  convert_stamps(info->bars, bar_count(*info), info->result);
  return 0;
}

int BARLINES_CALL MYMACLOSE(tagCALCINFO* info) {
  int32_t n;
  if (!number_call(*info, n) || n <= 0) return -1;
  window_average(close_series(info->bars), sizeof(tagBARDATA) / sizeof(float), n - 1, bar_count(*info), n,
                 info->result);
  return n - 1;
}

int BARLINES_CALL MYMAVAR(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  window_average(c.x, 1, c.a + c.n - 1, c.count, c.n, c.r);
  return first_valid(c.a + c.n - 1);
}

int BARLINES_CALL A8(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  window_average(c.x, 1, c.n - 1, c.count, c.n, c.r);
  return c.n - 1;
}

int BARLINES_CALL MYMACLOSE_CALC_PREV(tagCALCINFO* info) {
  if (!info->param1 || info->param1Start >= 0) return 0;
  return wrapping_sub(to_period(info->param1[0]), 1);
}

int BARLINES_CALL MYMAVAR_CALC_PREV(tagCALCINFO* info) {
  if (!info->param2) return 0;
  return wrapping_sub(to_period(info->param2[0]), 1);
}

int BARLINES_CALL A7(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  smooth_integer_weight(c.x, c.count, c.n, c.r);
  return first_valid(c.a + c.n - 1);
}

int BARLINES_CALL A9(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  smooth_exponential(c.x, c.count, c.n, c.r);
  return first_valid(c.a + c.n - 1);
}

int BARLINES_CALL A10(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 2, c)) return -1;
  smooth_weight_m_of_n(c.x, c.count, c.n, c.m, c.r);
  return first_valid(c.a + c.n - 1);
}

int BARLINES_CALL A11(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  shift(c.x, c.a + c.n, c.count, c.n, c.r);
  return first_valid(c.a + c.n);
}

int BARLINES_CALL A12(tagCALCINFO* info) {
  SeriesCall c;
  if (!series_call(*info, 1, c) || c.n < 0) return -1;
  window_highest(c.x, c.a, c.count, c.n, c.r);
  return c.a;
}

int BARLINES_CALL A13(tagCALCINFO* info) {
  SeriesCall c;
  if (!series_call(*info, 1, c) || c.n < 0) return -1;
  window_lowest(c.x, c.a, c.count, c.n, c.r);
  return c.a;
}

int BARLINES_CALL TT(tagCALCINFO* info) {
  SeriesCall c;
  if (!positive_series_call(info, 1, c)) return -1;
  weighted_price_line(info->bars, c.x, c.a + c.n - 1, c.count, c.r);
  return first_valid(c.a + c.n);
}
