// Every kind of bad argument is refused with -1 and `result` untouched; arguments beyond the one right
// after a function's count are not examined.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "compare.h"
#include "export_list.h"
#include "random_records.h"

namespace {

using support::Arguments;
using support::Export;
using support::Record;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// A record that `e` accepts: 30 bars of a price walk, argument 1 as `e` takes it, N = 3, M = 2.
Record accepted_record(const Export& e) {
  support::RandomRecords random(42);
  std::vector<float> closes = random.series(30, 0);
  Record r = support::bars_record(support::bars_with_close(closes));
  if (e.arguments == Arguments::number) {
    r.number(1, 3);
  } else {
    r.series(random.series(30, 0), 2);
    r.number(2, 3);
    if (e.arguments == Arguments::series_number_number) r.number(3, 2);
  }
  for (float& v : r.result) v = static_cast<float>(random.below(1000)) - 500.0f;
  return r;
}

struct BadRecord {
  std::string what;
  Record record;
};

std::vector<BadRecord> bad_records(const Export& e) {
  const Record good = accepted_record(e);
  const int k = support::argument_count(e.arguments);
  std::vector<BadRecord> bad;
  for (int j = 1; j <= k; ++j) bad.push_back({"argument " + std::to_string(j) + " missing", Record(good).absent(j)});
  if (k < 4) bad.push_back({"argument " + std::to_string(k + 1) + " surplus", Record(good).number(k + 1, 1)});
  const std::vector<int32_t> wrong_starts =
      e.arguments == Arguments::number ? std::vector<int32_t>{0, 5, std::numeric_limits<int32_t>::max()}
                                       : std::vector<int32_t>{-1, std::numeric_limits<int32_t>::min()};
  for (int32_t start : wrong_starts) {
    Record r = good;
    r.param1Start = start;
    bad.push_back({"argument 1 of the wrong kind, param1Start " + std::to_string(start), r});
  }
  // Periods that convert to a negative number, then those that convert to 0.
  std::vector<float> periods = {-1.0f, -1.7f, -4.0f, 0x1p31f, -0x1p31f, 4294967040.0f, -1e9f};
  if (support::needs_positive_period(e))
    periods.insert(periods.end(), {0.0f, -0.0f, 0.3f, 0.9f, -0.2f, -0.5f, 0x1p32f, 0x1p40f, 0x1p63f, 1e30f, -1e30f, inf, -inf, NaN});
  for (float p : periods) {
    Record r = good;
    r.params[support::period_argument(e.arguments) - 1] = {p};
    bad.push_back({"period argument " + std::to_string(p), r});
  }
  return bad;
}

std::vector<Export> exports_with_arguments() {
  std::vector<Export> list;
  for (const Export& e : support::exports())
    if (e.kind == support::Kind::line && e.arguments != Arguments::none) list.push_back(e);
  return list;
}

class BadArguments : public ::testing::TestWithParam<Export> {};

TEST_P(BadArguments, RefusedWithResultUntouched) {
  const Export& e = GetParam();
  ASSERT_NE(support::run(e.library, accepted_record(e)).returned, -1);
  for (const BadRecord& b : bad_records(e)) {
    SCOPED_TRACE(b.what);
    for (reference::Function f : {e.library, e.reference}) {
      const support::Outcome o = support::run(f, b.record);
      EXPECT_EQ(o.returned, -1);
      EXPECT_TRUE(support::same_line(b.record.result, b.record.result, o.result, true));
    }
  }
}

// The arguments after the one right after the count are ignored: MYMACLOSE ignores 3 and 4, the
// two-argument functions ignore 4.
TEST_P(BadArguments, LaterArgumentsIgnored) {
  const Export& e = GetParam();
  const int k = support::argument_count(e.arguments);
  const Record good = accepted_record(e);
  const support::Outcome expected = support::run(e.library, good);
  for (int j = k + 2; j <= 4; ++j) {
    SCOPED_TRACE("argument " + std::to_string(j) + " present");
    const support::Outcome o = support::run(e.library, Record(good).number(j, NaN));
    EXPECT_EQ(o.returned, expected.returned);
    EXPECT_TRUE(support::same_line(good.result, expected.result, o.result, true));
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, BadArguments, ::testing::ValuesIn(exports_with_arguments()),
                         [](const auto& info) { return std::string(info.param.name); });

// The bar-field lines check nothing: whatever arguments are present, of whichever kind, the line is the same.
TEST(BarFields, IgnoreEveryArgument) {
  for (const Export& e : support::exports()) {
    if (e.family != "bar_fields") continue;
    SCOPED_TRACE(std::string(e.name));
    Record plain = accepted_record(support::export_named("A10"));
    for (int j = 1; j <= 4; ++j) plain.absent(j);
    const support::Outcome expected = support::run(e.library, plain);
    EXPECT_EQ(expected.returned, 0);
    for (int32_t start : {-1, 0, 29, std::numeric_limits<int32_t>::max()}) {
      Record r = accepted_record(support::export_named("A10"));
      r.number(4, NaN);
      r.param1Start = start;
      const support::Outcome o = support::run(e.library, r);
      EXPECT_EQ(o.returned, 0);
      EXPECT_TRUE(support::same_line(plain.result, expected.result, o.result, true));
    }
  }
}

// With bars to compute (barCount above 0), a null `result`, or a null `bars` for a line that reads the
// bars (the table's bars column), is refused like a missing argument: -1 and nothing read or written. A
// line that does not read the bars goes ahead without them, and the companions, which read and write
// neither, give their count. Without bars, null arrays are what a host passes, and nothing changes.
TEST(MissingArrays, RefusedWhereTheLineNeedsThem) {
  for (const Export& e : support::exports()) {
    SCOPED_TRACE(std::string(e.name));
    const bool line = e.kind == support::Kind::line;
    const Record good = accepted_record(e);
    const support::Outcome expected = support::run(e.library, good);

    Record no_result = good;
    no_result.result.clear();
    EXPECT_EQ(support::run(e.library, no_result).returned, line ? -1 : expected.returned) << "result null";

    Record no_bars = good;
    no_bars.bars.clear();
    const support::Outcome o = support::run(e.library, no_bars);
    const bool refused = line && e.bars == support::Bars::read;
    EXPECT_EQ(o.returned, refused ? -1 : expected.returned) << "bars null";
    EXPECT_TRUE(support::same_line(good.result, refused ? good.result : expected.result, o.result, true));

    // The column itself: other bars change a line that reads them, and no other.
    Record other_bars = good;
    for (tagBARDATA& bar : other_bars.bars) bar = {7, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 0};
    const bool changed = support::run(e.library, other_bars).result != expected.result;
    EXPECT_EQ(changed, line && e.bars == support::Bars::read) << "the bars column";

    for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()}) {
      Record empty = good;
      empty.barCount = count;
      empty.bars.clear();
      empty.result.clear();
      EXPECT_EQ(support::run(e.library, empty).returned, support::run(e.reference, empty).returned)
          << "no bars, barCount " << count;
    }
  }
}

}  // namespace
