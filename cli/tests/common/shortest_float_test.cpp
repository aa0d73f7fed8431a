// The shortest text of floats against std::to_chars, byte for byte: the forms' edges, and random bit
// patterns (bench/shortest_float_check compares all 2^32 of them).
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "common/shortest_float.h"

namespace {

using namespace barlines::cli;

std::string ours(float value) {
  char text[shortest_float_room];
  return std::string(text, put_shortest_float(text, value));
}

std::string expected(float value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TEST(ShortestFloat, EdgesOfEachFormAsToChars) {
  using limits = std::numeric_limits<float>;
  const float cases[] = {
      0.0f, -0.0f, 1.0f, -1.0f, 101.34f, 0.1f, 0.001f, 0.0001f, 1e-5f, 123456.7f, 1e6f, 1.2e6f, 1234567.0f,
      16777215.0f, 16777216.0f, 16777218.0f, 4294967296.0f, 2147483648.0f, 1e14f, 9.9999999e13f, 1e15f, 1e16f,
      3.0e38f, limits::max(), limits::min(), limits::denorm_min(), -limits::denorm_min(), 1.17549421e-38f,
      limits::infinity(), -limits::infinity(), limits::quiet_NaN(), -limits::quiet_NaN(), 2.5e-07f, 0.3f,
      9.999999e-5f, 8388608.5f, 100000.0f, 1e7f, 1.5e-45f};
  for (const float value : cases) EXPECT_EQ(ours(value), expected(value)) << std::bit_cast<uint32_t>(value);
}

TEST(ShortestFloat, RandomBitPatternsAndPricesAsToChars) {
  std::mt19937_64 random(20261225);
  for (int k = 0; k < 2'000'000; ++k) {
    const float any = std::bit_cast<float>(static_cast<uint32_t>(random()));
    ASSERT_EQ(ours(any), expected(any)) << std::bit_cast<uint32_t>(any);
    // Prices of two decimals and averages of them, the common values of a bar file's lines.
    const float price = static_cast<float>(random() % 10'000'000) / 100.0f;
    ASSERT_EQ(ours(price), expected(price)) << price;
    ASSERT_EQ(ours(price / 7.0f), expected(price / 7.0f)) << price;
  }
}

}  // namespace
