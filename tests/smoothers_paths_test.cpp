#include <limits>

#include "kernel_paths.h"
#include "smoothers.h"

using namespace barlines;
using namespace barlines::testing_paths;

namespace {

const int32_t kPeriods[] = {1, 2, 3, 5, 20, 250, 513};
const float kSeeds[] = {1.5f, -0.0f, std::numeric_limits<float>::infinity(), from_bits(0x7f800001)};

using Smoother = decltype(&plain::smooth_exponential);

// Every output range from n - 1, over the vector remainders and the 512-element blocks, each seed.
void expect_plain_bits(Smoother plain_kernel, Smoother fast, const std::vector<float>& x) {
  for (int32_t n : kPeriods)
    for (float seed : kSeeds)
      for (int64_t len : output_lengths()) {
        const int64_t count = n - 1 + len;
        if (count > static_cast<int64_t>(x.size())) continue;
        auto expected = untouched(count), actual = untouched(count);
        if (n > 1) expected[n - 2] = actual[n - 2] = seed;
        plain_kernel(x.data(), count, n, expected.data());
        fast(x.data(), count, n, actual.data());
        ASSERT_TRUE(same_bits(expected, actual, true)) << "n " << n << ", count " << count << ", seed " << seed;
      }
}

// Finite series (a NaN or an infinity stays in a smoother's outputs for ever), one with them, and one
// of large and small values.
std::vector<std::vector<float>> series() {
  return {mixed_series(1800, 0.0, 0.2, 21), mixed_series(1800, 0.002, 0.2, 22), cancelling_series(1800, 25)};
}

class SmootherPaths : public FastPath {};

TEST_P(SmootherPaths, IntegerWeightMatchesPlain) {
  for (const auto& x : series())
    expect_plain_bits(plain::smooth_integer_weight, BARLINES_PATH(smooth_integer_weight), x);
}

TEST_P(SmootherPaths, ExponentialMatchesPlain) {
  for (const auto& x : series()) expect_plain_bits(plain::smooth_exponential, BARLINES_PATH(smooth_exponential), x);
}

TEST_P(SmootherPaths, WeightMOfNMatchesPlain) {
  const auto fast = BARLINES_PATH(smooth_weight_m_of_n);
  const auto x = mixed_series(1800, 0.001, 0.2, 23);
  for (int32_t n : kPeriods)
    for (int32_t m : {0, 1, 2, -3, n, n + 5, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
      for (int64_t len : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 511, 512, 513, 1100}) {
        const int64_t count = n - 1 + len;
        auto expected = untouched(count), actual = untouched(count);
        if (n > 1) expected[n - 2] = actual[n - 2] = 0.25f;
        plain::smooth_weight_m_of_n(x.data(), count, n, m, expected.data());
        fast(x.data(), count, n, m, actual.data());
        ASSERT_TRUE(same_bits(expected, actual, true)) << "n " << n << ", m " << m << ", count " << count;
      }
}

BARLINES_INSTANTIATE_PATHS(SmootherPaths);

TEST(SmootherEntries, MatchPlain) {
  const auto x = mixed_series(2000, 0.0, 0.2, 24);
  auto expected = untouched(2000), actual = untouched(2000);
  plain::smooth_exponential(x.data(), 2000, 20, expected.data());
  smooth_exponential(x.data(), 2000, 20, actual.data());
  EXPECT_TRUE(same_bits(expected, actual, true));
  plain::smooth_integer_weight(x.data(), 2000, 1, expected.data());
  smooth_integer_weight(x.data(), 2000, 1, actual.data());
  EXPECT_TRUE(same_bits(expected, actual, true));
  plain::smooth_weight_m_of_n(x.data(), 2000, 7, 2, expected.data());
  smooth_weight_m_of_n(x.data(), 2000, 7, 2, actual.data());
  EXPECT_TRUE(same_bits(expected, actual, true));
}

}  // namespace
