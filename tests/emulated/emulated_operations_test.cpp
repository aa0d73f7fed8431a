// The emulated AVX2 and AVX-512 operations that the paths use, lane for lane against the real SSE2
// instructions of the same operations on the same values: every bit, NaN payloads and signs included,
// so that the emulation keeps x86's rules (MAXPS returning its second operand on a NaN or between signed
// zeros, the comparison's unordered result, the quieting of a signalling NaN by a conversion, which
// operand's NaN a division passes on). Only where an operation commutes may NaN payloads differ.
#define SIMDE_ENABLE_NATIVE_ALIASES
#define BARLINES_EMULATED_INTRINSICS 1

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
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
bool both_nan(const T& x, const T& y) {
  if constexpr (std::is_floating_point_v<T>)
    return std::isnan(x) && std::isnan(y);
  else
    return false;
}

// With `commutes`, two NaNs of any payload are alike: a compiler may exchange the operands of a
// commutative operation, and with them the NaN that the instruction passes on.
template <class T>
::testing::AssertionResult same_bits(const std::vector<T>& expected, const std::vector<T>& actual, bool commutes) {
  for (size_t i = 0; i < expected.size(); ++i)
    if (std::memcmp(&expected[i], &actual[i], sizeof(T)) != 0 && !(commutes && both_nan(expected[i], actual[i]))) {
      std::string text = "lane " + std::to_string(i) + ": SSE2 gives";
      for (const auto* value : {&expected[i], &actual[i]}) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(value);
        if (value == &actual[i]) text += ", the emulation";
        text += " 0x";
        for (size_t k = sizeof(T); k-- > 0;) text += "0123456789abcdef"[bytes[k] >> 4], text += "0123456789abcdef"[bytes[k] & 15];
      }
      return ::testing::AssertionFailure() << text;
    }
  return ::testing::AssertionSuccess();
}

// op(W{}, i, out) writes the outputs of one vector of W from element i on (a vector of floats, or of
// doubles when `per_double`); run over `count` elements with SSE2 and with V, every output bit must match
// (but the payloads of NaNs where the operation `commutes`).
template <class V, class Out, bool per_double = false, bool commutes = false, class Op>
void expect_as_sse2(const char* name, size_t count, Op op) {
  std::vector<Out> expected(count), actual(count);
  for (size_t i = 0; i < count; i += per_double ? Sse2::doubles : Sse2::floats) op(Sse2{}, i, &expected[i]);
  for (size_t i = 0; i < count; i += per_double ? V::doubles : V::floats) op(V{}, i, &actual[i]);
  EXPECT_TRUE(same_bits(expected, actual, commutes)) << name;
}

// The float operations of V on every pair of special floats.
template <class V>
void expect_float_operations() {
  std::vector<float> a, b;
  all_pairs(values_of<float>(kFloats), a, b);
  const size_t n = a.size();
  expect_as_sse2<V, float, false, true>("add", n, [&]<class W>(W, size_t i, float* out) { W::store(out, W::add(W::load(&a[i]), W::load(&b[i]))); });
  expect_as_sse2<V, float>("max", n, [&]<class W>(W, size_t i, float* out) { W::store(out, W::max(W::load(&a[i]), W::load(&b[i]))); });
  expect_as_sse2<V, float>("select_not_ge", n, [&]<class W>(W, size_t i, float* out) {
    W::store(out, W::select_not_ge(W::load(&a[i]), W::load(&b[i])));
  });
  // The average's division: each float by each divisor.
  for (double divisor : values_of<double>(kDoubles))
    expect_as_sse2<V, float>("quotient", n, [&]<class W>(W, size_t i, float* out) {
      W::store(out, W::quotient(W::load(&a[i]), W::set(divisor)));
    });
  expect_as_sse2<V, double, true>("widen", n, [&]<class W>(W, size_t i, double* out) { W::store(out, W::widen(&a[i])); });
  // Integers to float, with ties of rounding.
  std::mt19937 rng(5);
  std::vector<uint32_t> integers = {0, 1, 0x80000000, 0x7fffffff, 0x01000001, 0x01000003, 0xfeffffff, 0xff000001};
  while (integers.size() < 256) integers.push_back(static_cast<uint32_t>(rng()));
  const std::vector<float> as_floats = values_of<float>(integers);
  expect_as_sse2<V, float>("to_float", as_floats.size(), [&]<class W>(W, size_t i, float* out) {
    W::store(out, W::to_float(W::load(&as_floats[i])));
  });
}

// The double operations of V on every pair of special doubles, and narrowing to float.
template <class V>
void expect_double_operations() {
  std::vector<double> a, b;
  all_pairs(values_of<double>(kDoubles), a, b);
  const size_t n = a.size();
  expect_as_sse2<V, double, true, true>("add", n, [&]<class W>(W, size_t i, double* out) { W::store(out, W::add(W::load(&a[i]), W::load(&b[i]))); });
  expect_as_sse2<V, double, true, true>("mul", n, [&]<class W>(W, size_t i, double* out) { W::store(out, W::mul(W::load(&a[i]), W::load(&b[i]))); });
  expect_as_sse2<V, double, true>("div", n, [&]<class W>(W, size_t i, double* out) { W::store(out, W::div(W::load(&a[i]), W::load(&b[i]))); });
  expect_as_sse2<V, float, true>("store_narrowed", n, [&]<class W>(W, size_t i, float* out) { W::store_narrowed(out, W::load(&a[i])); });
}

// The bar fields that V gathers (column) and converts (prices), from bars of special floats.
template <class V>
void expect_bar_operations() {
  std::mt19937 rng(7);
  const std::vector<float> specials = values_of<float>(kFloats);
  std::vector<float> bars(8 * 64);
  for (float& v : bars) v = specials[rng() % specials.size()];
  const auto column = [&]<int lane>() {
    expect_as_sse2<V, float>("column", 64, [&]<class W>(W, size_t t, float* out) {
      W::store(out, W::template column<lane>(&bars[8 * t]));
    });
  };
  column.template operator()<0>();
  column.template operator()<1>();
  column.template operator()<2>();
  column.template operator()<3>();
  // The four prices of bars 0 to 55, from each bar's priceA, so that the last 16 bytes read lie within
  // the array.
  expect_as_sse2<V, std::array<double, 4>, true>("prices", 56, [&]<class W>(W, size_t t, std::array<double, 4>* out) {
    typename W::D field[4];
    W::prices(&bars[8 * t + 1], field[0], field[1], field[2], field[3]);
    alignas(64) double lanes[4][W::doubles];
    for (int k = 0; k < 4; ++k) W::store(lanes[k], field[k]);
    for (int j = 0; j < W::doubles; ++j) out[j] = {lanes[0][j], lanes[1][j], lanes[2][j], lanes[3][j]};
  });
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
