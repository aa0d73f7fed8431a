// The CSV and JSON writers: layout, values before the first valid index, and numbers that read back to
// the same float.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "numbers.h"
#include "writers.h"

using namespace barlines::cli;

namespace {

// The writers loop over as many rows as bars.bars has entries, so dates and seconds need one entry
// for each of the three. The quotes in the name make the JSON writer escape it.
Bars two_days() {
  Bars bars;
  bars.name = "x \"y\".csv";
  bars.bars.resize(3);
  bars.dates = {20240102, 20240103, 20240104};
  bars.seconds = {0, 0, 0};
  return bars;
}

}  // namespace

TEST(Numbers, ShortestFormReadsBackToTheSameBits) {
  const float samples[] = {0.1f, 1.0f / 3, 101.34f, 16777216.0f, 3.4028235e38f, 1e-45f, -0.0f, 22351900.0f,
                           std::nextafter(1.0f, 2.0f)};
  for (float value : samples) {
    const std::string text = format_float(value);
    float back;
    std::from_chars(text.data(), text.data() + text.size(), back);
    // Compares bytes because == takes -0 for 0 and would let a lost sign pass.
    EXPECT_EQ(std::memcmp(&back, &value, 4), 0) << text;
  }
  EXPECT_EQ(format_float(0.1f), "0.1");
  EXPECT_EQ(format_float(22351900.0f), "22351900");
  EXPECT_EQ(format_float(-0.0f), "-0");
  EXPECT_EQ(format_float(std::numeric_limits<float>::infinity()), "inf");
}

TEST(Writers, CsvLeavesCellsBeforeTheFirstValidIndexEmpty) {
  // The 7 sits at index 0, before the first valid index 1, so it must not reach the output.
  const Line average{{7, 1.5f, 2.25f}, 1};
  // First valid index 5 lies past the last row, 2, so the whole column stays empty and its NaNs
  // are never written.
  const Line none{{std::nanf(""), std::nanf(""), std::nanf("")}, 5};
  // Valid from row 0, so NaN and infinity count as values here, and CSV spells them out as nan and
  // -inf.
  const Line special{{-std::numeric_limits<float>::infinity(), std::nanf(""), 0.1f}, 0};
  const std::string csv = write_csv(two_days(), {{"MYMACLOSE(2)", &average}, {"A9(A1, 6)", &none}, {"A7(A1, 2)", &special}});
  EXPECT_EQ(csv,
            "date,MYMACLOSE(2),\"A9(A1, 6)\",\"A7(A1, 2)\"\n"
            "2024-01-02,,,-inf\n"
            "2024-01-03,1.5,,nan\n"
            "2024-01-04,2.25,,0.1\n");
}

TEST(Writers, JsonUsesNullBeforeTheFirstValidIndexAndStringsForNonFinite) {
  const Line average{{7, 1.5f, 2.25f}, 1};
  const Line special{{std::numeric_limits<float>::infinity(), std::nanf(""), -std::numeric_limits<float>::infinity()}, 0};
  Bars bars = two_days();
  bars.intraday = true;
  // Seconds since midnight: 34200 is 9 * 3600 + 30 * 60, hence 09:30:00 below.
  bars.seconds = {34200, 34500, 34800};
  EXPECT_EQ(write_json(bars, {{"MYMACLOSE(2)", &average}, {"A7(A1, 2)", &special}}),
            "{\n"
            "  \"bars\": \"x \\\"y\\\".csv\",\n"
            "  \"dates\": [\"2024-01-02 09:30:00\", \"2024-01-03 09:35:00\", \"2024-01-04 09:40:00\"],\n"
            "  \"lines\": [\n"
            "    {\"name\": \"MYMACLOSE(2)\", \"first\": 1, \"values\": [null, 1.5, 2.25]},\n"
            "    {\"name\": \"A7(A1, 2)\", \"first\": 0, \"values\": [\"Infinity\", \"NaN\", \"-Infinity\"]}\n"
            "  ]\n"
            "}\n");
}
