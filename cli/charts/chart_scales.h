// What the SVG chart and the HTML page share: the lines' colours, the bars' colours, and which lines share
// the bars' scale or a panel of their own below.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "lines/line.h"
#include "reading/bars.h"

namespace barlines::cli {

inline constexpr std::array<const char*, 10> line_palette{"#2563eb", "#f59e0b", "#7c3aed", "#db2777", "#0891b2",
                                                          "#ea580c", "#65a30d", "#475569", "#b45309", "#9333ea"};
inline const char* line_colour(size_t line) { return line_palette[line % line_palette.size()]; }
inline constexpr const char* rising_colour = "#26a69a";
inline constexpr const char* falling_colour = "#ef5350";

struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  bool condition = false;  // a line of 0s and 1s (a comparison, and, or, not), not the sum of ranges
  void add(double v);
  void add(const Range& r);
  bool empty() const { return low > high; }
  double span() const;
  // Another range reads well on this scale when it stays within one span of it either side.
  bool within(const Range& r) const;
  // Lines off the price scale share a panel only when neither is a flat line on the other's scale
  // (a date stamp beside volume, say).
  bool shares(const Range& r) const;
};

// The finite values of a line from its first valid index.
Range line_range(const Line& line);

// Whether every bar has its open, high and low, so that it can be drawn as a candle.
bool has_full_bars(const Bars& bars);
// The closes, with the highs and lows when every bar has them.
Range price_range(const Bars& bars);

struct PanelGroup {
  Range range;
  std::vector<size_t> lines;  // indices into the ranges given
};

// Panel 0 holds the bars and the lines on their scale (and lines without values); every other line joins
// the first panel whose range it shares, or opens a new one below. A condition line, whose values are 0
// and 1 only, always has a panel of its own below.
std::vector<PanelGroup> group_panels(const Range& prices, const std::vector<Range>& ranges);

// Text for HTML and SVG: <, >, & and " as entities, and whatever XML cannot hold (bytes that are no
// UTF-8, control characters, U+FFFE and U+FFFF) as U+FFFD, so that any file name gives a valid document.
std::string escape_markup(const std::string& text);

}  // namespace barlines::cli
