// The window-average kernels of every path against the plain ones.
#include <xmmintrin.h>

#include <cmath>
#include <random>
#include <vector>

#include "bar_fields.h"
#include "kernel_paths.h"
#include "moving_average.h"

using namespace barlines;
using namespace barlines::testing_paths;

namespace {

// Periods around every vector width times its chains and around the 256-step passes.
const int32_t kPeriods[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 20, 31, 33, 64, 65, 127, 129, 255, 256, 257, 300, 513, 600};

using Average = decltype(&plain::window_average);

// Every output range of the periods above, from several first indices, against the plain kernel.
void expect_plain_bits(Average fast, const float* src, ptrdiff_t stride, int64_t size) {
  for (int32_t n : kPeriods)
    for (int64_t offset : {0, 3})
      for (int64_t len : output_lengths()) {
        const int64_t first = n - 1 + offset, count = first + len;
        if (count > size) continue;
        auto expected = untouched(count), actual = untouched(count);
        plain::window_average(src, stride, first, count, n, expected.data());
        fast(src, stride, first, count, n, actual.data());
        ASSERT_TRUE(same_bits(expected, actual, true)) << "n " << n << ", first " << first << ", count " << count;
      }
}

class WindowAveragePaths : public FastPath {};

TEST_P(WindowAveragePaths, SeriesWithSpecialValuesAndTies) {
  const auto x = mixed_series(2400, 0.01, 0.3, 7);
  expect_plain_bits(BARLINES_PATH(window_average), x.data(), 1, static_cast<int64_t>(x.size()));
}

// Windows that each hold one value, the rest zeros, so that each output is that value over n; the values
// are n times a point halfway between two floats, rounded to a float, so that the quotients fall as close
// to those points as a float sum allows: where a multiplication by 1 / n in place of the division would
// round to the other float first. Magnitudes from the largest floats down to quotients among the
// subnormals, both signs, and exact ties between subnormals.
std::vector<float> near_halfway_windows(int32_t n, size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<float> x(count, 0.0f);
  for (size_t p = 0; p < count; p += static_cast<size_t>(n)) {
    const int exponent = -150 + static_cast<int>(rng() % 270);
    double halfway = std::ldexp(static_cast<double>((1u << 24) + (rng() % (1u << 24)) * 2 + 1), exponent - 24);
    // A quarter of them halfway between two subnormals, where n times the point is a float: exact ties;
    // a quarter floats whose n-fold is a float: quotients that are floats, where a directed rounding of
    // the product would go the other way.
    const uint32_t kind = rng() % 4, few_bits = static_cast<uint32_t>(2 * (rng() % ((1u << 23) / n)) + 1);
    if (kind == 0) halfway = std::ldexp(static_cast<double>(few_bits), -150);
    if (kind == 1) halfway = std::ldexp(static_cast<double>(few_bits), exponent - 24);
    const double value = halfway * n * (rng() % 2 ? 1 : -1);
    x[p] = std::fabs(value) < 3.4e38 ? static_cast<float>(value) : 0.0f;
  }
  return x;
}

// In every rounding mode of the floating-point environment, each applying to both kernels.
TEST_P(WindowAveragePaths, QuotientsNearHalfwayBetweenFloats) {
  const auto fast = BARLINES_PATH(window_average);
  const unsigned saved = _mm_getcsr();
  for (unsigned mode : {_MM_ROUND_NEAREST, _MM_ROUND_TOWARD_ZERO, _MM_ROUND_DOWN, _MM_ROUND_UP})
    for (int32_t n : {3, 5, 7, 9, 11, 20, 25, 33, 63, 100, 255, 641, 1000, 4095, 4097})
      for (uint32_t seed : {1u, 2u}) {
        const auto x = near_halfway_windows(n, 8192, seed);
        const int64_t count = static_cast<int64_t>(x.size());
        auto expected = untouched(count), actual = untouched(count);
        _mm_setcsr((saved & ~_MM_ROUND_MASK) | mode);
        plain::window_average(x.data(), 1, n - 1, count, n, expected.data());
        fast(x.data(), 1, n - 1, count, n, actual.data());
        _mm_setcsr(saved);
        ASSERT_TRUE(same_bits(expected, actual, false)) << "mode " << mode << ", n " << n << ", seed " << seed;
      }
}

TEST_P(WindowAveragePaths, SeriesWhoseSumsDependOnTheirOrder) {
  const auto x = cancelling_series(2400, 6);
  expect_plain_bits(BARLINES_PATH(window_average), x.data(), 1, static_cast<int64_t>(x.size()));
}

TEST_P(WindowAveragePaths, ShortWindowsOfMostlySpecialValues) {
  const auto x = mixed_series(400, 0.4, 0.2, 8);
  const Average fast = BARLINES_PATH(window_average);
  for (int32_t n = 1; n <= 6; ++n)
    for (int64_t count = n - 1; count <= 400; count += 13) {
      auto expected = untouched(count), actual = untouched(count);
      plain::window_average(x.data(), 1, n - 1, count, n, expected.data());
      fast(x.data(), 1, n - 1, count, n, actual.data());
      ASSERT_TRUE(same_bits(expected, actual, true)) << "n " << n << ", count " << count;
    }
}

TEST_P(WindowAveragePaths, ClosesOfBars) {
  const auto bars = mixed_bars(2400, 0.01, 9);
  expect_plain_bits(BARLINES_PATH(window_average), close_series(bars.data()), sizeof(tagBARDATA) / sizeof(float),
                    static_cast<int64_t>(bars.size()));
}

// Subnormal elements, one in every n, the others zero, so that every window sums to one of them in any
// order: s * 2^-149 with s = n * (2j + 1) / 2, whose quotient by an even n, (2j + 1) * 2^-150, is exact
// in double and exactly halfway between two subnormal floats. The narrowing settles the tie to even; a
// multiplication by the reciprocal of n is a unit in the last place off for most j and takes a side.
std::vector<float> midpoint_series(int32_t n, size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<float> x(count, 0.0f);
  for (size_t i = rng() % n; i < count; i += n) {
    const double s = n * (2.0 * (rng() % (0x800000u / n)) + 1) / 2;  // below 2^23: a subnormal float
    x[i] = static_cast<float>((rng() % 2 ? s : -s) * 0x1p-149);
  }
  return x;
}

TEST_P(WindowAveragePaths, MidpointsOfSubnormals) {
  const Average fast = BARLINES_PATH(window_average);
  for (int32_t n : {2, 6, 10, 14, 20, 210, 300, 514}) {
    const auto x = midpoint_series(n, n + 1200, static_cast<uint32_t>(n));
    for (int64_t offset : {0, 1, 3})
      for (int64_t len : output_lengths()) {
        const int64_t first = n - 1 + offset, count = first + len;
        if (count > static_cast<int64_t>(x.size())) continue;
        auto expected = untouched(count), actual = untouched(count);
        plain::window_average(x.data(), 1, first, count, n, expected.data());
        fast(x.data(), 1, first, count, n, actual.data());
        ASSERT_TRUE(same_bits(expected, actual, true)) << "n " << n << ", first " << first << ", count " << count;
      }
  }
}

BARLINES_INSTANTIATE_PATHS(WindowAveragePaths);

TEST(WindowAverageEntry, MatchesPlain) {
  const auto x = mixed_series(3000, 0.01, 0.3, 10);
  for (int32_t n : {1, 20, 250}) {
    auto expected = untouched(x.size()), actual = untouched(x.size());
    plain::window_average(x.data(), 1, n + 4, 3000, n, expected.data());
    window_average(x.data(), 1, n + 4, 3000, n, actual.data());
    EXPECT_TRUE(same_bits(expected, actual, true)) << "n " << n;
  }
}

}  // namespace
