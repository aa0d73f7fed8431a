// A host may compute a line in place, `result` being argument 1's series, or into a view of the same
// buffer a few elements either way, or even point `result` into its bars. Every export must then give
// what the reference gives on those same arrays, which reads and writes them in the order the
// definition does: the same bits on every machine, whichever kernels the processor would otherwise take.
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
// result - param1, in elements: in place, within a vector's width either way, and a widest vector or more.
constexpr int kOffsets[] = {-17, -4, -1, 0, 1, 3, 16};
constexpr int kMargin = 17;
// 0: the extremes' running value; 3: short windows and fast-contracting smoothers; 40: the extremes'
// blocks, long averages and slowly contracting smoothers.
constexpr float kPeriods[] = {0, 3, 40};
constexpr int32_t kStarts[] = {0, 7};

struct Aliased {
  std::vector<float> memory;
  int returned;
};

// Calls f on a copy of `memory`, `place` pointing the record's arrays into it.
template <class Place>
Aliased run(reference::Function f, support::Record record, std::vector<float> memory, Place place) {
  tagCALCINFO info = record.info();
  place(info, memory.data());
  const int returned = f(&info);
  return {std::move(memory), returned};
}

// The same call through the library and the reference on the same memory: the same return value and
// the same bits everywhere. A computed NaN may differ in payload wherever `result` lies (kBars floats
// from `result_at`), even where the memory held a NaN of its own there before the call.
template <class Place>
void expect_as_reference(const Export& e, const support::Record& record, const std::vector<float>& memory,
                         ptrdiff_t result_at, Place place) {
  const Aliased expected = run(e.reference, record, memory, place);
  const Aliased actual = run(e.library, record, memory, place);
  ASSERT_EQ(actual.returned, expected.returned);
  std::vector<float> before = memory;
  std::fill_n(before.begin() + result_at, kBars, 0.0f);
  ASSERT_TRUE(support::same_line(before, expected.memory, actual.memory, support::copies_bits(e)));
}

template <class Keep>
std::vector<const Export*> exports_where(Keep keep) {
  std::vector<const Export*> found;
  for (const Export& e : support::exports())
    if (keep(e)) found.push_back(&e);
  return found;
}

std::string name_of(const ::testing::TestParamInfo<const Export*>& info) { return std::string(info.param->name); }

// Bars with prices of one random kind, random volumes, amounts and stamps.
void fill_bars(support::RandomRecords& random, tagBARDATA* bars, int64_t count) {
  const uint64_t kind = random.below(support::RandomRecords::kSeriesKinds);
  const std::vector<float> open = random.series(count, kind), high = random.series(count, kind),
                           low = random.series(count, kind), close = random.series(count, kind),
                           volume = random.series(count), amount = random.series(count);
  for (int64_t i = 0; i < count; ++i)
    bars[i] = {random.stamp(), open[i], high[i], low[i], close[i], volume[i], amount[i]};
}

class Aliasing : public ::testing::TestWithParam<const Export*> {};

TEST_P(Aliasing, ResultOverlappingArgumentOneMatchesTheReference) {
  const Export& e = *GetParam();
  support::RandomRecords random(0xa11a5000u + static_cast<uint64_t>(e.ordinal));
  support::Record record;
  record.barCount = kBars;
  record.bars.resize(kBars);
  fill_bars(random, record.bars.data(), kBars);
  record.params[0] = {0.0f};  // replaced by the shared buffer
  record.result = {0.0f};
  for (const float n : kPeriods)
    for (const int32_t a : kStarts)
      for (const int offset : kOffsets) {
        record.param1Start = a;
        record.number(2, n);
        if (e.arguments == support::Arguments::series_number_number) record.number(3, 2.0f);
        const uint64_t kind = random.below(support::RandomRecords::kSeriesKinds);
        SCOPED_TRACE("N " + std::to_string(n) + ", a " + std::to_string(a) + ", result - param1 " +
                     std::to_string(offset) + ", series kind " + std::to_string(kind));
        // Argument 1's series at kMargin, `result` at kMargin + offset.
        expect_as_reference(e, record, random.series(kBars + 2 * kMargin, kind), kMargin + offset,
                            [&](tagCALCINFO& info, float* memory) {
                              info.param1 = memory + kMargin;
                              info.result = info.param1 + offset;
                            });
      }
}

INSTANTIATE_TEST_SUITE_P(Exports, Aliasing,
                         ::testing::ValuesIn(exports_where([](const Export& e) { return barlines::takes_series(e.arguments); })),
                         name_of);

// A host that points `result` into its own bars (or just before them) gets the same: every line that
// reads the bars reads what the definition's order has stored there by then.
class AliasingBars : public ::testing::TestWithParam<const Export*> {};

// result - bars, in floats: before them, at the first stamp, on later fields of the first bars, and
// hundreds of bars ahead.
constexpr int kBarOffsets[] = {-17, -1, 0, 4, 9, 8 * 300 + 2};
constexpr int kBarsAt = 24;  // floats before the bars, 3 bars' worth

TEST_P(AliasingBars, ResultOverlappingTheBarsMatchesTheReference) {
  const Export& e = *GetParam();
  support::RandomRecords random(0xba125000u + static_cast<uint64_t>(e.ordinal));
  constexpr int kFloatsPerBar = sizeof(tagBARDATA) / sizeof(float);
  std::vector<float> memory(kBarsAt + (kBars + 1) * kFloatsPerBar);
  fill_bars(random, reinterpret_cast<tagBARDATA*>(memory.data() + kBarsAt), kBars + 1);
  const std::vector<float> before = random.series(kBarsAt, 0);
  std::copy(before.begin(), before.end(), memory.begin());
  support::Record record;
  record.barCount = kBars;
  record.result = {0.0f};
  if (barlines::takes_series(e.arguments)) record.series(random.series(kBars, 0), 0);
  const int k = barlines::period_argument(e.arguments);
  for (const float n : kPeriods)
    for (const int offset : kBarOffsets) {
      if (k == 0 && n != kPeriods[0]) continue;  // no period to vary
      if (k > 0) record.number(k, n);
      SCOPED_TRACE("N " + std::to_string(n) + ", result - bars " + std::to_string(offset) + " floats");
      expect_as_reference(e, record, memory, kBarsAt + offset, [&](tagCALCINFO& info, float* m) {
        info.bars = reinterpret_cast<tagBARDATA*>(m + kBarsAt);
        info.result = m + kBarsAt + offset;
      });
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, AliasingBars,
                         ::testing::ValuesIn(exports_where([](const Export& e) {
                           return e.kind == support::Kind::line && e.bars == support::Bars::read;
                         })),
                         name_of);

}  // namespace
