// The edge cases of the definitions, each a small record with the whole expected line. Every row runs
// against the library and against the reference, so that the reference answers to the definitions too.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "compare.h"
#include "export_list.h"
#include "record.h"

namespace {

using support::bars_with_close;
using support::close_record;
using support::from_bits;
using support::kCanary;
using support::Record;
using support::series_record;

constexpr float U = kCanary;  // an element the call must leave untouched
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

struct Row {
  std::string name;
  std::string function;
  Record record;
  int returned;
  std::vector<float> expected;  // the whole of `result` after the call
};

std::vector<float> counting(int n, float first = 0.0f) {
  std::vector<float> x(n);
  std::iota(x.begin(), x.end(), first);
  return x;
}

std::vector<float> repeated(int n, float value) { return std::vector<float>(n, value); }

std::vector<float> with(std::vector<float> x, std::initializer_list<std::pair<int, float>> changes) {
  for (auto [i, v] : changes) x[i] = v;
  return x;
}

// Bars whose four prices all equal the given values.
std::vector<tagBARDATA> priced_bars(const std::vector<float>& prices) {
  std::vector<tagBARDATA> bars = bars_with_close(prices);
  for (size_t i = 0; i < bars.size(); ++i) bars[i].priceA = bars[i].priceB = bars[i].priceC = prices[i];
  return bars;
}

Record seeded(Record r, int index, float seed) {
  r.result[index] = seed;
  return r;
}

Record with_bars(Record r, std::vector<tagBARDATA> bars) {
  r.bars = std::move(bars);
  return r;
}

// X[k] = k with bars whose prices are k: the twenty-term line is i - 19/3.
float tt_of_counting(int i) { return static_cast<float>(i - 19.0 / 3.0); }

std::vector<Row> rows() {
  std::vector<Row> rows;
  auto add = [&](std::string name, std::string function, Record record, int returned, std::vector<float> expected) {
    rows.push_back({std::move(name), std::move(function), std::move(record), returned, std::move(expected)});
  };

  // Bar fields.
  {
    std::vector<tagBARDATA> bars(8, tagBARDATA{});
    const int32_t stamps[] = {(1 << 24) + 1, (1 << 24) + 3, 2147483647, 1234567891, -((1 << 24) + 1),
                              std::numeric_limits<int32_t>::min(), 0, 20080114};
    for (int i = 0; i < 8; ++i) bars[i].stamp = stamps[i];
    add("A22_rounds_to_nearest_even", "A22", support::bars_record(bars), 0,
        {0x1p24f, 0x1p24f + 4, 0x1p31f, 1234567936.0f, -0x1p24f, -0x1p31f, 0.0f, 20080114.0f});
  }
  {
    // Each field holds patterns that a trip through arithmetic would change; the others hold plain values.
    const std::vector<float> patterns = {from_bits(0x7f800001), from_bits(0xffa00005), from_bits(0x7fc00123),
                                         -inf, -0.0f, from_bits(0x00000001)};
    const struct {
      const char* function;
      float tagBARDATA::*field;
    } fields[] = {{"A1", &tagBARDATA::close},  {"A2", &tagBARDATA::priceB}, {"A3", &tagBARDATA::priceC},
                  {"A4", &tagBARDATA::priceA}, {"A5", &tagBARDATA::extraB}, {"A6", &tagBARDATA::extraA}};
    for (const auto& f : fields) {
      std::vector<tagBARDATA> bars(patterns.size());
      for (size_t i = 0; i < bars.size(); ++i) {
        bars[i] = {static_cast<int32_t>(i), 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 0};
        bars[i].*f.field = patterns[i];
      }
      add(std::string(f.function) + "_copies_bit_patterns", f.function, support::bars_record(bars), 0, patterns);
    }
    std::vector<tagBARDATA> bars = priced_bars({1, 2, 3});
    for (auto& bar : bars) bar.priceA = bar.close * 10;
    Record two_arguments = support::bars_record(bars);
    two_arguments.series({7, 8, 9}, 0).number(2, 5);
    add("A4_ignores_arguments", "A4", two_arguments, 0, {10, 20, 30});
  }

  // Moving averages.
  add("MYMACLOSE_1_copies_close_but_negative_zero", "MYMACLOSE", close_record({1.5f, -0.0f, 0.0f, -2.0f, from_bits(0x00000003)}, 1), 0,
      {1.5f, 0.0f, 0.0f, -2.0f, from_bits(0x00000003)});
  add("MYMACLOSE_longer_than_data", "MYMACLOSE", close_record({1, 2, 3}, 5), 4, {U, U, U});
  add("MYMACLOSE_truncates_3_9", "MYMACLOSE", close_record(counting(6, 1), 3.9f), 2, {U, U, 2, 3, 4, 5});
  add("MYMACLOSE_wrapped_period_512", "MYMACLOSE", close_record(counting(10), 0x1p32f + 512), 511, repeated(10, U));
  // The sum stays 2^24 (each added 1 is a tie to even); from the oldest, or in double, it would be 2^24 + 2.
  add("MYMACLOSE_sums_newest_first_in_single", "MYMACLOSE", close_record({1, 1, 0x1p24f}, 3), 2, {U, U, 5592405.5f});
  add("MYMAVAR_averages_only_valid_elements", "MYMAVAR", series_record(with(counting(10, -1), {{0, NaN}, {1, NaN}}), 2, {3}), 4,
      {U, U, U, U, 2, 3, 4, 5, 6, 7});
  add("MYMAVAR_wrapped_period_near_2_31", "MYMAVAR", series_record(counting(10), 0, {-(0x1p31f + 256)}), 2147483391, repeated(10, U));
  add("A8_starts_at_N_minus_1_whatever_a", "A8", series_record(counting(10), 2, {3}), 2, {U, U, 1, 2, 3, 4, 5, 6, 7, 8});
  {
    Record number = close_record({1, 2, 3}, 5);
    add("MYMACLOSE_CALC_PREV_number", "MYMACLOSE_CALC_PREV", number, 4, {U, U, U});
    Record surplus = number;
    surplus.number(2, 3);
    add("MYMACLOSE_CALC_PREV_ignores_surplus", "MYMACLOSE_CALC_PREV", surplus, 4, {U, U, U});
    add("MYMACLOSE_refuses_surplus", "MYMACLOSE", surplus, -1, {U, U, U});
    Record series = number;
    series.param1Start = 0;
    add("MYMACLOSE_CALC_PREV_series", "MYMACLOSE_CALC_PREV", series, 0, {U, U, U});
    add("MYMACLOSE_CALC_PREV_unsigned_half", "MYMACLOSE_CALC_PREV", close_record({1, 2, 3}, 0.5f), -1, {U, U, U});
    Record absent = number;
    absent.absent(1);
    add("MYMACLOSE_CALC_PREV_absent", "MYMACLOSE_CALC_PREV", absent, 0, {U, U, U});
  }
  for (int32_t start : {-1, 0, 7}) {
    Record r = series_record({1, 2, 3}, start, {10});
    add("MYMAVAR_CALC_PREV_10_start_" + std::to_string(start + 1), "MYMAVAR_CALC_PREV", r, 9, {U, U, U});
    r.absent(1);
    add("MYMAVAR_CALC_PREV_10_no_argument_1_start_" + std::to_string(start + 1), "MYMAVAR_CALC_PREV", r, 9, {U, U, U});
    r.absent(2);
    add("MYMAVAR_CALC_PREV_absent_start_" + std::to_string(start + 1), "MYMAVAR_CALC_PREV", r, 0, {U, U, U});
  }

  // Recursive smoothers. The seed is what `result` holds before the first step.
  add("A9_1_copies_finite", "A9", series_record({1, 2.5f, -3, from_bits(0x00000005)}, 2, {1}), 2, {1, 2.5f, -3, from_bits(0x00000005)});
  add("A9_1_infinity_then_nan", "A9", series_record({1, 2, inf, 3, 4}, 0, {1}), 0, {1, 2, inf, NaN, NaN});
  add("A9_1_nan_carries", "A9", series_record({1, NaN, 3}, 0, {1}), 0, {1, NaN, NaN});
  add("A9_reads_before_a_when_a_exceeds_N_minus_1", "A9", seeded(series_record(with(repeated(10, 4), {{0, NaN}}), 3, {2}), 0, 4), 4,
      {4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
  add("A9_carries_an_element_before_a", "A9", seeded(series_record(with(repeated(10, 4), {{2, NaN}}), 3, {2}), 0, 4), 4,
      {4, 4, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN});
  add("A9_reads_nothing_before_a", "A9", seeded(series_record(with(repeated(10, 4), {{0, NaN}, {1, NaN}, {2, NaN}, {3, NaN}}), 3, {5}), 3, 4), 7,
      {U, U, U, 4, 4, 4, 4, 4, 4, 4});
  // The two quotients nearly cancel: each rounded on its own gives this; one division of the sum, or
  // multiplications by the reciprocal, give 0.0071022729389369.
  add("A9_divides_each_term", "A9", seeded(series_record(with(repeated(10, NaN), {{9, 809422}}), 0, {10}), 8, -179871.546875f), 9,
      {U, U, U, U, U, U, U, U, -179871.546875f, 0.0071022724732756615f});
  add("A7_1_copies_finite", "A7", series_record({1, -2, 3.5f}, 0, {1}), 0, {1, -2, 3.5f});
  add("A7_2_doubles_and_subtracts", "A7", seeded(series_record({9, 2, 3, 4}, 1, {2}), 0, 0.5f), 2, {0.5f, 3.5f, 2.5f, 5.5f});
  add("A7_2_alternates", "A7", seeded(series_record(repeated(6, 6), 0, {2}), 0, 7), 1, {7, 5, 7, 5, 7, 5});
  add("A7_3_diverges", "A7", seeded(series_record(repeated(7, 6), 0, {3}), 1, 7), 2, {U, 7, 4, 10, -2, 22, -26});
  add("A10_3_1", "A10", seeded(series_record(repeated(4, 6), 0, {3, 1}), 1, 0), 2, {U, 0, 2, static_cast<float>(10.0 / 3.0)});
  add("A10_M_0_repeats_seed", "A10", seeded(series_record(repeated(5, 6), 1, {3, 0}), 1, 7.25f), 3, {U, 7.25f, 7.25f, 7.25f, 7.25f});
  add("A10_M_0_negative_zero_seed", "A10", seeded(series_record(repeated(4, 6), 0, {3, 0}), 1, -0.0f), 2, {U, -0.0f, 0.0f, 0.0f});

  // Shift and window extremes.
  add("A11_1", "A11", series_record({1, 2, 3, 4, 5}, 0, {1}), 1, {U, 1, 2, 3, 4});
  add("A11_3_from_2", "A11", series_record(counting(10, 10), 2, {3}), 5, {U, U, U, U, U, 12, 13, 14, 15, 16});
  add("A11_copies_patterns", "A11", series_record({from_bits(0x7f800001), -0.0f, from_bits(0xffc00007), 1}, 0, {1}), 1,
      {U, from_bits(0x7f800001), -0.0f, from_bits(0xffc00007)});
  for (const char* f : {"A12", "A13"}) {
    add(std::string(f) + "_1_copies_from_a", f, series_record({from_bits(0x7f800001), 5, from_bits(0xff800002), -0.0f}, 1, {1}), 1,
        {U, 5, from_bits(0xff800002), -0.0f});
    add(std::string(f) + "_beyond_data", f, series_record({1, 2}, 2, {0}), 2, {U, U});
  }
  add("A12_3", "A12", series_record({1, 5, 2, 0, 0, 7}, 0, {3}), 0, {1, 5, 5, 5, 2, 7});
  add("A13_since_start", "A13", series_record({4, 6, 3, 8}, 0, {0}), 0, {4, 4, 3, 3});
  add("A12_truncates_2_9", "A12", series_record({1, 5, 2, 0, 0, 7}, 0, {2.9f}), 0, {1, 5, 5, 2, 0, 7});
  add("A12_half_is_since_start", "A12", series_record({1, 5, 2, 0, 9, 7}, 1, {0.5f}), 1, {U, 5, 5, 5, 9, 9});
  add("A12_keeps_current_positive_zero", "A12", series_record({-0.0f, 0.0f}, 0, {2}), 0, {-0.0f, 0.0f});
  add("A12_keeps_current_negative_zero", "A12", series_record({0.0f, -0.0f}, 0, {2}), 0, {0.0f, -0.0f});
  add("A12_since_start_keeps_first_zero", "A12", series_record({-0.0f, 0.0f}, 0, {0}), 0, {-0.0f, -0.0f});
  add("A12_first_outputs_scan_from_a", "A12", series_record({0.0f, -0.0f, -1}, 0, {3}), 0, {0.0f, -0.0f, 0.0f});
  add("A12_later_outputs_scan_backwards", "A12", series_record({9, 0.0f, -0.0f, -1}, 0, {3}), 0, {9, 9, 9, -0.0f});
  add("A13_first_outputs_scan_from_a", "A13", series_record({0.0f, -0.0f, 1}, 0, {3}), 0, {0.0f, -0.0f, 0.0f});
  add("A13_later_outputs_scan_backwards", "A13", series_record({-9, 0.0f, -0.0f, 1}, 0, {3}), 0, {-9, -9, -9, -0.0f});
  {
    const float q = from_bits(0x7fc00abc);  // a NaN with a payload, which the copies keep
    add("A12_nan_since_start", "A12", series_record({5, q, 7, 3}, 0, {0}), 0, {5, 5, 7, 7});
    add("A13_nan_since_start", "A13", series_record({5, q, 7, 3}, 0, {0}), 0, {5, q, 7, 3});
    add("A12_nan_window_3", "A12", series_record({5, q, 7, 3, 9, 8}, 0, {3}), 0, {5, q, 7, 7, 9, 9});
    add("A13_nan_window_3", "A13", series_record({5, q, 7, 3, 9, 8}, 0, {3}), 0, {5, 5, q, q, 3, 3});
  }

  // The weighted bar-price line.
  auto tt = [&](int bars, int32_t a, float n) {
    return with_bars(series_record(counting(bars), a, {n}), priced_bars(counting(bars)));
  };
  {
    std::vector<float> expected = repeated(21, U);
    expected[19] = tt_of_counting(19);
    expected[20] = tt_of_counting(20);
    add("TT_20_from_0", "TT", tt(21, 0, 20), 20, expected);
  }
  {
    Record r = tt(27, 0, 25);
    for (int i = 0; i < 5; ++i) r.params[0][i] = NaN;
    std::vector<float> expected = repeated(27, U);
    for (int i = 24; i < 27; ++i) expected[i] = tt_of_counting(i);
    add("TT_25_reads_from_5", "TT", r, 25, expected);
  }
  {
    Record r = tt(36, 30, 5);
    for (int i = 0; i < 15; ++i) r.params[0][i] = NaN;
    std::vector<float> expected = repeated(36, U);
    expected[34] = tt_of_counting(34);
    expected[35] = tt_of_counting(35);
    add("TT_5_from_30_reads_from_15", "TT", r, 35, expected);
    r.params[0][15] = NaN;
    expected[34] = NaN;
    add("TT_5_from_30_reads_15", "TT", r, 35, expected);
  }
  {
    Record r = with_bars(series_record(repeated(22, 6), 0, {20}), priced_bars(repeated(22, 6)));
    add("TT_sixes", "TT", r, 20, with(repeated(22, U), {{19, 6}, {20, 6}, {21, 6}}));
  }
  {
    // 3 * close + priceC rounds to 2^53 + 4 (a tie to even), so the order of the additions shows.
    auto bar19 = [](float c, float a, float b) {
      std::vector<tagBARDATA> bars(20, tagBARDATA{});
      bars[19].close = 1;
      bars[19].priceC = c;
      bars[19].priceA = a;
      bars[19].priceB = b;
      return bars;
    };
    const float four = static_cast<float>(4 * 20.0 / 6.0 / 210.0);
    add("TT_adds_priceC_before_priceA", "TT", with_bars(series_record(repeated(20, 0), 0, {20}), bar19(0x1p53f, -0x1p53f, 0)), 20,
        with(repeated(20, U), {{19, four}}));
    add("TT_adds_priceA_before_priceB", "TT", with_bars(series_record(repeated(20, 0), 0, {20}), bar19(0, 0x1p53f, -0x1p53f)), 20,
        with(repeated(20, U), {{19, four}}));
    // T = 7: the two oldest terms cancel 7 * 20 / 6 but for its last bits, in which 7 / 6 * 20 and
    // 7 * (20 / 6) differ.
    add("TT_multiplies_by_20_then_divides_by_6", "TT",
        with_bars(series_record(with(repeated(20, 0), {{0, -0x1.755556p+4f}, {1, 0x1.555556p-22f}}), 0, {20}), bar19(4, 0, 0)), 20,
        with(repeated(20, U), {{19, 0x1.861862p-54f}}));
  }
  return rows;
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class EdgeCases : public ::testing::TestWithParam<Row> {};

TEST_P(EdgeCases, LibraryAndReference) {
  const Row& row = GetParam();
  const support::Export& e = support::export_named(row.function);
  for (auto [who, f] : {std::pair{"library", e.library}, std::pair{"reference", e.reference}}) {
    SCOPED_TRACE(who);
    const support::Outcome outcome = support::run(f, row.record);
    EXPECT_EQ(outcome.returned, row.returned);
    EXPECT_TRUE(support::same_line(row.record.result, row.expected, outcome.result, support::copies_bits(e)));
  }
}

INSTANTIATE_TEST_SUITE_P(Definitions, EdgeCases, ::testing::ValuesIn(rows()), [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// MYMAVAR_CALC_PREV returns the converted argument 2 minus 1, so it shows the conversion itself.
TEST(PeriodConversion, TruncatesThroughSixtyFourBitsAndWraps) {
  const struct {
    float value;
    int32_t period;
  } cases[] = {
      {5.9f, 5}, {1.0f, 1}, {0.7f, 0}, {0.9f, 0}, {-0.2f, 0}, {-0.5f, 0}, {-1.7f, -1}, {-0.0f, 0},
      {1e-45f, 0}, {2147483520.0f, 2147483520}, {0x1p31f, std::numeric_limits<int32_t>::min()},
      {-0x1p31f, std::numeric_limits<int32_t>::min()}, {0x1p32f, 0}, {0x1p32f + 512, 512},
      {-(0x1p31f + 256), 2147483392}, {4294967040.0f, -256}, {0x1p35f + 4096, 4096}, {-(0x1p35f + 4096), -4096},
      {0x1p62f, 0}, {-0x1p63f, 0}, {0x1p63f, 0}, {1e30f, 0}, {-1e30f, 0}, {inf, 0}, {-inf, 0}, {NaN, 0},
      {from_bits(0x7f800001), 0}, {from_bits(0xffc00001), 0},
  };
  for (const auto& c : cases) {
    Record r = series_record({1}, 0, {c.value});
    const int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(c.period) - 1u);
    EXPECT_EQ(support::call(support::export_named("MYMAVAR_CALC_PREV").library, r), expected) << c.value;
    EXPECT_EQ(support::call(support::export_named("MYMAVAR_CALC_PREV").reference, r), expected) << c.value;
  }
}

// The library converts from the bits; the reference through the literal 64-bit truncation. Every sign
// and exponent, with significands at both ends, around the binary point and scattered between.
TEST(PeriodConversion, EveryExponentAgreesWithTheLiteralTruncation) {
  const auto& companion = support::export_named("MYMAVAR_CALC_PREV");
  std::vector<uint32_t> significands = {0, 1, 2, 0x3fffff, 0x400000, 0x400001, 0x7ffffe, 0x7fffff};
  for (uint32_t k = 1; k < 64; ++k) significands.push_back((k * 0x9e3779b9u) & 0x7fffffu);
  for (uint32_t sign = 0; sign < 2; ++sign)
    for (uint32_t exponent = 0; exponent < 256; ++exponent)
      for (uint32_t significand : significands) {
        const float value = from_bits(sign << 31 | exponent << 23 | significand);
        Record r = series_record({1}, 0, {value});
        ASSERT_EQ(support::call(companion.library, r), support::call(companion.reference, r))
            << std::hexfloat << value;
      }
}

// No bars, and `bars` and `result` null: nothing is read or written (a touch of either would fault).
TEST(EveryExport, NoBars) {
  for (const support::Export& e : support::exports()) {
    for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()}) {
      SCOPED_TRACE(std::string(e.name) + " with barCount " + std::to_string(count));
      Record r = e.arguments == support::Arguments::number ? close_record({}, 3) : series_record({}, 0, {3, 1});
      r.barCount = count;
      if (e.arguments == support::Arguments::series_number) r.absent(3);
      const int returned = support::call(e.library, r);
      EXPECT_EQ(returned, support::call(e.reference, r));
      if (e.kind == support::Kind::line) {
        EXPECT_NE(returned, -1);
      }
    }
  }
}

// X constant at 6, N = 3, seed 7: the distance from 6 doubles and changes sign at every step until an
// output overflows; from then on the outputs alternate between the two infinities.
TEST(A7, DivergesToAlternatingInfinities) {
  for (reference::Function f : {support::export_named("A7").library, support::export_named("A7").reference}) {
    const support::Outcome o = support::run(f, seeded(series_record(repeated(200, 6), 0, {3}), 1, 7));
    ASSERT_EQ(o.returned, 2);
    EXPECT_EQ(std::vector<float>(o.result.begin() + 2, o.result.begin() + 7), (std::vector<float>{4, 10, -2, 22, -26}));
    int first_infinite = 2;
    while (std::isfinite(o.result[first_infinite])) ++first_infinite;
    ASSERT_LT(first_infinite, 190);
    for (int i = first_infinite; i < 200; ++i) EXPECT_EQ(o.result[i], (i - first_infinite) % 2 == 0 ? o.result[first_infinite] : -o.result[first_infinite]) << i;
  }
}

// priceA, priceB and priceC enter with the same weight: exchanging them moves an output by rounding only.
TEST(TT, ExchangedPricesAgreeToRounding) {
  std::vector<tagBARDATA> bars(40);
  for (int i = 0; i < 40; ++i) bars[i] = {i, 100.0f + i * 0.37f, 103.0f - i * 0.11f, 97.5f + i * 0.05f, 101.25f, 0, 0, 0};
  Record r = with_bars(series_record(counting(40, 90), 0, {20}), bars);
  const support::Outcome original = support::run(support::export_named("TT").library, r);
  for (auto& bar : r.bars) std::swap(bar.priceA, bar.priceC), std::swap(bar.priceA, bar.priceB);
  const support::Outcome exchanged = support::run(support::export_named("TT").library, r);
  for (int i = 19; i < 40; ++i) EXPECT_NEAR(exchanged.result[i], original.result[i], std::abs(original.result[i]) * 0x1p-22) << i;
}

}  // namespace
