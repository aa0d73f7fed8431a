// A host may compute a line in place, `result` being argument 1's series, or into a view of the same
// buffer a few elements either way. Every export that takes a series must then give what the reference
// gives on those same arrays, which reads and writes them in the order the definition does: the same
// bits on every machine, whichever kernels the processor would otherwise take.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compare.h"
#include "export_list.h"
#include "paths.h"
#include "random_records.h"

namespace {

using support::Export;

// Long enough that every dispatching family takes the widest kernels for every period below.
constexpr int32_t kBars = 2 * barlines::query_worth;
// result - param1, in elements: in place, within a vector's width either way, and beyond the widest.
constexpr int kOffsets[] = {-17, -4, -1, 0, 1, 3, 16};
constexpr int kMargin = 17;
// 0: the extremes' running value; 3: short windows and fast-contracting smoothers; 40: the extremes'
// blocks, long averages and slowly contracting smoothers.
constexpr float kPeriods[] = {0, 3, 40};
constexpr int32_t kStarts[] = {0, 7};

struct Aliased {
  std::vector<float> memory;  // argument 1's series at kMargin, `result` at kMargin + offset
  int returned;
};

Aliased run(reference::Function f, support::Record record, std::vector<float> memory, int offset) {
  tagCALCINFO info = record.info();
  info.param1 = memory.data() + kMargin;
  info.result = info.param1 + offset;
  const int returned = f(&info);
  return {std::move(memory), returned};
}

// The buffer as the comparison should take it: a computed NaN may differ in payload wherever the line
// may write, which here covers elements that held the series' own NaNs.
std::vector<float> before_writing(std::vector<float> memory, int offset) {
  std::fill_n(memory.begin() + kMargin + offset, kBars, 0.0f);
  return memory;
}

std::vector<const Export*> series_exports() {
  std::vector<const Export*> found;
  for (const Export& e : support::exports())
    if (barlines::takes_series(e.arguments)) found.push_back(&e);
  return found;
}

class Aliasing : public ::testing::TestWithParam<const Export*> {};

TEST_P(Aliasing, ResultOverlappingArgumentOneMatchesTheReference) {
  const Export& e = *GetParam();
  support::RandomRecords random(0xa11a5000u + static_cast<uint64_t>(e.ordinal));
  support::Record record;
  record.barCount = kBars;
  record.bars.resize(kBars);
  const std::vector<float> open = random.series(kBars, 0), high = random.series(kBars, 0),
                           low = random.series(kBars, 0), close = random.series(kBars, 0);
  for (int32_t i = 0; i < kBars; ++i) record.bars[i] = {20240101, open[i], high[i], low[i], close[i], 1.0f, 1.0f};
  record.params[0] = {0.0f};  // replaced by the shared buffer
  record.result = {0.0f};
  for (const float n : kPeriods)
    for (const int32_t a : kStarts)
      for (const int offset : kOffsets) {
        record.param1Start = a;
        record.number(2, n);
        if (e.arguments == support::Arguments::series_number_number) record.number(3, 2.0f);
        const uint64_t kind = random.below(support::RandomRecords::kSeriesKinds);
        const std::vector<float> memory = random.series(kBars + 2 * kMargin, kind);
        SCOPED_TRACE("N " + std::to_string(n) + ", a " + std::to_string(a) + ", result - param1 " +
                     std::to_string(offset) + ", series kind " + std::to_string(kind));
        const Aliased expected = run(e.reference, record, memory, offset);
        const Aliased actual = run(e.library, record, memory, offset);
        ASSERT_EQ(actual.returned, expected.returned);
        ASSERT_TRUE(support::same_line(before_writing(memory, offset), expected.memory, actual.memory,
                                       support::copies_bits(e)));
      }
}

INSTANTIATE_TEST_SUITE_P(Exports, Aliasing, ::testing::ValuesIn(series_exports()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
