// The edge cases of the definitions, each a small record with the whole expected line: run against
// the library and the reference (edge_cases_test.cpp) and through every kernel path
// (edge_cases_paths_test.cpp).
#pragma once

#include <initializer_list>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "record.h"

namespace support {

// The vocabulary of the rows.
inline std::vector<float> counting(int n, float first = 0.0f) {
  std::vector<float> x(n);
  std::iota(x.begin(), x.end(), first);
  return x;
}

inline std::vector<float> repeated(int n, float value) { return std::vector<float>(n, value); }

inline std::vector<float> with(std::vector<float> x, std::initializer_list<std::pair<int, float>> changes) {
  for (auto [i, v] : changes) x[i] = v;
  return x;
}

// Bars whose four prices all equal the given values.
inline std::vector<tagBARDATA> priced_bars(const std::vector<float>& prices) {
  std::vector<tagBARDATA> bars = bars_with_close(prices);
  for (size_t i = 0; i < bars.size(); ++i) bars[i].priceA = bars[i].priceB = bars[i].priceC = prices[i];
  return bars;
}

inline Record seeded(Record r, int index, float seed) {
  r.result[index] = seed;
  return r;
}

inline Record with_bars(Record r, std::vector<tagBARDATA> bars) {
  r.bars = std::move(bars);
  return r;
}

struct Row {
  std::string name;
  std::string function;
  Record record;
  int returned;
  std::vector<float> expected;  // the whole of `result` after the call
};

std::vector<Row> edge_case_rows();

}  // namespace support
