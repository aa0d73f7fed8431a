// The bars read from a file: mapping, numbers, date forms, order and stamps as people's files have them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/error.h"
#include "reading/bars.h"
#include "reading/csv.h"

using namespace barlines::cli;

namespace {

// Only the mapping varies between tests; the empty default leaves the columns to be found by their
// header names.
Bars read(const std::string& text, const Mapping& mapping = {}) { return read_bars(text, "t.csv", ReadOptions{mapping}); }

// Compares floats by their bit pattern, because == takes -0.0 and 0.0 as equal.
uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

}  // namespace

TEST(Bars, DefaultMappingAndMissingOptionalColumns) {
  const Bars bars = read("Date,Open,High,Low,Close,Vol\n2024-01-02,1,4,0.5,2,1000\n2024-01-03,2,5,1.5,3.25,2000\n");
  ASSERT_EQ(bars.bars.size(), 2u);
  const tagBARDATA& b = bars.bars[1];
  // The stamp is the date as one number: 2024·10000 + 1·100 + 3 = 20240103.
  EXPECT_EQ(b.stamp, 20240103);
  EXPECT_EQ(b.priceA, 2.0f);
  EXPECT_EQ(b.priceB, 5.0f);
  EXPECT_EQ(b.priceC, 1.5f);
  EXPECT_EQ(b.close, 3.25f);
  EXPECT_EQ(b.extraA, 2000.0f);
  // NaN marks a field without a column; it needs isnan, since NaN equals nothing, itself included.
  EXPECT_TRUE(std::isnan(b.extraB));  // no amount column
  EXPECT_FALSE(bars.intraday);
  EXPECT_TRUE(bars.notes.empty());
}

TEST(Bars, NumbersReadToTheNearestFloat) {
  // 0.1 and 16777217 are not floats: each must become the float nearest to the decimal, not a rounded double.
  const Bars bars = read("date;open;high;low;close;amount\n20240102;0,1;+2,5e1;-0;16777217;inf\n");
  const tagBARDATA& b = bars.bars[0];
  // The semicolon separates the fields here, so the comma in 0,1 is a decimal comma, and +2,5e1
  // reads as 25.
  EXPECT_EQ(bits(b.priceA), bits(0.1f));
  EXPECT_EQ(b.priceB, 25.0f);
  EXPECT_EQ(bits(b.priceC), bits(-0.0f));
  // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218; the tie goes to the
  // even one, 16777216.
  EXPECT_EQ(b.close, 16777216.0f);
  EXPECT_TRUE(std::isinf(b.extraB));
  // isinf also accepts minus infinity; the bits settle the sign.
  EXPECT_EQ(bits(b.extraB), bits(INFINITY));
}

TEST(Bars, DateForms) {
  // The date as written, with the day and month of A?B?YYYY forms as written (A·100 + B), and the
  // seconds of the day.
  for (const auto& [text, date, seconds] : std::vector<std::tuple<std::string, int32_t, int32_t>>{
           {"2024-01-02", 20240102, 0},
           {"20240102", 20240102, 0},
           {"2024/1/2", 20240102, 0},
           {"2024.01.02", 20240102, 0},
           {"1/2/2024", 20240102, 0},
           {"12/31/2023", 20231231, 0},
           {"19.08.2004", 20041908, 0},
           {"31-12-2023", 20233112, 0},
           {"Jan 2, 2024", 20240102, 0},
           {"2 January 2024", 20240102, 0},
           {"02-Jan-2024", 20240102, 0},
           {"2024-02-29 09:30", 20240229, 34200},
           {"2024-01-02 9:30", 20240102, 34200},
           {"2024-01-02T9:30", 20240102, 34200},
           {"2024-01-02T16:00:05Z", 20240102, 57605},
           {"2024-01-02T14:30:00.000Z", 20240102, 52200},
           {"2024-01-02 09:30:00.250", 20240102, 34200},
           {"2024-01-02 09:30:00-05:00", 20240102, 34200},
           {"2024-01-02 09:30:00+0530", 20240102, 34200},
           {"2024-01-02 09:30:00 -05:00", 20240102, 34200},
           {"1704205800", 20240102, 52200},
           {"1704205800000", 20240102, 52200},
           {"1704205800000000", 20240102, 52200},
           {"1704205800000000000", 20240102, 52200},
           {"951782400", 20000229, 0},
       }) {
    Stamp stamp;
    EXPECT_TRUE(parse_stamp(text, stamp)) << text;
    // 19.08.2004 gives 2004·10000 + 19·100 + 8 = 20041908, so this number need not be a calendar
    // date.
    EXPECT_EQ(stamp.date, date) << text;
    // 09:30 is 9·3600 + 30·60 = 34200. A zone offset is accepted but not applied, and fractions of
    // a second are dropped. The epoch numbers, from seconds to nanoseconds, all give 14:30 UTC,
    // 52200.
    EXPECT_EQ(stamp.seconds, seconds) << text;
  }
  // Among the refused: 29 February outside a leap year, 13/13 where neither part can be a month, a
  // two-digit year, and twenty digits, more than 64 bits hold.
  for (std::string text : {"2023-02-29", "2024-13-01", "2024-01-02 24:00", "2024-1-2x", "02/01/24", "", "yesterday",
                           "13/13/2024", "2024-01-02 09:30-25:00", "2024-01-02 09:30:00.", "12345678", "1e9",
                           "Foo 2, 2024", "99999999999999999999"}) {
    Stamp stamp;
    EXPECT_FALSE(parse_stamp(text, stamp)) << text;
  }
}

TEST(Bars, NewestFirstIsReversedAndDisorderSorted) {
  // The close column stands first here, so columns must be matched by name, not by position.
  const Bars newest = read("date\tclose\topen\thigh\tlow\n2024-01-04\t3\t3\t3\t3\n2024-01-03\t2\t2\t2\t2\n2024-01-02\t1\t1\t1\t1\n");
  EXPECT_EQ(newest.notes, std::vector<std::string>{"newest bar first: reversed to oldest first"});
  EXPECT_EQ(newest.bars[0].close, 1.0f);
  EXPECT_EQ(newest.bars[2].close, 3.0f);
  // The days run 3, 2, 4, neither rising nor falling, so a reversal would not put them in order.
  const Bars mixed = read("date,open,high,low,close\n2024-01-03,2,2,2,2\n2024-01-02,1,1,1,1\n2024-01-04,3,3,3,3\n");
  EXPECT_EQ(mixed.notes, std::vector<std::string>{"bars not in date order: sorted oldest first"});
  EXPECT_EQ(mixed.dates, (std::vector<int32_t>{20240102, 20240103, 20240104}));
}

TEST(Bars, IntradayStampsAndTimeColumn) {
  const std::string text = "Date,Time,Open,High,Low,Close\n2024-01-02,09:30,1,1,1,1\n2024-01-02,09:35:10,2,2,2,2\n";
  const Bars bars = read(text);
  EXPECT_TRUE(bars.intraday);
  EXPECT_EQ(bars.bars[1].stamp, 20240102);  // the date, by default
  EXPECT_EQ(format_date(bars, 1), "2024-01-02 09:35:10");
  Mapping by_time;
  apply_map_option(by_time, "stamp=time");
  // Hours, minutes and seconds as digits, 9·10000 + 35·100 + 10 = 93510, not the 34510 seconds of
  // the day.
  EXPECT_EQ(read(text, by_time).bars[1].stamp, 93510);
}

TEST(Bars, MapOption) {
  Mapping mapping;
  // One option may hold several pairs, field names match in either case, and none leaves a field
  // unmapped although the file has an open column.
  apply_map_option(mapping, "close=adj_close,PRICEA=none");
  const Bars bars = read("date,open,high,low,close,adj_close\n2024-01-02,1,2,0.5,1.5,1.25\n", mapping);
  EXPECT_EQ(bars.bars[0].close, 1.25f);
  EXPECT_TRUE(std::isnan(bars.bars[0].priceA));
  for (const auto& [option, message] : std::vector<std::pair<std::string, std::string>>{
           {"close", "--map \"close\": expected FIELD=COLUMN, such as close=adj_close"},
           {"price=open", "--map \"price=open\": no bar field price (the fields: stamp, priceA, priceB, priceC, close, extraA, extraB, or open, high, low, volume, amount, date, time)"},
           {"stamp=open", "--map \"stamp=open\": the stamp takes date, time or none (--map date=COLUMN names the date column)"},
       }) {
    try {
      apply_map_option(mapping, option);
      // Reached only when the bad option was accepted without an Error.
      ADD_FAILURE() << option;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}
