// The weighted-price kernels of every path against the plain one.
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "kernel_paths.h"
#include "weighted_price.h"

using namespace barlines;
using namespace barlines::testing_paths;

namespace {

// The line in the literal order, in double before the narrowing to float.
double literal_line(const tagBARDATA& bar, const float* x, int64_t i) {
  double sum = 3.0 * bar.close;
  sum += bar.priceC;
  sum += bar.priceA;
  sum += bar.priceB;
  sum = sum * 20.0 / 6.0;
  for (int k = 1; k <= 19; ++k) sum += static_cast<double>(20 - k) * x[i - k];
  return sum / 210;
}

// Prices whose weighted sum 3 * close + priceC + priceA + priceB, added in that order, is exactly p:
// close the nearest float to p / 3, priceC and priceA what is left, priceB 0.
bool prices_summing_to(double p, tagBARDATA& bar) {
  bar.close = static_cast<float>(p / 3);
  const double left = p - 3.0 * bar.close;
  bar.priceC = static_cast<float>(left);
  bar.priceA = static_cast<float>(left - bar.priceC);
  bar.priceB = 0;
  double sum = 3.0 * bar.close;
  sum += bar.priceC;
  sum += bar.priceA;
  return sum == p;
}

// Bars and a series whose every output from index 19 on is, in the literal order, exactly halfway
// between two floats: the older terms are integers, and each bar's 20 * prices / 6 is solved for so
// that the whole sum is exact and 210 times a midpoint m in [2.5, 4). The bar's share carries all 53
// bits of a double, so that folding 20 / 6, dividing first or multiplying by the reciprocal of 210
// moves the line off the midpoint, where its narrowing takes a side instead of the even one. (From a
// significand of 1.25 on, m times the double nearest 1 / 210 is one unit in the last place off m.)
std::pair<std::vector<tagBARDATA>, std::vector<float>> midpoint_line(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<float> x(count);
  for (float& v : x) v = -static_cast<float>(100000 + rng() % 20000);
  std::vector<tagBARDATA> bars(count, tagBARDATA{0, 1, 1, 1, 1, 0, 0, 0});
  for (size_t i = 19; i < count; ++i) {
    double older = 0;
    for (int k = 1; k <= 19; ++k) older += static_cast<double>(20 - k) * x[i - k];
    for (bool found = false; !found;) {
      const double m = 2.5 + static_cast<double>(2 * (rng() % (3u << 21)) + 1) * 0x1p-23;
      const double share = 210 * m - older;  // exact: both lie on a grid of 2^-22 below 2^25
      // The doubles p next to 0.3 * share, for one whose 20 * p / 6 is share.
      double below = share * 0.3, above = std::nextafter(below, INFINITY);
      for (int k = 0; k < 32 && !found; ++k, below = std::nextafter(below, -INFINITY), above = std::nextafter(above, INFINITY))
        for (double p : {below, above})
          if (!found) found = p * 20.0 / 6.0 == share && prices_summing_to(p, bars[i]);
    }
  }
  return {bars, x};
}

TEST(WeightedPriceMidpoints, AreMidpointsInTheLiteralOrder) {
  const auto [bars, x] = midpoint_line(300, 41);
  for (int64_t i = 19; i < 300; ++i) ASSERT_TRUE(is_float_midpoint(literal_line(bars[i], x.data(), i))) << i;
}

class WeightedPricePaths : public FastPath {};

TEST_P(WeightedPricePaths, MatchesPlain) {
  const auto fast = BARLINES_PATH(weighted_price_line);
  const std::pair<std::vector<tagBARDATA>, std::vector<float>> inputs[] = {
      {mixed_bars(1300, 0.0, 11), mixed_series(1300, 0.0, 0.2, 12)},
      {mixed_bars(1300, 0.03, 13), mixed_series(1300, 0.03, 0.2, 14)},
      {cancelling_bars(1300, 15), mixed_series(1300, 0.0, 0.2, 16)},
      {mixed_bars(1300, 0.0, 19), cancelling_series(1300, 20)},
      midpoint_line(1300, 21)};
  for (const auto& [bars, x] : inputs) {
    for (int64_t first : {0, 5, 18, 19, 20, 23})
      for (int64_t len : output_lengths()) {
        const int64_t count = first + len;
        if (count > 1300) continue;
        auto expected = untouched(count), actual = untouched(count);
        plain::weighted_price_line(bars.data(), x.data(), first, count, expected.data());
        fast(bars.data(), x.data(), first, count, actual.data());
        ASSERT_TRUE(same_bits(expected, actual, true)) << "first " << first << ", count " << count;
      }
  }
}

BARLINES_INSTANTIATE_PATHS(WeightedPricePaths);

TEST(WeightedPriceEntry, MatchesPlain) {
  const auto bars = mixed_bars(2000, 0.01, 17);
  const auto x = mixed_series(2000, 0.01, 0.2, 18);
  auto expected = untouched(2000), actual = untouched(2000);
  plain::weighted_price_line(bars.data(), x.data(), 4, 2000, expected.data());
  weighted_price_line(bars.data(), x.data(), 4, 2000, actual.data());
  EXPECT_TRUE(same_bits(expected, actual, true));
}

}  // namespace
