// The emulated AVX2 and AVX-512 operations that the paths use, lane for lane against the real SSE2
// instructions of the same operations on the same values: every bit, NaN payloads and signs included,
// so that the emulation keeps x86's rules (which operand's NaN an operation passes on, MAXPS returning
// its second operand on a NaN or between signed zeros, the quieting of a signalling NaN by a conversion).
#define SIMDE_ENABLE_NATIVE_ALIASES
#define BARLINES_EMULATED_INTRINSICS 1

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "simde_conversions.h"
#include "vector_avx2.h"
#include "vector_avx512.h"
#include "vector_sse2.h"

namespace barlines {
namespace {

const uint32_t kFloats[] = {
    0x00000000, 0x80000000, 0x7f800000, 0xff800000,  // signed zeros, infinities
    0x7fc00000, 0xffc00000, 0x7fc12345, 0xffd54321,  // quiet NaNs
    0x7f800001, 0xffa00005, 0x7fbfffff,              // signalling NaNs
    0x00000001, 0x80000003, 0x007fffff, 0x00800000,  // subnormals, the smallest normal
    0x7f7fffff, 0xff7fffff, 0x3f800000, 0xbf800000,  // largest finite, 1, -1
    0x3f800001, 0x4b800000, 0x3eaaaaab, 0xcb7fffff,
};

const uint64_t kDoubles[] = {
    0x0000000000000000, 0x8000000000000000, 0x7ff0000000000000, 0xfff0000000000000,
    0x7ff8000000000000, 0xfff8000000000123, 0x7ff0000000000001, 0xfff4000000000005,
    0x0000000000000001, 0x800fffffffffffff, 0x7fefffffffffffff, 0x3ff0000000000000,
    0x4008000000000000, 0xc01c000000000000, 0x3ff0000000000001, 0x47efffffe0000000,
    0x36a0000000000000, 0x3fd5555555555555, 0x4069000000000000,
};

template <class T, class Bits>
std::vector<T> values_of(const Bits& bits) {
  std::vector<T> v(std::size(bits));
  std::memcpy(v.data(), std::data(bits), v.size() * sizeof(T));
  return v;
}

// Every ordered pair of `values` as two arrays, padded to a multiple of 16 lanes.
template <class T>
void all_pairs(const std::vector<T>& values, std::vector<T>& a, std::vector<T>& b) {
  for (T x : values)
    for (T y : values) a.push_back(x), b.push_back(y);
  while (a.size() % 16) a.push_back(values[a.size() % values.size()]), b.push_back(values[0]);
}

template <class T>
::testing::AssertionResult same_bits(const std::vector<T>& expected, const std::vector<T>& actual,
                                     const std::vector<T>& a, const std::vector<T>& b) {
  for (size_t i = 0; i < expected.size(); ++i)
    if (std::memcmp(&expected[i], &actual[i], sizeof(T)) != 0) {
      uint64_t e = 0, g = 0, x = 0, y = 0;
      std::memcpy(&e, &expected[i], sizeof(T)), std::memcpy(&g, &actual[i], sizeof(T));
      std::memcpy(&x, &a[i % a.size()], sizeof(T)), std::memcpy(&y, &b[i % b.size()], sizeof(T));
      char text[160];
      std::snprintf(text, sizeof text, "lane %zu of 0x%llx, 0x%llx: SSE2 gives 0x%llx, the emulation 0x%llx", i,
                    static_cast<unsigned long long>(x), static_cast<unsigned long long>(y),
                    static_cast<unsigned long long>(e), static_cast<unsigned long long>(g));
      return ::testing::AssertionFailure() << text;
    }
  return ::testing::AssertionSuccess();
}

// The float operations of V against SSE2's on every pair of special floats.
template <class V>
void expect_float_operations() {
  std::vector<float> a, b;
  all_pairs(values_of<float>(kFloats), a, b);
  const size_t n = a.size();
  struct Operation {
    const char* name;
    typename V::F (*emulated)(typename V::F, typename V::F);
    __m128 (*real)(__m128, __m128);
  };
  const Operation operations[] = {
      {"add", [](typename V::F x, typename V::F y) { return V::add(x, y); }, [](__m128 x, __m128 y) { return Sse2::add(x, y); }},
      {"max", V::max, Sse2::max},
      {"select_not_ge", V::select_not_ge, Sse2::select_not_ge},
  };
  for (const Operation& op : operations) {
    std::vector<float> expected(n), actual(n);
    for (size_t i = 0; i < n; i += Sse2::floats) Sse2::store(&expected[i], op.real(Sse2::load(&a[i]), Sse2::load(&b[i])));
    for (size_t i = 0; i < n; i += V::floats) V::store(&actual[i], op.emulated(V::load(&a[i]), V::load(&b[i])));
    EXPECT_TRUE(same_bits(expected, actual, a, b)) << op.name;
  }
  // The average's division: each float by each divisor.
  for (double divisor : values_of<double>(kDoubles)) {
    std::vector<float> expected(n), actual(n);
    for (size_t i = 0; i < n; i += Sse2::floats) Sse2::store(&expected[i], Sse2::quotient(Sse2::load(&a[i]), Sse2::set(divisor)));
    for (size_t i = 0; i < n; i += V::floats) V::store(&actual[i], V::quotient(V::load(&a[i]), V::set(divisor)));
    EXPECT_TRUE(same_bits(expected, actual, a, std::vector<float>{static_cast<float>(divisor)})) << "quotient";
  }
  // Widening to double and narrowing back, and the conversion of integers.
  {
    std::vector<double> expected(n), actual(n);
    for (size_t i = 0; i < n; i += Sse2::doubles) Sse2::store(&expected[i], Sse2::widen(&a[i]));
    for (size_t i = 0; i < n; i += V::doubles) V::store(&actual[i], V::widen(&a[i]));
    EXPECT_TRUE(same_bits(expected, actual, std::vector<double>(a.begin(), a.end()), {0.0})) << "widen";
  }
  std::mt19937 rng(5);
  std::vector<uint32_t> integers = {0, 1, 0x80000000, 0x7fffffff, 0x01000001, 0x01000003, 0xfeffffff, 0xff000001};
  while (integers.size() < 256) integers.push_back(static_cast<uint32_t>(rng()));
  const std::vector<float> as_floats = values_of<float>(integers);
  std::vector<float> expected(as_floats.size()), actual(as_floats.size());
  for (size_t i = 0; i < as_floats.size(); i += Sse2::floats)
    Sse2::store(&expected[i], Sse2::to_float(Sse2::load(&as_floats[i])));
  for (size_t i = 0; i < as_floats.size(); i += V::floats) V::store(&actual[i], V::to_float(V::load(&as_floats[i])));
  EXPECT_TRUE(same_bits(expected, actual, as_floats, as_floats)) << "to_float";
}

// The double operations of V against SSE2's on every pair of special doubles, and narrowing to float.
template <class V>
void expect_double_operations() {
  std::vector<double> a, b;
  all_pairs(values_of<double>(kDoubles), a, b);
  const size_t n = a.size();
  struct Operation {
    const char* name;
    typename V::D (*emulated)(typename V::D, typename V::D);
    __m128d (*real)(__m128d, __m128d);
  };
  const Operation operations[] = {
      {"add", [](typename V::D x, typename V::D y) { return V::add(x, y); }, [](__m128d x, __m128d y) { return Sse2::add(x, y); }},
      {"mul", V::mul, Sse2::mul},
      {"div", V::div, Sse2::div},
  };
  for (const Operation& op : operations) {
    std::vector<double> expected(n), actual(n);
    for (size_t i = 0; i < n; i += Sse2::doubles) Sse2::store(&expected[i], op.real(Sse2::load(&a[i]), Sse2::load(&b[i])));
    for (size_t i = 0; i < n; i += V::doubles) V::store(&actual[i], op.emulated(V::load(&a[i]), V::load(&b[i])));
    EXPECT_TRUE(same_bits(expected, actual, a, b)) << op.name;
  }
  std::vector<float> expected(n), actual(n);
  for (size_t i = 0; i < n; i += Sse2::doubles) Sse2::store_narrowed(&expected[i], Sse2::load(&a[i]));
  for (size_t i = 0; i < n; i += V::doubles) V::store_narrowed(&actual[i], V::load(&a[i]));
  EXPECT_TRUE(same_bits(expected, actual, std::vector<float>(a.begin(), a.end()), {0.0f})) << "store_narrowed";
}

// The bar fields that V gathers (column) and converts (prices), against SSE2's from the same bars.
template <class V>
void expect_bar_operations() {
  std::mt19937 rng(7);
  const std::vector<float> specials = values_of<float>(kFloats);
  std::vector<float> bars(8 * 64);
  for (float& v : bars) v = specials[rng() % specials.size()];
  const auto check_column = [&]<int lane>() {
    std::vector<float> expected(64), actual(64);
    for (size_t t = 0; t < 64; t += Sse2::floats) Sse2::store(&expected[t], Sse2::template column<lane>(&bars[8 * t]));
    for (size_t t = 0; t < 64; t += V::floats) V::store(&actual[t], V::template column<lane>(&bars[8 * t]));
    EXPECT_TRUE(same_bits(expected, actual, bars, bars)) << "column " << lane;
  };
  check_column.template operator()<0>();
  check_column.template operator()<1>();
  check_column.template operator()<2>();
  check_column.template operator()<3>();
  // Bars 0 to 55, from each bar's priceA (so that the last 16 bytes read lie within the array).
  std::vector<double> expected(4 * 64), actual(4 * 64);
  for (size_t t = 0; t < 56; t += Sse2::doubles) {
    typename Sse2::D f[4];
    Sse2::prices(&bars[8 * t + 1], f[0], f[1], f[2], f[3]);
    for (int k = 0; k < 4; ++k) Sse2::store(&expected[64 * k + t], f[k]);
  }
  for (size_t t = 0; t < 56; t += V::doubles) {
    typename V::D f[4];
    V::prices(&bars[8 * t + 1], f[0], f[1], f[2], f[3]);
    for (int k = 0; k < 4; ++k) V::store(&actual[64 * k + t], f[k]);
  }
  EXPECT_TRUE(same_bits(expected, actual, std::vector<double>(bars.begin(), bars.end()), {0.0})) << "prices";
}

TEST(EmulatedOperations, Avx2AsTheRealInstructions) {
  expect_float_operations<Avx2>();
  expect_double_operations<Avx2>();
  expect_bar_operations<Avx2>();
}

TEST(EmulatedOperations, Avx512AsTheRealInstructions) {
  expect_float_operations<Avx512>();
  expect_double_operations<Avx512>();
  expect_bar_operations<Avx512>();
}

}  // namespace
}  // namespace barlines
