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

// TT outputs below index 19 take the terms that exist over the sum of their weights. Constant prices and
// series give the constant from the first output written on; below, bar i's prices are 40 - i and
// X[k] = 0, so R[i] = 20 * (40 - i) / ((i + 1) * (40 - i) / 2) = 40 / (i + 1), which no other divisor
// gives (R[0] = 40: the bar's weighted price).
TEST(Decisions, TwentyTermLineBeforeIndex19WeighsTheTermsThatExist) {
  const struct {
    int32_t a;
    float n;
    int bars;
  } cases[] = {{0, 5, 25}, {3, 1, 10}, {18, 1, 20}, {0, 1, 22}};
  for (const auto& c : cases) {
    const int first_written = c.a + static_cast<int>(c.n) - 1;
    Record constant = series_record(std::vector<float>(c.bars, 2.0f), c.a, {c.n});
    for (auto& bar : constant.bars) bar.close = bar.priceA = bar.priceB = bar.priceC = 2.0f;
    Record falling = series_record(std::vector<float>(c.bars, 0.0f), c.a, {c.n});
    for (int i = 0; i < c.bars; ++i) {
      auto& bar = falling.bars[i];
      bar.close = bar.priceA = bar.priceB = bar.priceC = static_cast<float>(40 - i);
    }
    for_library_and_reference("TT", [&](reference::Function f) {
      const support::Outcome flat = support::run(f, constant);
      const support::Outcome weighted = support::run(f, falling);
      EXPECT_EQ(flat.returned, first_written + 1);
      for (int i = 0; i < c.bars; ++i) {
        if (i < first_written) {
          EXPECT_EQ(flat.result[i], kCanary) << i;
          continue;
        }
        EXPECT_EQ(flat.result[i], 2.0f) << i;
        const double weights = i < 19 ? (i + 1) * (40 - i) / 2.0 : 210.0;
        EXPECT_EQ(weighted.result[i], static_cast<float>(20.0 * (40 - i) / weights)) << i;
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
