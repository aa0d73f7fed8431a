// The date forms of every market, each read to its stamp, and texts that look like dates but are none.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reading/dates.h"

using namespace barlines::cli;

namespace {

// Gives parse_stamp one text at a time and checks the date it leaves in a Stamp, packed as year,
// month and day in one integer, or that it returns false. A form without a day gets the first of
// the month, so 2023-07 becomes 20230701. Two-digit years turn at 69: 3-Jan-69 is in 1969 and
// 3-Jan-68 in 2068.
TEST(Dates, FormsOfEveryMarket) {
  for (const auto& [text, date] : std::vector<std::pair<std::string, int32_t>>{
           {"2024-01-02", 20240102}, {"20240102", 20240102}, {"19991110.0", 19991110}, {"19991110.00", 19991110},
           {"31-Dec-10", 20101231}, {"3-Jan-69", 19690103}, {"3-Jan-68", 20680103}, {"02-Jan-2024", 20240102},
           {"2 Jan 24", 20240102}, {"Jan 2, 2024", 20240102}, {"Jan 23", 20230101}, {"Jan-2023", 20230101},
           {"January 2023", 20230101}, {"Dez 22", 20221201}, {"déc. 2022", 20221201}, {"janv. 2023", 20230101},
           {"juin 2023", 20230601}, {"juil. 2023", 20230701}, {"Mär 2023", 20230301}, {"Okt 2023", 20231001},
           {"ene 2023", 20230101}, {"set 2023", 20230901}, {"out 2023", 20231001}, {"gen 2023", 20230101},
           {"mag 2023", 20230501}, {"lis 2023", 20231101}, {"paź 2023", 20231001}, {"Şub 2023", 20230201},
           {"Ağu 2023", 20230801}, {"мая 2023", 20230501}, {"Дек 2023", 20231201}, {"2023-07", 20230701},
           {"2024年1月2日", 20240102}, {"2024年1月", 20240101}, {"2024년 1월 2일", 20240102}, {"2024년 1월", 20240101},
           {"02-Jan-24 09:30", 20240102},
       }) {
    Stamp stamp;
    EXPECT_TRUE(parse_stamp(text, stamp)) << text;
    EXPECT_EQ(stamp.date, date) << text;
  }
  // Near misses of accepted forms: .0 may follow YYYYMMDD but .5 may not, and Jan 23 is a month
  // and year while the single digit of Jan 2 makes no year.
  for (const std::string& text : {"19991110.5", "Jan 2", "Foo 2023", "2024-13", "31-Dec-1", "2024年13月", "Total"}) {
    Stamp stamp;
    EXPECT_FALSE(parse_stamp(text, stamp)) << text;
  }
}

}  // namespace
