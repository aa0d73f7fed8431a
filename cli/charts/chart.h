// An SVG chart of one bar file: the bars as candles (or, when they are too dense or lack open, high
// and low, as the close with its high-low range), every line over them with a legend of their names,
// dates along the axis, and one panel below for each group of lines on another scale (volume, say).
#pragma once

#include <string>
#include <vector>

#include "lines/line.h"
#include "reading/bars.h"

namespace barlines::cli {

std::string draw_chart(const Bars& bars, const std::vector<NamedLine>& lines);

}  // namespace barlines::cli
