// A calculation record that owns its arrays, so a test states only the values that matter.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "calcinfo.h"
#include "reference.h"

namespace support {

// What `result` holds before a call unless a test says otherwise; a finite value that no line of the
// fixtures produces, so an element still holding it was not written.
inline constexpr float kCanary = -12345.5f;

struct Record {
  int32_t barCount = 0;
  int32_t param1Start = -1;
  std::vector<tagBARDATA> bars;           // null when empty
  std::array<std::vector<float>, 4> params;  // argument k is params[k - 1]; absent (null) when empty
  std::vector<float> result;              // null when empty

  // A record pointing at this object's arrays; valid until the arrays change.
  tagCALCINFO info();

  Record& number(int k, float value);  // argument k present, holding one number
  Record& absent(int k);
  // Argument 1 as a series valid from `start`; at least one element is kept so that it stays present
  // when there are no bars.
  Record& series(std::vector<float> x, int32_t start);
  Record& fill_result(float value);
};

// barCount = bars.size(), no arguments, `result` filled with the canary.
Record bars_record(std::vector<tagBARDATA> bars);

// Bars whose close is the given value and whose other prices are zero.
std::vector<tagBARDATA> bars_with_close(const std::vector<float>& closes);

// MYMACLOSE's layout: bars with these closes, argument 1 the number `n`.
Record close_record(const std::vector<float>& closes, float n);

// A series call: argument 1 is `x` valid from `a`, then the numbers; one zero bar per element of x.
Record series_record(std::vector<float> x, int32_t a, std::initializer_list<float> numbers);

struct Outcome {
  int returned;
  std::vector<float> result;
};

// Calls `f` and checks (as a test failure) that it changed nothing but the elements of `result`.
int call(reference::Function f, Record& record);

// Calls `f` on a copy of the record.
Outcome run(reference::Function f, Record record);

}  // namespace support
