// The bar-field kernels of every path against the plain ones, every bit pattern moved.
#include <cstddef>

#include "bar_fields.h"
#include "kernel_paths.h"

using namespace barlines;
using namespace barlines::testing_paths;

namespace {

// The stamp is left out because it is converted to float rather than copied; the stamp test below
// covers it.
const size_t kFields[] = {offsetof(tagBARDATA, priceA), offsetof(tagBARDATA, priceB), offsetof(tagBARDATA, priceC),
                          offsetof(tagBARDATA, close),  offsetof(tagBARDATA, extraA), offsetof(tagBARDATA, extraB)};

class BarFieldPaths : public FastPath {};

// Every field, from bars at several starts (so at every alignment of the records), every NaN payload.
TEST_P(BarFieldPaths, CopiesMoveEveryBitPattern) {
  const auto fast = BARLINES_PATH(copy_bar_field);
  const auto bars = mixed_bars(1200, 0.3, 31);
  for (size_t offset : kFields)
    for (size_t start : {0, 1, 3})
      for (int64_t len : output_lengths()) {
        // Keeps both kernels inside the 1200 bars: from start 3, for instance, lengths above 1197
        // are skipped.
        if (start + len > bars.size()) continue;
        auto expected = untouched(len), actual = untouched(len);
        plain::copy_bar_field(bars.data() + start, len, offset, expected.data());
        fast(bars.data() + start, len, offset, actual.data());
        ASSERT_TRUE(same_bits(expected, actual, false))
            << "offset " << offset << ", start " << start << ", count " << len;
      }
}

// A float holds integers exactly only up to 2^24, so 16777217 becomes 16777216 in the default
// rounding mode; each path must round such stamps to the same bits.
TEST_P(BarFieldPaths, StampsRoundAsThePlainConversion) {
  const auto fast = BARLINES_PATH(convert_stamps);
  const auto bars = mixed_bars(1200, 0.0, 32);
  // No length is skipped here, so output_lengths() must not exceed the 1200 bars.
  for (int64_t len : output_lengths()) {
    auto expected = untouched(len), actual = untouched(len);
    plain::convert_stamps(bars.data(), len, expected.data());
    fast(bars.data(), len, actual.data());
    ASSERT_TRUE(same_bits(expected, actual, false)) << "count " << len;
  }
}

BARLINES_INSTANTIATE_PATHS(BarFieldPaths);

// The unqualified calls resolve through the using directive to the entries in barlines itself, not
// to a kernel of one chosen path, so this compares what ordinary callers get with the plain
// kernels.
TEST(BarFieldEntries, MatchPlain) {
  const auto bars = mixed_bars(1000, 0.3, 33);
  auto expected = untouched(1000), actual = untouched(1000);
  plain::copy_bar_field(bars.data(), 1000, offsetof(tagBARDATA, close), expected.data());
  copy_bar_field(bars.data(), 1000, offsetof(tagBARDATA, close), actual.data());
  EXPECT_TRUE(same_bits(expected, actual, false));
  plain::convert_stamps(bars.data(), 1000, expected.data());
  convert_stamps(bars.data(), 1000, actual.data());
  EXPECT_TRUE(same_bits(expected, actual, false));
}

TEST(InstructionSets, TheBestIsSupportedAndSse2IsTheBaseline) {
  EXPECT_TRUE(supports(best_instruction_set()));
  EXPECT_TRUE(supports(InstructionSet::plain));
#if BARLINES_X86
  EXPECT_TRUE(supports(InstructionSet::sse2));
  // With SSE2 present on every x86 processor accepted here, falling back to plain would mean the
  // selection had failed.
  EXPECT_NE(best_instruction_set(), InstructionSet::plain);
#endif
}

}  // namespace
