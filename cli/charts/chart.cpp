// The SVG chart of one bar file: candles or ranges, the lines, their panels, the date axis.
#include "charts/chart.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "charts/chart_scales.h"

namespace barlines::cli {

namespace {

// All in pixels. The left margin holds the value labels, the top one the title and the bottom one
// the dates. The plot is 1200 - 72 - 24 = 1104 wide.
constexpr double width = 1200, left = 72, right = 24, top = 52, price_height = 440, panel_height = 170,
                 panel_gap = 26, bottom = 44;
// A group of lines sharing one scale, with its place on the chart. y is the upper edge, as SVG
// counts y downwards.
struct Panel : PanelGroup {
  double y = 0, height = 0;
  bool prices = false;
};

// For coordinates and sizes only, where a tenth of a pixel is fine enough; values on the axis go
// through tick_label.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// Roughly, in pixels at 12 px Helvetica: capitals are wider than digits, punctuation narrower.
double text_width(const std::string& text) {
  // "MA20" comes to 8 + 8 + 6.7 + 6.7 = 29.4. The loop counts bytes, so a character of several
  // UTF-8 bytes is added up byte by byte.
  double w = 0;
  for (char c : text) w += std::isupper(static_cast<unsigned char>(c)) ? 8.0 : std::isalnum(static_cast<unsigned char>(c)) ? 6.7 : 3.6;
  return w;
}

// A polyline through the finite values from index `from` on, broken where a value is not finite. Where
// bars outnumber pixels, each pixel column keeps only its first, lowest, highest and last point, which
// draws the same picture from far fewer points.
template <class Value, class X, class Y>
std::string polyline(size_t from, size_t n, Value value, X x_of, Y y_of) {
  std::string path;
  // open means a pixel column is being collected; drawing means the next point continues the line
  // with L instead of starting a new piece with M.
  bool drawing = false, open = false;
  size_t first = 0, low = 0, high = 0, last = 0;
  double column = 0;
  const auto flush = [&] {
    if (!open) return;
    size_t points[4] = {first, low, high, last};
    // The four are bar indices, sorted so that the path runs from left to right. A bar that is
    // both first and lowest, say, then appears twice in a row and is written once.
    std::sort(points, points + 4);
    for (size_t k = 0; k < 4; ++k) {
      if (k && points[k] == points[k - 1]) continue;
      path += (drawing ? " L" : (path.empty() ? "M" : " M")) + number(x_of(points[k])) + " " + number(y_of(value(points[k])));
      drawing = true;
    }
    open = false;
  };
  for (size_t i = from; i < n; ++i) {
    const double v = value(i);
    if (!std::isfinite(v)) {
      // The collected column is written before drawing is cleared, as flush sets it again. The
      // next finite value then starts a new piece, which makes the gap.
      flush();
      drawing = false;
      continue;
    }
    // column means something only while open is set. Up to 1104 bars on this chart each have a
    // pixel column to themselves, so no point is dropped.
    if (!open || std::floor(x_of(i)) != column) {
      flush();
      open = true;
      column = std::floor(x_of(i));
      first = low = high = last = i;
      continue;
    }
    if (v < value(low)) low = i;
    if (v > value(high)) high = i;
    last = i;
  }
  // The last column has no successor that would write it.
  flush();
  return path;
}

// About seven ticks at 1, 2, 2.5 or 5 times a power of ten.
double tick_step(const Range& r) {
  // The span must be above zero for the logarithm. A span of 108 gives raw 13.5 and magnitude 10;
  // 10 is too small, so the step is 20.
  const double raw = r.span() / 8;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0})
    if (m * magnitude >= raw) return m * magnitude;
  // Reached when raw is above 5 times the magnitude: 70 gives 100.
  return 10 * magnitude;
}

std::string tick_label(double v, double step) {
  char text[32];
  if (std::fabs(v) < step * 1e-6) v = 0;  // no "-0" from the tick arithmetic
  // Counting the step as well gives zero the unit of its axis: 0 with a step of 2000000 is
  // labelled "0M".
  const double size = std::max(std::fabs(v), step);
  const char* suffix = "";
  double scale = 1;
  if (size >= 1e9) suffix = "G", scale = 1e9;
  else if (size >= 1e6) suffix = "M", scale = 1e6;
  else if (size >= 1e4) suffix = "k", scale = 1e3;
  const double scaled_step = step / scale;
  // Enough decimals to tell neighbouring ticks apart. The small 1e-9 keeps a rounding error in the
  // logarithm from adding a digit to a step such as 0.01.
  int decimals = scaled_step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(scaled_step) - 1e-9));
  // A step of 2.5 or 0.25 needs one digit more than its size suggests: 0.25 starts with 1 decimal,
  // 0.25 * 10 = 2.5 is not whole, so it gets 2.
  if (std::fabs(scaled_step * std::pow(10.0, decimals) - std::round(scaled_step * std::pow(10.0, decimals))) > 1e-6) ++decimals;
  std::snprintf(text, sizeof text, "%.*f%s", decimals, v / scale, suffix);
  return text;
}

struct Tick {
  size_t bar;
  std::string label;
};

// Needs at least one bar, and dates in ascending order.
std::vector<Tick> date_ticks(const Bars& bars) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const size_t n = bars.bars.size();
  std::vector<Tick> ticks;
  // Months are counted through from year 0, so that differences work across years: August 2004 is
  // 2004 * 12 + 7 = 24055.
  const int first_month = bars.dates.front() / 10000 * 12 + bars.dates.front() / 100 % 100 - 1;
  const int last_month = bars.dates.back() / 10000 * 12 + bars.dates.back() / 100 % 100 - 1;
  if (last_month - first_month >= 3) {
    int interval = 1;
    // Takes the first interval that gives at most nine steps, or 120 months if none does. For a
    // span of 60 months, 6 gives 10 and is too fine, so it is 12.
    for (int candidate : {1, 2, 3, 6, 12, 24, 60, 120}) {
      interval = candidate;
      if ((last_month - first_month) / candidate <= 9) break;
    }
    size_t bar = 0;
    // Starts at the first multiple of the interval after the first month. From 24055 with interval
    // 3 that is 24057, October 2004; yearly intervals fall on January.
    for (int month = (first_month / interval + 1) * interval; month <= last_month; month += interval) {
      // The first of the month as YYYYMMDD, 20041001 for 24057. The tick goes to the first bar on
      // or after it, since that day itself may have no bar. The search never goes back, as the
      // dates ascend.
      const int32_t boundary = (month / 12) * 10000 + (month % 12 + 1) * 100 + 1;
      while (bar < n && bars.dates[bar] < boundary) ++bar;
      if (bar >= n) break;
      const std::string year = std::to_string(month / 12);
      // The year on the first tick and on every January.
      const bool with_year = ticks.empty() || month % 12 == 0;
      ticks.push_back({bar, interval >= 12 ? year : std::string(months[month % 12]) + (with_year ? " " + year : "")});
    }
    return ticks;
  }
  const size_t count = std::min<size_t>(n, 8);
  for (size_t k = 0; k < count; ++k) {
    // Spreads the ticks evenly with the first and last bar included: 100 bars give 0, 14, 28, 42,
    // 56, 70, 84 and 99. A single bar is handled apart to avoid dividing by zero.
    const size_t bar = count == 1 ? 0 : k * (n - 1) / (count - 1);
    std::string label = format_date(bars, bar);
    if (bars.intraday) label = label.substr(5, 11);  // MM-DD HH:MM
    ticks.push_back({bar, label});
  }
  return ticks;
}

// The horizontal scale: one slot of `step` pixels per bar across the plot.
struct Frame {
  size_t n;
  // Members are initialised in the order they are declared, so plot_width has to stay before step,
  // which is computed from it.
  double plot_width, step;
  explicit Frame(size_t bars) : n(bars), plot_width(width - left - right), step(plot_width / static_cast<double>(bars)) {}
  // The middle of the bar's slot: with 100 bars a step is 11.04, and bar 0 lies at 72 + 5.52 =
  // 77.52.
  double x_of(size_t i) const { return left + (static_cast<double>(i) + 0.5) * step; }
};

// The top of the range lands on panel.y and the bottom on the lower edge. The two ends must
// differ, or this divides by zero.
double y_in(const Panel& panel, double v) {
  return panel.y + panel.height * (panel.range.high - v) / (panel.range.high - panel.range.low);
}

struct Layout {
  std::vector<Panel> panels;
  std::vector<Range> ranges;  // of each line
  bool full_bars = true;      // every bar has open, high and low
  bool candles = false;
  double height = 0;
};

// The price panel, and a panel for each group of lines on another scale; each panel's range padded and
// its place down the chart.
Layout lay_out(const Bars& bars, const std::vector<NamedLine>& lines, const Frame& frame) {
  Layout layout;
  // Candles need open, high and low, and room to be seen.
  layout.full_bars = has_full_bars(bars);
  // Three pixels per bar allow candles for up to 1104 / 3 = 368 bars.
  layout.candles = layout.full_bars && frame.step >= 3;

  // One range per line, in the order of lines, so an index from panel.lines fits both.
  for (const NamedLine& line : lines) layout.ranges.push_back(line_range(*line.line));
  std::vector<Panel>& panels = layout.panels;
  for (PanelGroup& group : group_panels(price_range(bars), layout.ranges)) panels.push_back({std::move(group)});
  // Relies on group_panels returning the price group first, and at least that one.
  panels[0].prices = true;
  for (Panel& panel : panels) {
    // A panel without values still needs a scale for y_in and tick_step, so it gets 0 to 1.
    if (panel.range.empty()) panel.range.add(0), panel.range.add(1);
    // Taken before either end moves, so both get the same margin: 100 to 200, a span of 100,
    // becomes 96 to 204.
    const double pad = panel.range.span() * 0.04;
    panel.range.low -= pad, panel.range.high += pad;
  }
  double y = top;
  for (Panel& panel : panels) {
    panel.y = y;
    panel.height = panel.prices ? price_height : panel_height;
    y += panel.height + panel_gap;
  }
  // The gap after the last panel is taken back. The price panel alone gives 52 + 440 + 44 = 536.
  layout.height = y - panel_gap + bottom;
  return layout;
}

// The opening tag, the background, the file's name and its dates.
std::string title(const Bars& bars, double height) {
  // There must be at least one bar, as n - 1 would wrap round for none. The svg element is left
  // open for draw_chart to close.
  const size_t n = bars.bars.size();
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" + number(height) +
                    "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\" font-family=\"Helvetica, Arial, sans-serif\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + number(left) + "\" y=\"30\" font-size=\"17\" font-weight=\"bold\" fill=\"#1f2937\">" + escape_markup(bars.name) +
         "</text>\n<text x=\"" + number(width - right) + "\" y=\"30\" font-size=\"13\" fill=\"#6b7280\" text-anchor=\"end\">" +
         format_date(bars, 0) + " to " + format_date(bars, n - 1) + ", " + std::to_string(n) + " bars</text>\n";
  return svg;
}

// Panel p's clip path, background, value grid with its labels, and date grid (labelled under the last
// panel).
std::string grid(const Panel& panel, size_t p, bool last, const std::vector<Tick>& ticks, const Frame& frame) {
  // draw_chart builds the same id for its clip-path, so the two must change together.
  const std::string clip = "panel" + std::to_string(p);
  std::string svg = "<clipPath id=\"" + clip + "\"><rect x=\"" + number(left) + "\" y=\"" + number(panel.y) + "\" width=\"" +
                    number(frame.plot_width) + "\" height=\"" + number(panel.height) + "\"/></clipPath>\n";
  svg += "<rect x=\"" + number(left) + "\" y=\"" + number(panel.y) + "\" width=\"" + number(frame.plot_width) + "\" height=\"" +
         number(panel.height) + "\" fill=\"#fbfbfd\" stroke=\"#d1d5db\"/>\n";
  const double tick = tick_step(panel.range);
  // Starts at the first multiple of the step inside the range: from 96 with step 20, ceil(4.8) *
  // 20 = 100.
  for (double v = std::ceil(panel.range.low / tick) * tick; v <= panel.range.high; v += tick) {
    const std::string yv = number(y_in(panel, v));
    svg += "<line x1=\"" + number(left) + "\" x2=\"" + number(width - right) + "\" y1=\"" + yv + "\" y2=\"" + yv +
           "\" stroke=\"#e5e7eb\"/>\n<text x=\"" + number(left - 8) + "\" y=\"" + yv +
           "\" dy=\"4\" font-size=\"11\" fill=\"#6b7280\" text-anchor=\"end\">" + tick_label(v, tick) + "</text>\n";
  }
  for (const Tick& t : ticks) {
    const std::string xv = number(frame.x_of(t.bar));
    svg += "<line x1=\"" + xv + "\" x2=\"" + xv + "\" y1=\"" + number(panel.y) + "\" y2=\"" + number(panel.y + panel.height) +
           "\" stroke=\"#eef0f3\"/>\n";
    // Labels near an edge are anchored inside the chart.
    const double x = frame.x_of(t.bar);
    const char* anchor = x < left + 40 ? "start" : x > width - right - 40 ? "end" : "middle";
    if (last)
      svg += "<text x=\"" + xv + "\" y=\"" + number(panel.y + panel.height + 18) + "\" font-size=\"11\" fill=\"#6b7280\" text-anchor=\"" +
             anchor + "\">" + escape_markup(t.label) + "</text>\n";
  }
  return svg;
}

std::string candles(const Bars& bars, const Panel& panel, const Frame& frame) {
  std::string svg;
  const double body = std::max(1.0, frame.step * 0.7);
  for (size_t i = 0; i < frame.n; ++i) {
    const tagBARDATA& b = bars.bars[i];
    // A close equal to priceA counts as rising.
    const char* colour = b.close >= b.priceA ? rising_colour : falling_colour;
    // The larger price has the smaller y, so bottom_y - top_y is the height of the body. Where
    // both prices are equal, the body is still drawn 1 pixel high.
    const double top_y = y_in(panel, std::max(b.priceA, b.close)), bottom_y = y_in(panel, std::min(b.priceA, b.close));
    const std::string x = number(frame.x_of(i));
    svg += "<line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + number(y_in(panel, b.priceB)) + "\" y2=\"" +
           number(y_in(panel, b.priceC)) + "\" stroke=\"" + colour + "\"/><rect x=\"" + number(frame.x_of(i) - body / 2) +
           "\" y=\"" + number(top_y) + "\" width=\"" + number(body) + "\" height=\"" +
           number(std::max(1.0, bottom_y - top_y)) + "\" fill=\"" + colour + "\"/>\n";
  }
  return svg;
}

// High above, low below: one point per pixel column, its highest high and lowest low.
std::string high_low_band(const Bars& bars, const Panel& panel, const Frame& frame) {
  struct Column {
    double x, high, low;
  };
  std::vector<Column> columns;
  for (size_t i = 0; i < frame.n; ++i) {
    const tagBARDATA& b = bars.bars[i];
    // A column keeps the x of its first bar, and later bars with the same whole pixel only widen
    // its high and low.
    if (columns.empty() || std::floor(frame.x_of(i)) != std::floor(columns.back().x))
      columns.push_back({frame.x_of(i), b.priceB, b.priceC});
    // The explicit double is needed because one argument is a double and the other a float.
    columns.back().high = std::max<double>(columns.back().high, b.priceB);
    columns.back().low = std::min<double>(columns.back().low, b.priceC);
  }
  std::string band = "<path fill=\"#cbd5e1\" fill-opacity=\"0.9\" d=\"M";
  for (size_t c = 0; c < columns.size(); ++c)
    band += (c ? " L" : "") + number(columns[c].x) + " " + number(y_in(panel, columns[c].high));
  // The lows run back from right to left, so that the outline closes around the band. Testing
  // before the decrement lets the unsigned index reach 0 without wrapping.
  for (size_t c = columns.size(); c-- > 0;) band += " L" + number(columns[c].x) + " " + number(y_in(panel, columns[c].low));
  return band + " Z\"/>\n";
}

// The bars: candles, or the close with its high-low range where they are too dense or incomplete.
std::string prices(const Bars& bars, const Panel& panel, const Layout& layout, const Frame& frame) {
  if (layout.candles) return candles(bars, panel, frame);
  std::string svg = layout.full_bars ? high_low_band(bars, panel, frame) : "";
  const auto close = [&](size_t i) { return double{bars.bars[i].close}; };
  const auto x_of = [&](size_t i) { return frame.x_of(i); };
  const auto y_of = [&](double v) { return y_in(panel, v); };
  // The close comes after the band, and so is painted over it.
  return svg + "<path fill=\"none\" stroke=\"#4b5563\" stroke-width=\"1\" d=\"" + polyline(0, frame.n, close, x_of, y_of) +
         "\"/>\n";
}

std::string line_paths(const std::vector<NamedLine>& lines, const Panel& panel, const Frame& frame) {
  std::string svg;
  const auto x_of = [&](size_t i) { return frame.x_of(i); };
  const auto y_of = [&](double v) { return y_in(panel, v); };
  // The index into lines also picks the colour, as it does in the legend, so the two agree.
  for (size_t k : panel.lines) {
    const Line& line = *lines[k].line;
    const auto value = [&](size_t i) { return double{line.values[i]}; };
    // Clamped while still signed, since a negative first would turn into a huge size_t. A first
    // beyond the last bar becomes n, and the path stays empty.
    const std::string path = polyline(static_cast<size_t>(std::clamp<int64_t>(line.first, 0, static_cast<int64_t>(frame.n))),
                                      frame.n, value, x_of, y_of);
    if (!path.empty())
      svg += "<path fill=\"none\" stroke=\"" + std::string(line_colour(k)) +
             "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" d=\"" + path + "\"/>\n";
  }
  return svg;
}

// The legend, in the panel's top left corner.
std::string legend(const std::vector<NamedLine>& lines, const Panel& panel, const Layout& layout) {
  double lx = left + 10, ly = panel.y + 10;
  // Collected apart because the box behind them must come first in the output, while its size is
  // known only once all entries are placed.
  std::string entries;
  double legend_right = lx;
  for (size_t k : panel.lines) {
    const std::string name = lines[k].name + (layout.ranges[k].empty() ? " (no values)" : "");
    const double entry_width = 28 + text_width(name) + 14;
    // An entry that does not fit starts a new row, unless it is the first in its row: a name too
    // wide for the chart would otherwise leave an empty row above it.
    if (lx + entry_width > width - right - 10 && lx > left + 10) lx = left + 10, ly += 18;
    entries += "<rect x=\"" + number(lx + 6) + "\" y=\"" + number(ly + 7) + "\" width=\"18\" height=\"3\" rx=\"1\" fill=\"" +
               std::string(line_colour(k)) + "\"/><text x=\"" + number(lx + 30) + "\" y=\"" + number(ly + 12) +
               "\" font-size=\"12\" fill=\"#1f2937\">" + escape_markup(name) + "</text>\n";
    lx += entry_width;
    // The widest row sets the width of the box, which need not be the last one.
    legend_right = std::max(legend_right, lx);
  }
  if (entries.empty()) return "";
  return "<rect x=\"" + number(left + 8) + "\" y=\"" + number(panel.y + 8) + "\" width=\"" + number(legend_right - left - 6) +
         "\" height=\"" + number(ly - panel.y + 12) + "\" rx=\"4\" fill=\"#ffffff\" fill-opacity=\"0.85\" stroke=\"#e5e7eb\"/>\n" +
         entries;
}

}  // namespace

// Needs at least one bar, since Frame divides by their number. SVG paints later elements over
// earlier ones, so the order of the calls is the stacking: grid, prices, lines, then the legend on
// top.
std::string draw_chart(const Bars& bars, const std::vector<NamedLine>& lines) {
  const Frame frame(bars.bars.size());
  const Layout layout = lay_out(bars, lines, frame);
  std::string svg = title(bars, layout.height);
  const std::vector<Tick> ticks = date_ticks(bars);
  for (size_t p = 0; p < layout.panels.size(); ++p) {
    const Panel& panel = layout.panels[p];
    svg += grid(panel, p, p + 1 == layout.panels.size(), ticks, frame);
    // The clip keeps strokes from running into the neighbouring panels. The legend is added after
    // the group is closed and so is not cut.
    svg += "<g clip-path=\"url(#panel" + std::to_string(p) + ")\">\n";
    if (panel.prices) svg += prices(bars, panel, layout, frame);
    svg += line_paths(lines, panel, frame) + "</g>\n";
    svg += legend(lines, panel, layout);
  }
  return svg + "</svg>\n";
}

}  // namespace barlines::cli
