// Numbers as bar files write them: decimal marks, grouping, suffixes and missing-value markers; and plain
// numbers, read as std::from_chars reads them.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "reading/cells.h"
#include "same_float.h"

using namespace barlines::cli;

namespace {

// Holds parse_cell to two standards: a table of cells with the kind and value expected under a
// given NumberStyle, and plain numbers whose float must match that of std::from_chars to the bit.
// Both tests hand parse_cell a text and a style, then check the kind it returns and the value it
// leaves in got. This NaN is the value the table expects of a missing cell.
const float nan = NAN;

TEST(Cells, NumbersAsFilesWriteThem) {
  // european and semicolon differ only in the second value, the decimal mark, so 0,1 is 0.1 under
  // one and no number under the other. volume differs from comma_file only in the third, which
  // lets 6.88M be read as 6880000.
  const NumberStyle comma_file{',', '.', false}, volume{',', '.', true}, european{';', ',', false},
      semicolon{';', '.', false};
  // Grouped digits must come in threes: 1,234,567.5 passes, while 1,5 and 1,2345 fail. 1e-40 lies
  // below the normal floats but is still held as a subnormal; 1e-50 would round to 0.
  for (const auto& [text, style, kind, value] : std::vector<std::tuple<std::string, NumberStyle, Cell, float>>{
           {"3,935.30", comma_file, Cell::number, 3935.3f},
           {"1,234,567.5", comma_file, Cell::number, 1234567.5f},
           {"-1,234", comma_file, Cell::number, -1234},
           {"1,5", comma_file, Cell::not_a_number, 0},
           {"1,2345", comma_file, Cell::not_a_number, 0},
           {",123", comma_file, Cell::not_a_number, 0},
           {"6.88M", volume, Cell::number, 6880000},
           {"950.2K", volume, Cell::number, 950200},
           {"1.25B", volume, Cell::number, 1250000000},
           {"0.1k", volume, Cell::number, 100},
           {"1e3K", volume, Cell::not_a_number, 0},
           {"6.88M", comma_file, Cell::not_a_number, 0},
           {"1.234,50", european, Cell::number, 1234.5f},
           {"1.234", european, Cell::number, 1234},
           {"1.5", european, Cell::not_a_number, 0},
           {"0,1", european, Cell::number, 0.1f},
           {"0,1", semicolon, Cell::not_a_number, 0},
           {"1,234.5", semicolon, Cell::number, 1234.5f},
           {"1.2.3", european, Cell::not_a_number, 0},
           {"", comma_file, Cell::missing, nan},
           {"-", comma_file, Cell::missing, nan},
           {"null", comma_file, Cell::missing, nan},
           {"NULL", comma_file, Cell::missing, nan},
           {"NaN", comma_file, Cell::missing, nan},
           {"nan", comma_file, Cell::missing, nan},
           {"n/a", comma_file, Cell::not_a_number, 0},
           {"1e-40", comma_file, Cell::number, 1e-40f},
           {"1e-50", comma_file, Cell::too_small, 0},
           {"-1e39", comma_file, Cell::too_large, 0},
       }) {
    float got = 0;
    EXPECT_EQ(parse_cell(text, style, got), kind) << text;
    // The 0 beside the other kinds only fills the row and is not compared. NaN is unequal to
    // itself, so a plain == would fail for missing cells.
    if (kind == Cell::number || kind == Cell::missing) EXPECT_PRED2(same, got, value) << text;
  }
}

// Every shape of a plain number, the ones read straight and the ones left to std::from_chars, against
// std::from_chars itself, bit for bit.
TEST(Cells, PlainNumbersAsFromChars) {
  // 16777216 is 2^24, up to which a float holds every integer; 16777217 has to be rounded.
  std::vector<std::string> texts{"0",        "-0",        "0.0",        "-0.00",      "007.50",    "5.",
                                 ".5",       "16777216",  "16777217",   "-16777215",  "1677721.6", "16777.217",
                                 "999999999", "1000000000", "0.000000001", "0.1234567", "123.4567891", "1e5",
                                 "12.5e-1",  "3.4028235e38", "0.3",     "4294967296", "1.17549435e-38"};
  std::mt19937_64 random(1225);
  for (int k = 0; k < 200000; ++k) {
    // Digits before and after a point, as prices, volumes and averages are written.
    const int before = static_cast<int>(random() % 9) + 1, after = static_cast<int>(random() % 10);
    std::string text = random() % 4 == 0 ? "-" : "";
    for (int d = 0; d < before + after; ++d) {
      // With before 2 and after 3 the shape is 12.345; with after 0 the loop ends first and no
      // point is written.
      if (d == before) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    texts.push_back(text);
  }
  const NumberStyle style{',', '.', false};
  for (const std::string& text : texts) {
    float expected = 0, got = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_TRUE(end == text.data() + text.size() && error == std::errc()) << text;
    ASSERT_EQ(parse_cell(text, style, got), Cell::number) << text;
    // Bits are compared because -0 and 0 are equal as floats.
    ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected)) << text;
  }
}

}  // namespace
