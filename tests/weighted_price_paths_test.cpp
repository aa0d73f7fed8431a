#include "kernel_paths.h"
#include "weighted_price.h"

using namespace barlines;
using namespace barlines::testing_paths;

namespace {

class WeightedPricePaths : public FastPath {};

TEST_P(WeightedPricePaths, MatchesPlain) {
  const auto fast = BARLINES_PATH(weighted_price_line);
  const std::pair<std::vector<tagBARDATA>, std::vector<float>> inputs[] = {
      {mixed_bars(1300, 0.0, 11), mixed_series(1300, 0.0, 0.2, 12)},
      {mixed_bars(1300, 0.03, 13), mixed_series(1300, 0.03, 0.2, 14)},
      {cancelling_bars(1300, 15), mixed_series(1300, 0.0, 0.2, 16)},
      {mixed_bars(1300, 0.0, 19), cancelling_series(1300, 20)}};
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
