// The smoothers' kernels of every path against the plain ones.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

// A smoother's step (w * x) / d + (c * previous) / d in double: the exponential (w = 2, d = N + 1,
// c = N - 1) and the weight M of N (w = M, d = N, c = N - M).
struct Step {
  int32_t n, m;  // the period, and the weight for the M of N
  double w, d, c;
  double operator()(float x, float previous) const {
    return (w * static_cast<double>(x)) / d + (c * static_cast<double>(previous)) / d;
  }
};

Step exponential_step(int32_t n) { return {n, 0, 2.0, n + 1.0, n - 1.0}; }
Step m_of_n_step(int32_t n, int32_t m) { return {n, m, static_cast<double>(m), static_cast<double>(n), static_cast<double>(n - m)}; }

// Divisors whose reciprocal has a long binary period: a quotient by 3, say, repeats 01 in its low bits
// and so never lies next to a midpoint of floats, whatever the order of the operations.
const Step kMidpointSteps[] = {exponential_step(10), exponential_step(12), exponential_step(20), exponential_step(250),
                               m_of_n_step(19, 4), m_of_n_step(13, 5), m_of_n_step(25, 7), m_of_n_step(100, 37)};

// A series and seed on which every other step of the smoother, from the first (phase 0) or the second
// (phase 1), lands in the literal order exactly halfway between two floats. A large output (about 2^24)
// is followed by an element that nearly cancels it, chosen among the floats next to -c * previous / w
// so that the two quotients, each rounded in double, add up to a small midpoint: the narrowing is a tie,
// settled to even, while a quotient formed in any other order is off by a unit in the last place of the
// large terms and the narrowing takes a side. The large outputs come from random elements.
std::pair<std::vector<float>, float> midpoint_chain(const Step& step, size_t count, int phase, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> large(0x1p24, 0x1p25);
  struct Pair {
    float big_x, big, small_x;
  };
  // A large output (from `previous`, or the seed itself when `is_seed`) and the element after it.
  const auto find_pair = [&](float previous, bool is_seed) {
    for (int attempt = 0; attempt < 20000; ++attempt) {
      const double target = large(rng);
      const float big_x = static_cast<float>(step.d * target / step.w);
      const float big = is_seed ? static_cast<float>(target) : static_cast<float>(step(big_x, previous));
      float below = static_cast<float>(-step.c * big / step.w), above = std::nextafter(below, INFINITY);
      for (int k = 0; k < 20; ++k, below = std::nextafter(below, -INFINITY), above = std::nextafter(above, INFINITY))
        for (float small_x : {below, above})
          if (is_float_midpoint(step(small_x, big))) return Pair{big_x, big, small_x};
    }
    ADD_FAILURE() << "no midpoint found for n " << step.n;
    return Pair{0, 0, 0};
  };
  std::vector<float> x(count, 0.0f);
  float seed_value = 1.5f, previous = 0.0f;
  size_t i = static_cast<size_t>(step.n) - 1;
  if (i >= count) return {x, seed_value};
  if (phase == 0) {  // the seed is the large value (n >= 2)
    const Pair p = find_pair(0.0f, true);
    seed_value = p.big;
    x[i] = p.small_x;
    previous = static_cast<float>(step(x[i], seed_value));
    ++i;
  } else if (i > 0) {
    previous = seed_value;
  }
  for (; i + 1 < count; i += 2) {
    const Pair p = find_pair(previous, false);
    x[i] = p.big_x;
    x[i + 1] = p.small_x;
    previous = static_cast<float>(step(p.small_x, p.big));
  }
  return {x, seed_value};
}

TEST(SmootherMidpoints, AreMidpointsInTheLiteralOrder) {
  for (const Step& step : kMidpointSteps)
    for (int phase : {0, 1}) {
      const auto [x, seed] = midpoint_chain(step, step.n + 200, phase, 3);
      float previous = seed;
      int midpoints = 0;
      for (size_t i = step.n - 1; i < x.size(); ++i) {
        midpoints += is_float_midpoint(step(x[i], previous));
        previous = static_cast<float>(step(x[i], previous));
      }
      EXPECT_GE(midpoints, static_cast<int>(x.size() - step.n) / 2) << "n " << step.n << ", phase " << phase;
    }
}

// Every output range from n - 1 over the chains of midpoints, at both phases, so that midpoints meet
// every lane of the terms computed ahead and every position of the tail.
TEST_P(SmootherPaths, MidpointsAsThePlainSteps) {
  const auto exponential = BARLINES_PATH(smooth_exponential);
  const auto m_of_n = BARLINES_PATH(smooth_weight_m_of_n);
  for (const Step& step : kMidpointSteps)
    for (int phase : {0, 1}) {
      const auto [x, seed] = midpoint_chain(step, step.n + 300, phase, 17);
      for (int64_t len : output_lengths()) {
        const int64_t count = step.n - 1 + len;
        if (count > static_cast<int64_t>(x.size())) continue;
        auto expected = untouched(count), actual = untouched(count);
        if (step.n > 1) expected[step.n - 2] = actual[step.n - 2] = seed;
        if (step.m) {
          plain::smooth_weight_m_of_n(x.data(), count, step.n, step.m, expected.data());
          m_of_n(x.data(), count, step.n, step.m, actual.data());
        } else {
          plain::smooth_exponential(x.data(), count, step.n, expected.data());
          exponential(x.data(), count, step.n, actual.data());
        }
        ASSERT_TRUE(same_bits(expected, actual, true)) << "n " << step.n << ", m " << step.m << ", phase " << phase
                                                        << ", count " << count;
      }
    }
}

// A random walk with one special value entering at `at`: from there the literal chain is infinite or NaN.
std::vector<float> walk_with(uint32_t special, size_t at) {
  auto x = mixed_series(1600, 0.0, 0.1, 31);
  x[at] = from_bits(special);
  return x;
}

// The block-parallel chain against the literal one: warm-ups from none (every lane starts at its block
// from a guess, so every block must be settled) to longer than the blocks, output ranges of every length
// up to a few lanes' worth and so every remainder after the blocks, and each seed.
using Run = std::function<void(const float* x, int64_t count, int32_t n, float* r, int64_t warmup)>;

void expect_chain_bits(const Run& plain_kernel, const Run& blocks, const std::vector<float>& x, const std::vector<int32_t>& periods,
                       const char* what) {
  std::vector<int64_t> lengths;
  for (int64_t len = 0; len <= 100; ++len) lengths.push_back(len);
  for (int64_t len : {255, 700, 1500}) lengths.push_back(len);
  for (int32_t n : periods)
    for (int64_t warmup : {0, 1, 7, 40, 1000})
      for (float seed : kSeeds)
        for (int64_t len : lengths) {
          const int64_t count = n - 1 + len;
          if (count > static_cast<int64_t>(x.size())) continue;
          auto expected = untouched(count), actual = untouched(count);
          if (n > 1) expected[n - 2] = actual[n - 2] = seed;
          plain_kernel(x.data(), count, n, expected.data(), 0);
          blocks(x.data(), count, n, actual.data(), warmup);
          ASSERT_TRUE(same_bits(expected, actual, true))
              << what << ": n " << n << ", warmup " << warmup << ", count " << count << ", seed " << seed;
        }
}

// Finite series, and ones where an infinity or a NaN enters in the middle of a block, or two infinities
// of opposite signs meet.
std::vector<std::pair<const char*, std::vector<float>>> chain_series() {
  auto opposite = walk_with(0xff800000, 700);
  opposite[760] = from_bits(0x7f800000);
  return {{"walk", mixed_series(1600, 0.0, 0.2, 32)},
          {"cancelling", cancelling_series(1600, 33)},
          {"+inf at 537", walk_with(0x7f800000, 537)},
          {"-inf then +inf", opposite},
          {"quiet NaN at 811", walk_with(0x7fc00000, 811)},
          {"signalling NaN at 1203", walk_with(0x7f800001, 1203)},
          {"near zero, both signs", near_zero_series(1600, 36)}};
}

TEST_P(SmootherPaths, ExponentialBlocksMatchTheChain) {
  const ExponentialBlocks blocks = BARLINES_PATH(smooth_exponential_blocks);
  const auto plain_kernel = [](const float* x, int64_t count, int32_t n, float* r, int64_t) {
    plain::smooth_exponential(x, count, n, r);
  };
  // n = 1100: the chains close in so slowly that a short warm-up never meets the literal one.
  for (const auto& [name, x] : chain_series()) expect_chain_bits(plain_kernel, blocks, x, {1, 2, 20, 250, 1100}, name);
}

TEST_P(SmootherPaths, WeightMOfNBlocksMatchTheChain) {
  const WeightMOfNBlocks blocks = BARLINES_PATH(smooth_weight_m_of_n_blocks);
  const auto x = mixed_series(1600, 0.0, 0.2, 34);
  // Weights that close in fast, slowly, alternately from both sides, and never (m = 0 keeps the seed;
  // m = 2n flips the sign of the distance at every step; the wrapped n - m of a large negative m).
  for (int32_t m : {1, 3, 19, 39, 0, 40, -5, std::numeric_limits<int32_t>::min() + 7}) {
    const auto plain_kernel = [m](const float* x, int64_t count, int32_t n, float* r, int64_t) {
      plain::smooth_weight_m_of_n(x, count, n, m, r);
    };
    const auto run = [blocks, m](const float* x, int64_t count, int32_t n, float* r, int64_t warmup) {
      blocks(x, count, n, m, r, warmup);
    };
    const std::string what = "m " + std::to_string(m);
    expect_chain_bits(plain_kernel, run, x, {20}, what.c_str());
  }
}

// Near zero the chains meet at zeros of either sign: the settling must go on where the literal chain holds
// +0 and the lane -0, or the other way round. Lines long enough that the kernels choose the blocks
// themselves, and the blocks with warm-ups short enough that most of them meet at a zero.
TEST_P(SmootherPaths, SignedZerosWhereTheChainsMeet) {
  const auto x = near_zero_series(13000, 37);
  const int64_t count = static_cast<int64_t>(x.size());
  const auto weight_m_of_n = BARLINES_PATH(smooth_weight_m_of_n);
  const auto exponential = BARLINES_PATH(smooth_exponential);
  const WeightMOfNBlocks m_of_n_blocks = BARLINES_PATH(smooth_weight_m_of_n_blocks);
  const ExponentialBlocks exponential_blocks = BARLINES_PATH(smooth_exponential_blocks);
  const struct {
    int32_t n, m;  // m = 0: the exponential
  } kSmoothers[] = {{11, 4}, {20, 3}, {5, 2}, {2, 0}, {5, 0}, {20, 0}};
  for (const auto& smoother : kSmoothers)
    for (float seed : {0.0f, -0.0f, from_bits(0x80000001)})
      for (int64_t warmup : {-1, 0, 3, 40}) {  // -1: the kernel's own choice
        auto expected = untouched(count), actual = untouched(count);
        expected[smoother.n - 2] = actual[smoother.n - 2] = seed;
        if (smoother.m) {
          plain::smooth_weight_m_of_n(x.data(), count, smoother.n, smoother.m, expected.data());
          if (warmup < 0)
            weight_m_of_n(x.data(), count, smoother.n, smoother.m, actual.data());
          else
            m_of_n_blocks(x.data(), count, smoother.n, smoother.m, actual.data(), warmup);
        } else {
          plain::smooth_exponential(x.data(), count, smoother.n, expected.data());
          if (warmup < 0)
            exponential(x.data(), count, smoother.n, actual.data());
          else
            exponential_blocks(x.data(), count, smoother.n, actual.data(), warmup);
        }
        ASSERT_TRUE(same_bits(expected, actual, true)) << "n " << smoother.n << ", m " << smoother.m << ", seed "
                                                        << hex(seed) << ", warmup " << warmup;
      }
}

// Lines long enough that the kernels choose the blocks themselves, with their own warm-up.
TEST_P(SmootherPaths, LongLinesMatchPlain) {
  const auto exponential = BARLINES_PATH(smooth_exponential);
  const auto weight_m_of_n = BARLINES_PATH(smooth_weight_m_of_n);
  auto x = mixed_series(150000, 0.0, 0.1, 35);
  x[149000] = from_bits(0x7fc00000);
  for (int32_t n : {2, 20, 250}) {
    auto expected = untouched(x.size()), actual = untouched(x.size());
    expected[n] = actual[n] = 3.0f;
    plain::smooth_exponential(x.data(), x.size(), n + 2, expected.data());
    exponential(x.data(), x.size(), n + 2, actual.data());
    ASSERT_TRUE(same_bits(expected, actual, true)) << "exponential, n " << n + 2;
    plain::smooth_weight_m_of_n(x.data(), x.size(), n, 2, expected.data());
    weight_m_of_n(x.data(), x.size(), n, 2, actual.data());
    ASSERT_TRUE(same_bits(expected, actual, true)) << "weight 2 of n " << n;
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
