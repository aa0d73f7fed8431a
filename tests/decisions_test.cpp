// The choices documented in calcinfo.h, held for the library and the reference alike.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "compare.h"
#include "export_list.h"
#include "record.h"

namespace {

using support::kCanary;
using support::Record;
using support::series_record;

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

template <class Check>
void for_library_and_reference(std::string_view name, Check check) {
  const support::Export& e = support::export_named(name);
  for (auto [who, f] : {std::pair{"library", e.library}, std::pair{"reference", e.reference}}) {
    SCOPED_TRACE(std::string(who) + " " + std::string(name));
    check(f);
  }
}

// A first valid index beyond 2147483647 is returned as 2147483647, and nothing is written.
TEST(Decisions, FirstValidIndexBeyond32BitsIs2147483647) {
  const struct {
    const char* function;
    int32_t a;
    float n;
    int returned;
  } cases[] = {
      {"MYMAVAR", kMaxInt - 100, 100, kMaxInt - 1}, {"MYMAVAR", kMaxInt - 99, 100, kMaxInt},
      {"MYMAVAR", kMaxInt - 98, 100, kMaxInt},      {"MYMAVAR", 200, 2147483520.0f, kMaxInt},
      {"MYMAVAR", kMaxInt, -(0x1p31f + 256), kMaxInt},
      {"A11", kMaxInt - 101, 100, kMaxInt - 1},     {"A11", kMaxInt - 100, 100, kMaxInt},
      {"A11", kMaxInt, 2147483520.0f, kMaxInt},     {"TT", kMaxInt - 100, 100, kMaxInt},
      {"TT", kMaxInt, 2147483520.0f, kMaxInt},      {"A7", kMaxInt - 98, 100, kMaxInt},
      {"A9", kMaxInt - 98, 100, kMaxInt},           {"A9", kMaxInt, 2147483520.0f, kMaxInt},
      {"A10", kMaxInt - 98, 100, kMaxInt},
  };
  for (const auto& c : cases) {
    Record r = series_record(std::vector<float>(10, 1.0f), c.a, {c.n});
    if (std::string_view(c.function) == "A10") r.number(3, 1);
    for_library_and_reference(c.function, [&](reference::Function f) {
      const support::Outcome o = support::run(f, r);
      EXPECT_EQ(o.returned, c.returned) << "a " << c.a << ", N " << c.n;
      EXPECT_TRUE(support::same_line(r.result, r.result, o.result, true));
    });
  }
}

// With N = 1 the first step takes +0 for the previous output: R[0] = X[0] for A7 and A9 (-0 + +0 making
// +0), an infinity stays infinite, and A10 gives M * X[0].
TEST(Decisions, SmootherWithPeriodOneStartsFromPositiveZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* function;
    std::vector<float> x;
    float m;
    std::vector<float> expected;
  } cases[] = {
      {"A9", {-0.0f, 2}, 0, {0.0f, 2}},  {"A9", {inf, 2}, 0, {inf, NAN}}, {"A9", {3.5f}, 0, {3.5f}},
      {"A7", {-0.0f, 2}, 0, {0.0f, 2}},  {"A7", {-inf}, 0, {-inf}},       {"A7", {-7.25f}, 0, {-7.25f}},
      {"A10", {2, 4}, 3, {6, 0}},        {"A10", {5, 6}, 0, {0.0f, 0.0f}}, {"A10", {-0.0f}, 5, {-0.0f}},
  };
  for (const auto& c : cases) {
    Record r = series_record(c.x, 0, {1});
    if (std::string_view(c.function) == "A10") r.number(3, c.m);
    for_library_and_reference(c.function, [&](reference::Function f) {
      const support::Outcome o = support::run(f, r);
      EXPECT_EQ(o.returned, 0);
      EXPECT_TRUE(support::same_line(r.result, c.expected, o.result, false)) << "X[0] " << c.x[0] << ", M " << c.m;
    });
  }
}

// TT outputs below index 19 are quiet NaNs; from 19 on the line has its values.
TEST(Decisions, TwentyTermLineBeforeIndex19IsQuietNaN) {
  const struct {
    int32_t a;
    float n;
    int bars;
  } cases[] = {{0, 5, 25}, {3, 1, 10}, {18, 1, 20}};
  for (const auto& c : cases) {
    Record r = series_record(std::vector<float>(c.bars, 2.0f), c.a, {c.n});
    for (auto& bar : r.bars) bar.close = bar.priceA = bar.priceB = bar.priceC = 2.0f;
    const int first_written = c.a + static_cast<int>(c.n) - 1;
    for_library_and_reference("TT", [&](reference::Function f) {
      const support::Outcome o = support::run(f, r);
      EXPECT_EQ(o.returned, first_written + 1);
      for (int i = 0; i < c.bars; ++i) {
        const uint32_t bits = support::bits(o.result[i]);
        if (i < first_written)
          EXPECT_EQ(o.result[i], kCanary) << i;
        else if (i < 19)
          EXPECT_TRUE(std::isnan(o.result[i]) && (bits & 0x00400000u) != 0) << i << ": 0x" << std::hex << bits;
        else
          EXPECT_EQ(o.result[i], 2.0f) << i;
      }
    });
  }
}

// The companions subtract 1 in wrapping 32-bit arithmetic.
TEST(Decisions, CompanionsWrap) {
  const struct {
    float value;
    int returned;
  } cases[] = {{-0x1p31f, kMaxInt}, {0x1p31f, kMaxInt}, {0.0f, -1}, {2147483520.0f, 2147483519}};
  for (const auto& c : cases) {
    Record number = support::close_record({1, 2}, c.value);
    for_library_and_reference("MYMACLOSE_CALC_PREV", [&](reference::Function f) {
      EXPECT_EQ(support::run(f, number).returned, c.returned) << c.value;
    });
    Record series = series_record({1, 2}, 0, {c.value});
    for_library_and_reference("MYMAVAR_CALC_PREV", [&](reference::Function f) {
      EXPECT_EQ(support::run(f, series).returned, c.returned) << c.value;
    });
  }
}

}  // namespace
