// The edge cases of the definitions, each a small record with the whole expected line. Every row runs
// against the library and against the reference, so that the reference answers to the definitions too.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "compare.h"
#include "edge_case_rows.h"
#include "export_list.h"
#include "record.h"

namespace {

using support::close_record;
using support::counting;
using support::from_bits;
using support::Record;
using support::repeated;
using support::Row;
using support::seeded;
using support::series_record;
using support::with_bars;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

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

INSTANTIATE_TEST_SUITE_P(Definitions, EdgeCases, ::testing::ValuesIn(support::edge_case_rows()), [](const auto& info) { return info.param.name; });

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
