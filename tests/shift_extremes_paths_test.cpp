// The shift, highest and lowest kernels of every path against the plain ones.
#include <limits>

#include "kernel_paths.h"
#include "shift_extremes.h"

using namespace barlines;
using namespace barlines::testing_paths;

namespace {

// Periods around the rescan limits (8 vectors of 4 and 8 lanes, 2 of 16) and the running case n = 0.
const int32_t kPeriods[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 130, 200, 257};

using Extreme = decltype(&plain::window_highest);

// Lengths that meet the vector remainders and, for period n, the boundaries of the blocks of n.
std::vector<int64_t> lengths_for(int32_t n) {
  auto lengths = output_lengths();
  // For n = 5 this adds 4, 5, 6, 9, 10, 11 and 22. For n = 0 the negative lengths are dropped;
  // duplicates only repeat a case.
  for (int64_t len : {n - 1, n, n + 1, 2 * n - 1, 2 * n, 2 * n + 1, 3 * n + 7})
    if (len >= 0) lengths.push_back(len);
  return lengths;
}

// Runs both kernels into separate buffers that start out alike and compares them whole, so a write
// before `a` shows up as well as a wrong value. A failed ASSERT_TRUE leaves only this helper, and
// the calling test goes on to its next series.
void expect_plain_bits(Extreme plain_kernel, Extreme fast, const std::vector<float>& x, const char* series) {
  const int64_t size = static_cast<int64_t>(x.size());
  for (int32_t n : kPeriods)
    for (int64_t a : {0, 1, 5, 13})
      for (int64_t len : lengths_for(n)) {
        // `count` is the end of the output range, not its length: a = 5 and len = 8 write bars 5
        // to 12.
        const int64_t count = a + len;
        if (count > size) continue;
        auto expected = untouched(count), actual = untouched(count);
        plain_kernel(x.data(), a, count, n, expected.data());
        fast(x.data(), a, count, n, actual.data());
        ASSERT_TRUE(same_bits(expected, actual, false)) << series << ": n " << n << ", a " << a << ", count " << count;
      }
}

// Series where the tie order, the NaN rules and the direction of the trend matter.
std::vector<std::pair<const char*, std::vector<float>>> series() {
  std::vector<float> falling(1300), rising(1300);
  for (size_t i = 0; i < falling.size(); ++i) {
    // In a falling series the highest of a window is its oldest element, so it drops out at every
    // step once the window is full; the rising series does the same to the lowest. Element 0 is -0
    // here and +0 in the rising series.
    falling[i] = -static_cast<float>(i);
    rising[i] = static_cast<float>(i);
  }
  // Special values are given as bit patterns because the two zeros compare equal and NaNs compare
  // unequal even to themselves; only the bits tell which element a kernel picked.
  const uint32_t minus_one = 0xbf800000, minus_zero = 0x80000000, plus_zero = 0, one = 0x3f800000;
  const uint32_t infinity = 0x7f800000, minus_infinity = 0xff800000;
  const uint32_t quiet = 0x7fc00000, signalling = 0x7f800001, negative_quiet = 0xffc00003;
  // With -1 as the only other value the zeros are the highest, and with 1 they are the lowest, so
  // many windows hold a tie between +0 and -0 that the scan order must settle. The NaN variants
  // repeat most values, which keeps NaNs rarer than zeros.
  return {{"signed zeros, infinities and NaNs", tied_series(1300,
                                                            {minus_one, minus_zero, plus_zero, one, minus_infinity,
                                                             infinity, quiet, signalling, negative_quiet},
                                                            1)},
          {"signed zeros as highest", tied_series(1300, {minus_one, minus_zero, plus_zero}, 2)},
          {"signed zeros as lowest", tied_series(1300, {one, minus_zero, plus_zero}, 3)},
          {"signed zeros as highest, some NaNs",
           tied_series(1300, {minus_one, minus_zero, plus_zero, minus_one, minus_zero, plus_zero, quiet}, 4)},
          {"signed zeros as lowest, some NaNs",
           tied_series(1300, {one, minus_zero, plus_zero, one, minus_zero, plus_zero, signalling}, 5)},
          {"random walk with special values", mixed_series(1300, 0.05, 0.3, 6)},
          {"near zero, both signs", near_zero_series(1300, 10)},
          {"falling", falling},
          {"rising", rising}};
}

class ExtremePaths : public FastPath {};

TEST_P(ExtremePaths, HighestMatchesPlain) {
  for (const auto& [name, x] : series())
    expect_plain_bits(plain::window_highest, BARLINES_PATH(window_highest), x, name);
}

TEST_P(ExtremePaths, LowestMatchesPlain) {
  for (const auto& [name, x] : series()) expect_plain_bits(plain::window_lowest, BARLINES_PATH(window_lowest), x, name);
}

// A shift must move NaNs and signed zeros unchanged, hence a series with special values and a
// comparison of bits.
TEST_P(ExtremePaths, ShiftMovesEveryBitPattern) {
  const auto fast = BARLINES_PATH(shift);
  const auto x = mixed_series(1300, 0.3, 0.1, 9);
  for (int32_t n : {1, 2, 5, 17, 250})
    for (int64_t len : output_lengths()) {
      // Starting at n + 3 makes the first element read x[3] for every n, so the source never
      // begins at the start of the array.
      const int64_t first = n + 3, count = first + len;
      if (count > 1300) continue;
      auto expected = untouched(count), actual = untouched(count);
      plain::shift(x.data(), first, count, n, expected.data());
      fast(x.data(), first, count, n, actual.data());
      ASSERT_TRUE(same_bits(expected, actual, false)) << "n " << n << ", count " << count;
    }
}

BARLINES_INSTANTIATE_PATHS(ExtremePaths);

// Calls the unqualified entry points instead of one path's kernels, once each for the running
// case, a short period and a long one.
TEST(ExtremeEntries, MatchPlain) {
  const auto x = tied_series(3000, {0xbf800000, 0x80000000, 0, 0x3f800000, 0x7fc00000}, 7);
  for (int32_t n : {0, 5, 250}) {
    auto expected = untouched(x.size()), actual = untouched(x.size());
    plain::window_highest(x.data(), 3, 3000, n, expected.data());
    window_highest(x.data(), 3, 3000, n, actual.data());
    EXPECT_TRUE(same_bits(expected, actual, false)) << "highest, n " << n;
    plain::window_lowest(x.data(), 3, 3000, n, expected.data());
    window_lowest(x.data(), 3, 3000, n, actual.data());
    EXPECT_TRUE(same_bits(expected, actual, false)) << "lowest, n " << n;
  }
}

// The output starts at n + 2, so periods 1 and 7 both read from x[2] on. For 99 and 100 the start,
// 101 or 102, lies past the count of 100: the range is empty and the buffer must stay as it was.
TEST(ShiftEntry, MovesEveryBitPattern) {
  const auto x = tied_series(100, {0x80000000, 0, 0x7f800001, 0xffc00003, 0x7fc12345}, 8);
  for (int32_t n : {1, 7, 99, 100}) {
    auto expected = untouched(100), actual = untouched(100);
    plain::shift(x.data(), n + 2, 100, n, expected.data());
    shift(x.data(), n + 2, 100, n, actual.data());
    EXPECT_TRUE(same_bits(expected, actual, false)) << "n " << n;
  }
}

}  // namespace
