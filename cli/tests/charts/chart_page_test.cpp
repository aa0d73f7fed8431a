// The HTML chart's embedded data: bar times and values as the page decodes them, and the index page's links.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "charts/chart_page.h"
#include "charts/chart_scales.h"

#ifdef BARLINES_HAVE_ZLIB
#include <zlib.h>
#endif

using namespace barlines::cli;

namespace {

struct Moment {
  int32_t date, seconds;
  int64_t utc;  // seconds since 1970-01-01 00:00:00
};

// A number in the page's data, after the first `key` that follows `after`.
int64_t number(const std::string& page, const std::string& after, const std::string& key) {
  const size_t from = page.find(after);
  EXPECT_NE(from, page.npos) << after;
  const size_t at = page.find("\"" + key + "\":", from);
  EXPECT_NE(at, page.npos) << after << " " << key;
  return std::stoll(page.substr(at + key.size() + 3));
}

// The packed block of numbers as the page decodes it: base64, then inflated when the data says so.
std::string packed_block(const std::string& page) {
  const std::string open = "<script type=\"text/plain\" id=\"bars-packed\">";
  const size_t from = page.find(open) + open.size();
  const std::string text = page.substr(from, page.find("</script>", from) - from);
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    group = group << 6 | static_cast<uint32_t>(digits.find(c));
    if ((bits += 6) >= 8) bytes += static_cast<char>(group >> (bits -= 8));
  }
  if (page.find("\"deflated\":true") == page.npos) return bytes;
#ifdef BARLINES_HAVE_ZLIB
  for (uLongf size = 4 * bytes.size() + 64;; size *= 2) {
    std::string inflated(size, '\0');
    const int status = uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                                  reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    if (status == Z_OK) return inflated.substr(0, size);
    EXPECT_EQ(status, Z_BUF_ERROR);
  }
#else
  ADD_FAILURE() << "a deflated page without zlib";
  return bytes;
#endif
}

// The residuals placed after `after` in the page's data: four byte planes, zigzagged.
std::vector<int32_t> residuals(const std::string& page, const std::string& after) {
  const std::string block = packed_block(page);
  const size_t at = number(page, after, "at"), n = number(page, after, "count");
  std::vector<int32_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t z = 0;
    for (size_t plane = 0; plane < 4; ++plane) z |= uint32_t{static_cast<unsigned char>(block[at + plane * n + i])} << (8 * plane);
    out[i] = static_cast<int32_t>((z >> 1) ^ (0u - (z & 1)));
  }
  return out;
}

// A series' floats as the page rebuilds them: the residuals summed, then the bits or n / 10^decimals.
std::vector<float> page_floats(const std::string& page, const std::string& after) {
  const int decimals = static_cast<int>(number(page, after, "decimals"));
  std::vector<float> out;
  uint32_t whole = 0;
  for (int32_t step : residuals(page, after)) {
    whole += static_cast<uint32_t>(step);
    out.push_back(decimals < 0 ? std::bit_cast<float>(whole)
                               : static_cast<float>(static_cast<int32_t>(whole) / std::pow(10.0, decimals)));
  }
  return out;
}

// The times as the page's script rebuilds them: start, then each step times the unit.
std::vector<int64_t> page_times(const std::string& page) {
  std::vector<int64_t> times{number(page, "", "start")};
  const int64_t unit = number(page, "", "unit");
  for (int32_t step : residuals(page, "\"steps\"")) times.push_back(times.back() + step * unit);
  return times;
}

}  // namespace

TEST(ChartPage, BarTimesAreTheFilesDatesAndTimesReadAsUtc) {
  const std::vector<std::vector<Moment>> cases{
      // Across a leap day, a century that is not a leap year, a turn of the year, and 1970 itself.
      {{18991231, 0, -2209075200}, {19000301, 0, -2203891200}, {19691231, 0, -86400}, {19700101, 0, 0},
       {20000229, 0, 951782400}, {20240228, 0, 1709078400}, {20240229, 0, 1709164800}, {20240301, 0, 1709251200}},
      // Minute bars with the night and a weekend between sessions: a unit of a minute.
      {{20240105, 57600 - 60, 1704470340}, {20240105, 57600, 1704470400}, {20240108, 34200, 1704706200},
       {20240108, 34260, 1704706260}},
      // A second off the minute makes the unit a second.
      {{20240102, 34200, 1704187800}, {20240102, 34201, 1704187801}, {20240102, 34500, 1704188100}},
      // One bar.
      {{20240102, 0, 1704153600}},
  };
  for (const std::vector<Moment>& moments : cases) {
    Bars bars;
    bars.name = "times";
    std::vector<int64_t> expected;
    for (const Moment& m : moments) {
      bars.bars.push_back({});
      bars.dates.push_back(m.date);
      bars.seconds.push_back(m.seconds);
      bars.intraday = bars.intraday || m.seconds != 0;
      expected.push_back(m.utc);
    }
    const std::string page = write_chart_page(bars, {});
    EXPECT_EQ(page_times(page), expected) << moments.front().date;
  }
}

TEST(ChartPage, IndexLinksEveryPageByItsEncodedFileNameAndShowsItsNameEscaped) {
  const std::string index = write_chart_index({{"a b#1%?.html", "a b#1%?<x>&.csv", 3, "2024-01-02", "2024-01-04"},
                                               {"é.html", "é.csv", 1, "2024-01-02", "2024-01-02"}});
  EXPECT_NE(index.find("<a href=\"a%20b%231%25%3F.html\">a b#1%?&lt;x&gt;&amp;.csv</a></td><td>3</td><td>2024-01-02</td>"
                       "<td>2024-01-04</td>"),
            index.npos)
      << index;
  EXPECT_NE(index.find("<a href=\"%C3%A9.html\">é.csv</a>"), index.npos) << index;
}

TEST(ChartPage, EveryFloatComesBackWithItsBitsFromTheFirstValidIndex) {
  Bars bars;
  bars.name = "values";
  for (int32_t day = 2; day <= 9; ++day) {
    bars.bars.push_back({});
    bars.dates.push_back(20240100 + day);
    bars.seconds.push_back(0);
  }
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  struct Case {
    std::vector<float> values;
    int decimals;  // the fewest that give back every value, -1 for the bits
  };
  const std::vector<Case> cases{
      {{10.25f, 99.95f, 100.01f, -3.5f, 7, 0.07f}, 2},
      {{1000, 1500, -2500, 0, 16777216}, 0},
      {{0.1f, 0.1234567f}, 7},
      // NaNs, infinities, a negative zero, a subnormal and steps of either sign across the whole range.
      {{nan, -nan, inf, -inf, -0.0f, 1e-45f, 3.4028235e38f, -1.17549435e-38f}, -1},
      {{2147483648.0f}, -1},  // beyond a whole number of 32 bits
      {{0.25f, -0.0f}, -1},   // a -0, which no whole number gives
  };
  for (const Case& c : cases) {
    Line line{std::vector<float>(bars.bars.size() - c.values.size(), nan), static_cast<int64_t>(bars.bars.size() - c.values.size())};
    line.values.insert(line.values.end(), c.values.begin(), c.values.end());
    const Line empty{std::vector<float>(8, 1), 8};
    const std::string page = write_chart_page(bars, {{"x", &line}, {"y", &empty}});
    const std::string series = "\"lines\":[{\"colour\":\"" + std::string(line_colour(0)) + "\",\"first\":" + std::to_string(line.first) + ",";
    EXPECT_EQ(number(page, series, "decimals"), c.decimals) << c.values.front();
    const std::vector<float> shown = page_floats(page, series);
    ASSERT_EQ(shown.size(), c.values.size());
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(std::bit_cast<uint32_t>(shown[i]), std::bit_cast<uint32_t>(c.values[i])) << c.values[i];
    EXPECT_EQ(number(page, "\"first\":8,", "count"), 0);
  }
}

TEST(ChartPage, NamesCannotEndTheScriptOrOpenATag) {
  Bars bars;
  bars.name = "a</script><!--<b>&\"\\.csv";
  bars.bars.resize(1);
  bars.dates = {20240102};
  bars.seconds = {0};
  const std::string page = write_chart_page(bars, {});
  const size_t data = page.find("<script type=\"application/json\" id=\"bars-data\">");
  ASSERT_NE(data, page.npos);
  const size_t end = page.find("</script>", data);
  EXPECT_NE(page.substr(data, end - data).find("\"name\":\"a\\u003c/script>\\u003c!--\\u003cb>&\\\"\\\\.csv\"}"), std::string::npos);
  EXPECT_NE(page.find("<title>a&lt;/script&gt;&lt;!--&lt;b&gt;&amp;&quot;\\.csv</title>"), page.npos);
}
