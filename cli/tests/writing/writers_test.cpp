// The CSV and JSON writers: layout, values before the first valid index, and numbers that read back to
// the same float.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "common/numbers.h"
#include "writing/writers.h"

using namespace barlines::cli;

namespace {

// What a writer gives, as one text.
template <class Writer>
std::string text_of(Writer writer, const Bars& bars, const std::vector<NamedLine>& lines, unsigned threads = 1) {
  std::string text;
  // The sink copies each block at once, since the view it gets points into a buffer the writer
  // reuses for later blocks. The thread count is passed explicitly because default arguments are
  // lost when a writer is called through a function pointer.
  writer(bars, lines, [&](std::string_view block) { text += block; }, threads);
  return text;
}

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
  // Among these are 2^24, the largest finite float, the smallest subnormal, negative zero and the
  // float next above 1, whose text needs enough digits to tell it from 1.
  const float samples[] = {0.1f, 1.0f / 3, 101.34f, 16777216.0f, 3.4028235e38f, 1e-45f, -0.0f, 22351900.0f,
                           std::nextafter(1.0f, 2.0f)};
  for (float value : samples) {
    const std::string text = format_float(value);
    float back;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(std::memcmp(&back, &value, 4), 0) << text;
  }
  EXPECT_EQ(format_float(0.1f), "0.1");
  EXPECT_EQ(format_float(22351900.0f), "22351900");
  EXPECT_EQ(format_float(-0.0f), "-0");
  EXPECT_EQ(format_float(std::numeric_limits<float>::infinity()), "inf");
}

TEST(Writers, CsvLeavesCellsBeforeTheFirstValidIndexEmpty) {
  // With first at 1, the cell for index 0 has to come out empty, not as 7.
  const Line average{{7, 1.5f, 2.25f}, 1};
  const Line none{{std::nanf(""), std::nanf(""), std::nanf("")}, 5};
  const Line special{{-std::numeric_limits<float>::infinity(), std::nanf(""), 0.1f}, 0};
  const std::string csv = text_of(write_csv, two_days(), {{"MYMACLOSE(2)", &average}, {"A9(A1, 6)", &none}, {"A7(A1, 2)", &special}});
  EXPECT_EQ(csv,
            "date,MYMACLOSE(2),\"A9(A1, 6)\",\"A7(A1, 2)\"\n"
            "2024-01-02,,,-inf\n"
            "2024-01-03,1.5,,nan\n"
            "2024-01-04,2.25,,0.1\n");
}

TEST(Writers, JsonUsesNullBeforeTheFirstValidIndexAndStringsForNonFinite) {
  const Line average{{7, 1.5f, 2.25f}, 1};
  // Valid from index 0, so its non-finite values become strings rather than null.
  const Line special{{std::numeric_limits<float>::infinity(), std::nanf(""), -std::numeric_limits<float>::infinity()}, 0};
  Bars bars = two_days();
  bars.intraday = true;
  bars.seconds = {34200, 34500, 34800};
  EXPECT_EQ(text_of(write_json, bars, {{"MYMACLOSE(2)", &average}, {"A7(A1, 2)", &special}}),
            "{\n"
            "  \"bars\": \"x \\\"y\\\".csv\",\n"
            "  \"dates\": [\"2024-01-02 09:30:00\", \"2024-01-03 09:35:00\", \"2024-01-04 09:40:00\"],\n"
            "  \"lines\": [\n"
            "    {\"name\": \"MYMACLOSE(2)\", \"first\": 1, \"values\": [null, 1.5, 2.25]},\n"
            "    {\"name\": \"A7(A1, 2)\", \"first\": 0, \"values\": [\"Infinity\", \"NaN\", \"-Infinity\"]}\n"
            "  ]\n"
            "}\n");
}

namespace {

// Many bars of awkward values: more rows than one block holds, every kind of float, lines that start
// late or never, dates with and without a time, and years outside the four digits files hold.
struct Awkward {
  Bars bars;
  std::vector<Line> lines;
  // The result points into this object's lines, so it holds only while the object lives and lines
  // is unchanged. Names count up from L0, which the header in plain_csv relies on.
  std::vector<NamedLine> named() const {
    std::vector<NamedLine> out;
    for (const Line& line : lines) out.push_back({"L" + std::to_string(out.size()), &line});
    return out;
  }
};

Awkward awkward(size_t rows, bool intraday) {
  // A fixed seed gives the same data on every run, so a failure repeats.
  std::mt19937 random(5);
  Awkward a;
  a.bars.name = "awkward.csv";
  a.bars.bars.resize(rows);
  a.bars.intraday = intraday;
  for (size_t i = 0; i < rows; ++i) {
    // Row 7 of each 5000 gets the five-digit year 12345; the others run from 1000 to 9999. Row 7
    // itself becomes 123450808, which still fits an int.
    const int year = i % 5000 == 7 ? 12345 : 1000 + static_cast<int>(i % 9000);
    a.bars.dates.push_back(year * 10000 + static_cast<int>(i % 12 + 1) * 100 + static_cast<int>(i % 28 + 1));
    a.bars.seconds.push_back(static_cast<int32_t>(random() % 86400));
  }
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            -0.0f, 0.0f, 1e-45f, -3.4028235e38f, 1.17549435e-38f};
  // With 40000 rows these are 0, 19, 39997 and 40005: valid throughout, from row 19, for the last
  // three rows only, and never. The casts come before the arithmetic to keep it signed.
  for (int64_t first : {int64_t{0}, int64_t{19}, static_cast<int64_t>(rows) - 3, static_cast<int64_t>(rows) + 5}) {
    Line line{std::vector<float>(rows), first};
    for (float& value : line.values) {
      const uint32_t bits = static_cast<uint32_t>(random());
      // About one draw in seven picks a special; the rest become whatever float their bits spell,
      // subnormals and NaN payloads included. A draw of 14 gives 14 / 7 % 9 = 2, positive
      // infinity.
      value = bits % 7 == 0 ? specials[bits / 7 % std::size(specials)] : std::bit_cast<float>(bits);
    }
    a.lines.push_back(std::move(line));
  }
  return a;
}

// The rows as the plain per-row formatting gives them: the date's text, then each value's shortest form.
std::string plain_csv(const Awkward& a) {
  std::string out = "date,L0,L1,L2,L3\n";
  for (size_t i = 0; i < a.bars.bars.size(); ++i) {
    out += format_date(a.bars, i);
    for (const Line& line : a.lines) {
      out += ',';
      if (static_cast<int64_t>(i) >= line.first) append_float(out, line.values[i]);
    }
    out += '\n';
  }
  return out;
}

}  // namespace

TEST(Writers, BlocksOnAnyNumberOfThreadsGiveThePlainBytes) {
  for (bool intraday : {false, true}) {
    SCOPED_TRACE(intraday);
    // A block holds at most 4096 rows, so 40000 rows make at least ten, more than the four buffers
    // that two threads share; buffers are therefore reused.
    const Awkward a = awkward(40000, intraday);
    const std::string serial_csv = text_of(write_csv, a.bars, a.named(), 1);
    // CSV is checked against an independent formatting, JSON below only for agreement between
    // thread counts.
    EXPECT_EQ(serial_csv, plain_csv(a));
    const std::string serial_json = text_of(write_json, a.bars, a.named(), 1);
    for (unsigned threads : {2u, 3u, 8u}) {
      EXPECT_EQ(text_of(write_csv, a.bars, a.named(), threads), serial_csv) << threads;
      EXPECT_EQ(text_of(write_json, a.bars, a.named(), threads), serial_json) << threads;
    }
  }
}
