// Every export computes in the default floating-point environment whatever the caller's MXCSR holds, and
// gives the caller's back as it found it, status flags included (host/float_environment.h): exceptions
// unmasked must not trap on NaN, infinite or denormal data, and flush-to-zero, denormals-are-zero and the
// rounding modes must not change a bit.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "compare.h"
#include "export_list.h"
#include "random_records.h"
#include "record.h"

namespace {

using support::Arguments;
using support::Export;
using support::Record;

constexpr uint32_t kDefault = 0x1f80;  // every exception masked, round to nearest, no FTZ or DAZ
constexpr uint32_t kFlags = 0x3f;
constexpr uint32_t kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
constexpr uint32_t kRoundDown = 0x2000, kRoundUp = 0x4000, kRoundTowardZero = 0x6000;
constexpr uint32_t kInvalidMask = 0x0080, kDivideByZeroMask = 0x0200, kOverflowMask = 0x0400;
constexpr uint32_t kEveryMask = 0x1f80;

struct Environment {
  const char* name;
  uint32_t mxcsr;
};

const Environment kEnvironments[] = {
    {"invalid_unmasked", kDefault & ~kInvalidMask},
    {"divide_by_zero_unmasked", kDefault & ~kDivideByZeroMask},
    {"overflow_unmasked", kDefault & ~kOverflowMask},
    {"every_exception_unmasked", kDefault & ~kEveryMask},
    {"flush_to_zero_denormals_are_zero", kDefault | kFlushToZero | kDenormalsAreZero},
    {"round_down", kDefault | kRoundDown},
    {"round_up", kDefault | kRoundUp},
    {"round_toward_zero", kDefault | kRoundTowardZero},
    // The caller's flags stay set, and no others appear, whatever the call raises.
    {"default_every_flag_set", kDefault | kFlags},
    {"all_at_once_flags_set", (kDefault & ~kEveryMask) | kFlushToZero | kDenormalsAreZero | kRoundUp | kFlags},
};

// A record of `e`'s layout whose bars, series and seed are `values`: each bar takes its fields from
// consecutive values, its stamp the bits of one (large integers, which round to a float).
Record record_of(const Export& e, const std::vector<float>& values, float period) {
  std::vector<tagBARDATA> bars(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const auto at = [&](size_t k) { return values[(i + k) % values.size()]; };
    bars[i] = {static_cast<int32_t>(support::bits(at(5))), at(1), at(2), at(3), at(0), at(4), at(5), 0};
  }
  Record r = support::bars_record(std::move(bars));
  if (e.arguments == Arguments::number) r.number(1, period);
  if (barlines::takes_series(e.arguments)) r.series(values, 1).number(2, period);
  if (e.arguments == Arguments::series_number_number) r.number(3, period - 1.0f);
  r.result = values;  // the seed of a smoother too
  return r;
}

// Data where the environment shows: special values (NaNs quiet and signalling, infinities, denormals,
// the largest floats), denormals alone, sums that overflow, and long price walks whose last bits
// depend on the rounding, long enough for the widest kernel paths; then random records of every shape.
std::vector<Record> hostile_records(const Export& e) {
  support::RandomRecords random(1987);
  const float max = std::numeric_limits<float>::max(), denormal = std::numeric_limits<float>::denorm_min();
  std::vector<std::vector<float>> data = {
      {},
      {denormal, 3 * denormal, -7 * denormal, 0x1p-127f, -0x1p-130f, -0.0f, 0x1p-149f, 0x1.fffffcp-127f},
      {max, max, -max, 3e38f, 3e38f, 3e38f, -3e38f, max, 1.0f, max},
      random.series(3000, 0),
      random.series(3000),
  };
  for (int k = 0; k < 40; ++k) data[0].push_back(random.special());
  std::vector<Record> records;
  for (const std::vector<float>& values : data)
    for (float period : {1.0f, 2.0f, 3.0f, 5.0f, 20.0f, support::from_bits(0x7f800001), denormal})
      records.push_back(record_of(e, values, period));
  for (int k = 0; k < 40; ++k) records.push_back(random.record(e));
  return records;
}

// Calls `f` with MXCSR set to `mxcsr` and returns MXCSR as the call left it; the test's own environment
// is back before anything else of the test runs.
[[gnu::noinline]] uint32_t call_with_mxcsr(reference::Function f, tagCALCINFO* info, uint32_t mxcsr,
                                           int& returned) {
  _mm_setcsr(mxcsr);
  returned = f(info);
  const uint32_t after = _mm_getcsr();
  _mm_setcsr(kDefault);
  return after;
}

class FloatEnvironment : public ::testing::TestWithParam<std::tuple<Export, Environment>> {};

TEST_P(FloatEnvironment, DefaultBitsAndCallerEnvironmentKept) {
  const auto& [e, environment] = GetParam();
  ASSERT_EQ(_mm_getcsr() & ~kFlags, kDefault) << "the test starts from the default environment";
  int index = 0;
  for (Record& r : hostile_records(e)) {
    SCOPED_TRACE("record " + std::to_string(index++) + " of " + std::to_string(r.barCount) + " bars");
    const std::vector<float> before = r.result;
    const support::Outcome expected = support::run(e.library, r);
    tagCALCINFO info = r.info();
    int returned;
    const uint32_t after = call_with_mxcsr(e.library, &info, environment.mxcsr, returned);
    EXPECT_EQ(after, environment.mxcsr) << "the caller's MXCSR, flags included, must come back as it was";
    EXPECT_EQ(returned, expected.returned);
    EXPECT_TRUE(support::same_line(before, expected.result, r.result, true));
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, FloatEnvironment,
                         ::testing::Combine(::testing::ValuesIn(support::exports().begin(), support::exports().end()),
                                            ::testing::ValuesIn(kEnvironments)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
