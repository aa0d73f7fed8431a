// The library computes one line: the five-bar average of the close.
#include <gtest/gtest.h>

#include <vector>

#include "exports.h"

TEST(Smoke, FiveBarAverageOfClose) {
  std::vector<tagBARDATA> bars(10);
  for (int i = 0; i < 10; ++i) bars[i].close = float(i);
  std::vector<float> result(10, -7.0f);
  float five = 5;
  tagCALCINFO info{};
  info.barCount = 10;
  info.bars = bars.data();
  info.param1Start = -1;
  info.param1 = &five;
  info.result = result.data();
  EXPECT_EQ(MYMACLOSE(&info), 4);
  EXPECT_EQ(result[3], -7.0f);
  EXPECT_EQ(result[4], 2.0f);
  EXPECT_EQ(result[9], 7.0f);
}
