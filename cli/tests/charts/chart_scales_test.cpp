// Which lines share the bars' scale and which get a panel below: a condition line (0s and 1s) always
// one of its own, even where its values lie within the prices.
#include <gtest/gtest.h>

#include <cmath>

#include "charts/chart_scales.h"

using namespace barlines::cli;

namespace {

Line line(std::vector<float> values, int64_t first = 0) { return {std::move(values), first}; }

}  // namespace

TEST(ChartScales, ConditionLinesHaveAPanelEach) {
  const float nan = std::nanf("");
  EXPECT_TRUE(line_range(line({0, 1, 1, nan, 0})).condition);
  EXPECT_TRUE(line_range(line({7, 1, 0}, 1)).condition);  // before the first valid index: no part of it
  EXPECT_FALSE(line_range(line({0, 0.5f, 1})).condition);
  EXPECT_FALSE(line_range(line({nan, nan})).condition);

  Range prices;
  prices.add(0.5), prices.add(1.5);  // a cheap share: its prices cover 0 and 1
  const std::vector<Range> ranges{line_range(line({1, 0, 1})), line_range(line({0.8f, 1.2f, 0.9f})),
                                  line_range(line({0, 0, 1})), line_range(line({100, 200, 300})),
                                  line_range(line({150, 250, 120}))};
  const std::vector<PanelGroup> panels = group_panels(prices, ranges);
  ASSERT_EQ(panels.size(), 4u);
  EXPECT_EQ(panels[0].lines, (std::vector<size_t>{1}));
  EXPECT_EQ(panels[1].lines, (std::vector<size_t>{0}));
  EXPECT_EQ(panels[2].lines, (std::vector<size_t>{2}));
  EXPECT_EQ(panels[3].lines, (std::vector<size_t>{3, 4}));
}
