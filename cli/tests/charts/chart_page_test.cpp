// The HTML chart's embedded data: bar times as the page decodes them, and the index page's links.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "charts/chart_page.h"

using namespace barlines::cli;

namespace {

struct Moment {
  int32_t date, seconds;
  int64_t utc;  // seconds since 1970-01-01 00:00:00
};

// A field's text in the page's data, up to the next comma or closing bracket outside an array.
std::string field(const std::string& page, const std::string& name) {
  const size_t at = page.find("\"" + name + "\":");
  EXPECT_NE(at, page.npos) << name;
  const size_t from = at + name.size() + 3;
  return page.substr(from, page.find_first_of(page[from] == '[' ? "]" : ",}", from) + (page[from] == '[') - from);
}

// The times as the page's script rebuilds them: start, then each step times the unit.
std::vector<int64_t> page_times(const std::string& page) {
  std::vector<int64_t> times{std::stoll(field(page, "start"))};
  const int64_t unit = std::stoll(field(page, "unit"));
  std::string steps = field(page, "steps");
  steps = steps.substr(1, steps.size() - 2);
  for (size_t at = 0; at < steps.size();) {
    const size_t end = std::min(steps.find(',', at), steps.size());
    times.push_back(times.back() + std::stoll(steps.substr(at, end - at)) * unit);
    at = end + 1;
  }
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

TEST(ChartPage, LineValuesAreTheCsvsTextFromTheFirstValidIndexWithNonFiniteOnesBeside) {
  Bars bars;
  bars.name = "values";
  for (int32_t day = 2; day <= 9; ++day) {
    bars.bars.push_back({});
    bars.dates.push_back(20240100 + day);
    bars.seconds.push_back(0);
  }
  const float inf = std::numeric_limits<float>::infinity();
  const Line line{{7, 7, 0.1f, std::nanf(""), inf, -inf, -0.0f, 1e-45f}, 2};
  const Line empty{std::vector<float>(8, 1), 8};
  const std::string page = write_chart_page(bars, {{"x", &line}, {"y", &empty}});
  // The mark of the first value: where its text starts in the page's data.
  const std::string data = "<script type=\"application/json\" id=\"bars-data\">";
  const size_t data_start = page.find(data) + data.size();
  const std::string series = "\"first\":2,\"pane\":0,\"series\":{\"values\":[";
  const size_t values = page.find(series) + series.size();
  ASSERT_NE(values, std::string::npos + series.size());
  const std::string expected = "0.1,null,null,null,-0,1e-45],\"special\":{\"1\":\"nan\",\"2\":\"inf\",\"3\":\"-inf\"},"
                               "\"marks\":[" + std::to_string(values - data_start) + "]}";
  EXPECT_EQ(page.substr(values, expected.size()), expected);
  EXPECT_NE(page.find("\"first\":8,\"pane\":0,\"series\":{\"values\":[],\"special\":{},\"marks\":[]}"), page.npos);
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
