// What the tests of the fast kernel paths share: the paths to run, inputs full of the values that
// differ between orders of evaluation, and bit-for-bit comparisons against the plain kernels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bar_data.h"
#include "paths.h"

#if defined(BARLINES_EMULATED_PATHS)
#include "emulated_paths.h"
#endif

namespace barlines::testing_paths {

inline uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline float from_bits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Values where orders, rounding and NaN rules show: signed zeros, infinities, quiet and signalling NaNs
// with payloads and signs, subnormals, the largest floats, and values whose sums round to even.
inline const std::vector<uint32_t>& special_bits() {
  static const std::vector<uint32_t> values = {
      0x00000000, 0x80000000,              // +0, -0
      0x7f800000, 0xff800000,              // +inf, -inf
      0x7fc00000, 0xffc00000, 0x7fc12345,  // quiet NaNs
      0x7f800001, 0xffa00005, 0x7fbfffff,  // signalling NaNs
      0x00000001, 0x80000003, 0x007fffff,  // subnormals
      0x7f7fffff, 0xff7fffff,              // largest finite
      0x4b800000, 0x3f800000, 0xbf800000,  // 2^24, 1, -1
  };
  return values;
}

// A series of `count` floats: a random walk, with a special value at each element with probability
// `special`, and repeated values (ties) with probability `repeat`.
inline std::vector<float> mixed_series(size_t count, double special, double repeat, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<size_t> pick(0, special_bits().size() - 1);
  std::vector<float> x(count);
  float walk = 100.0f;
  for (size_t i = 0; i < count; ++i) {
    const double u = unit(rng);
    walk += static_cast<float>(unit(rng) - 0.5);
    if (u < special)
      x[i] = from_bits(special_bits()[pick(rng)]);
    else if (u < special + repeat && i > 0)
      x[i] = x[i - 1 - (rng() % (i < 4 ? i : 4))];
    else
      x[i] = walk;
  }
  return x;
}

// Values from a handful (bit patterns), so that most comparisons meet ties.
inline std::vector<float> tied_series(size_t count, const std::vector<uint32_t>& few, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<float> x(count);
  for (auto& v : x) v = from_bits(few[rng() % few.size()]);
  return x;
}

// Values whose sums depend on their order even in double precision: large ones of both signs that
// cancel, and small ones that vanish beside them unless added first.
inline std::vector<float> cancelling_series(size_t count, uint32_t seed) {
  static const float few[] = {0x1p60f, -0x1p60f, 0x1.8p61f, -0x1.8p61f, 1.0f, -1.0f, 3.0f, -3.0f, 0x1p-30f, 0.1f};
  std::mt19937 rng(seed);
  std::vector<float> x(count);
  for (auto& v : x) v = few[rng() % 10];
  return x;
}

// Values within three of the smallest subnormal of zero, of random signs, and zeros of both signs: chains
// of a smoother on them meet at zeros of either sign, and extremes tie at every step, so that a comparison
// by value (where +0 equals -0) in place of one by bits shows.
inline std::vector<float> near_zero_series(size_t count, uint32_t seed) {
  static const uint32_t few[] = {0x00000000, 0x80000000, 0x00000001, 0x80000001,
                                 0x00000002, 0x80000002, 0x00000003, 0x80000003};
  std::mt19937 rng(seed);
  std::vector<float> x(count);
  for (auto& v : x) v = from_bits(few[rng() % 8]);
  return x;
}

// Bars whose float fields come from `series` and whose stamps cover the whole int32 range.
template <class Series>
std::vector<tagBARDATA> bars_of(size_t count, uint32_t seed, Series series) {
  std::vector<tagBARDATA> bars(count);
  const auto a = series(seed), b = series(seed + 1), c = series(seed + 2), close = series(seed + 3),
             e = series(seed + 4), f = series(seed + 5);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < count; ++i) {
    bars[i] = {static_cast<int32_t>(rng()), a[i], b[i], c[i], close[i], e[i], f[i], static_cast<uint32_t>(rng())};
    if (i % 7 == 3) bars[i].stamp = (1 << 24) + static_cast<int32_t>(i % 5);  // rounding ties
  }
  return bars;
}

inline std::vector<tagBARDATA> mixed_bars(size_t count, double special, uint32_t seed) {
  return bars_of(count, seed, [=](uint32_t s) { return mixed_series(count, special, 0.1, s); });
}

inline std::vector<tagBARDATA> cancelling_bars(size_t count, uint32_t seed) {
  return bars_of(count, seed, [=](uint32_t s) { return cancelling_series(count, s); });
}

// Whether v lies exactly halfway between two neighbouring floats: its narrowing is a tie, which rounds to
// even, while a value one unit in the last place of a double away rounds to its side.
inline bool is_float_midpoint(double v) {
  const float near = static_cast<float>(v);
  if (static_cast<double>(near) == v || !std::isfinite(near)) return false;
  const float other = std::nextafter(near, v > near ? INFINITY : -INFINITY);
  return (static_cast<double>(near) + static_cast<double>(other)) / 2 == v;  // exact for two floats
}

inline std::string hex(float v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(bits(v)));
  return text;
}

// Outputs of a kernel are compared over the whole buffer, so that an element written outside the
// outputs shows too. Copying kernels must match bit for bit; computed ones may differ only in the
// payload of a NaN.
inline ::testing::AssertionResult same_bits(const std::vector<float>& expected, const std::vector<float>& actual,
                                            bool computed) {
  if (expected.size() != actual.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < expected.size(); ++i) {
    const bool both_nan = std::isnan(expected[i]) && std::isnan(actual[i]);
    if (bits(expected[i]) != bits(actual[i]) && !(computed && both_nan))
      return ::testing::AssertionFailure()
             << "element " << i << ": expected " << hex(expected[i]) << ", got " << hex(actual[i]);
  }
  return ::testing::AssertionSuccess();
}

// An output buffer that a kernel finds filled with a recognisable pattern.
inline std::vector<float> untouched(size_t count) { return std::vector<float>(count, from_bits(0x7fc0dead)); }

// A path the tests run: an instruction set's kernels as the library builds them, which need the
// processor to have the instruction set, or (on x86, for AVX2 and AVX-512) as the tests build them on the
// emulation of the intrinsics, which runs on any x86 processor.
struct Path {
  InstructionSet set;
  bool emulated;
};

// The kernels of a path, null where they cannot run here.
inline const Kernels* path_kernels(const Path& path) {
#if defined(BARLINES_EMULATED_PATHS)
  if (path.emulated) return emulated_kernels(path.set);
#endif
  return !path.emulated && supports(path.set) ? kernels_of(path.set) : nullptr;
}

// The fixture of the tests that every x86 instruction-set path runs, each skipped where it cannot run.
class FastPath : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    kernels_ = path_kernels(GetParam());
    if (kernels_) return;
    if (GetParam().emulated)
      GTEST_SKIP() << "this build emulates no intrinsics (x86 only)";
    else
      GTEST_SKIP() << "this processor lacks the instruction set (its emulated path runs in its place)";
  }
  // This test's path.
  const Kernels& kernels() const { return *kernels_; }

 private:
  const Kernels* kernels_ = nullptr;
};

inline const char* set_name(InstructionSet set) {
  switch (set) {
    case InstructionSet::sse2:
      return "sse2";
    case InstructionSet::avx2:
      return "avx2";
    case InstructionSet::avx512:
      return "avx512";
    default:
      return "plain";
  }
}

// The test's name says how the path runs: "avx2_native", "avx512_emulated".
inline std::string path_name(const ::testing::TestParamInfo<Path>& info) {
  return std::string(set_name(info.param.set)) + (info.param.emulated ? "_emulated" : "_native");
}

// Every instruction set's path as the library builds it, then the emulated ones.
inline std::vector<Path> all_paths() {
  return {{InstructionSet::sse2, false},
          {InstructionSet::avx2, false},
          {InstructionSet::avx512, false},
          {InstructionSet::avx2, true},
          {InstructionSet::avx512, true}};
}

inline void PrintTo(const Path& path, std::ostream* os) {
  *os << set_name(path.set) << (path.emulated ? " emulated" : " native");
}

// Lengths of output ranges that meet every remainder of every vector width times its chains (up to 16
// lanes times 8), and the boundaries of the 512-output blocks.
inline std::vector<int64_t> output_lengths() {
  std::vector<int64_t> lengths;
  for (int64_t len = 0; len <= 140; ++len) lengths.push_back(len);
  for (int64_t len : {255, 256, 257, 511, 512, 513, 1023, 1024, 1025, 1100}) lengths.push_back(len);
  return lengths;
}

}  // namespace barlines::testing_paths

// The kernel `function` of this test's path.
#define BARLINES_PATH(function) kernels().function

#define BARLINES_INSTANTIATE_PATHS(suite)                                                          \
  INSTANTIATE_TEST_SUITE_P(Paths, suite, ::testing::ValuesIn(::barlines::testing_paths::all_paths()), \
                           ::barlines::testing_paths::path_name)
