// What the SVG and HTML charts share: colours, which lines share a panel, markup escaping.
#include "charts/chart_scales.h"

#include <algorithm>

#include "common/quote.h"

namespace barlines::cli {

// NaN and infinities are dropped here, so a range stays empty (low above high) until a finite
// value arrives.
void Range::add(double v) {
  if (!std::isfinite(v)) return;
  low = std::min(low, v);
  high = std::max(high, v);
}

// An empty range adds nothing, since its infinite bounds are dropped; `condition` is not carried
// over.
void Range::add(const Range& r) {
  add(r.low);
  add(r.high);
}

// A flat range has no width of its own, so its magnitude stands in, at least 1: flat at 5 gives 5,
// flat at 0 gives 1.
double Range::span() const { return high > low ? high - low : std::max(std::fabs(high), 1.0); }

// Prices of 100 to 120 have span 20, so they accept a range lying inside 80 to 140.
bool Range::within(const Range& r) const { return r.low >= low - span() && r.high <= high + span(); }

// `within` depends on which range is asked, so group_panels tries both ways round. Spans of 1000
// and 10 never share, as 10 * 50 is below 1000.
bool Range::shares(const Range& r) const {
  return within(r) && r.span() * 50 >= span() && span() * 50 >= r.span();
}

Range line_range(const Line& line) {
  Range r;
  bool zeros_and_ones = true;
  // A negative first index is raised to 0 before the cast, which would otherwise make it huge.
  for (size_t i = static_cast<size_t>(std::max<int64_t>(line.first, 0)); i < line.values.size(); ++i) {
    const float v = line.values[i];
    r.add(v);
    zeros_and_ones = zeros_and_ones && (v == 0 || v == 1 || std::isnan(v));
  }
  // A line of NaN alone passes the 0-or-1 test, so the emptiness check keeps it from counting as a
  // condition.
  r.condition = zeros_and_ones && !r.empty();
  return r;
}

bool has_full_bars(const Bars& bars) {
  return std::all_of(bars.bars.begin(), bars.bars.end(), [](const tagBARDATA& bar) {
    return std::isfinite(bar.priceA) && std::isfinite(bar.priceB) && std::isfinite(bar.priceC);
  });
}

Range price_range(const Bars& bars) {
  Range prices;
  const bool full = has_full_bars(bars);
  for (const tagBARDATA& bar : bars.bars) {
    prices.add(bar.close);
    if (full) prices.add(bar.priceB), prices.add(bar.priceC);
  }
  return prices;
}

std::vector<PanelGroup> group_panels(const Range& prices, const std::vector<Range>& ranges) {
  std::vector<PanelGroup> panels(1);
  panels[0].range = prices;
  // Panel 0 is tested against the fixed `prices`, not its grown range, so line order cannot change
  // who joins it. Lower panels are tested against ranges that grow with each line, so there order
  // matters.
  for (size_t k = 0; k < ranges.size(); ++k) {
    const Range& r = ranges[k];
    PanelGroup* home = nullptr;
    // A condition's 0s and 1s read apart from the prices and from each other: a panel of its own.
    if (!r.condition && (r.empty() || prices.empty() || prices.within(r))) home = &panels[0];
    for (size_t p = 1; !home && !r.condition && p < panels.size(); ++p)
      if (!panels[p].range.condition && (panels[p].range.shares(r) || r.shares(panels[p].range))) home = &panels[p];
    if (!home) {
      home = &panels.emplace_back();
      home->range.condition = r.condition;
    }
    home->lines.push_back(k);
    home->range.add(r);
  }
  return panels;
}

std::string escape_markup(const std::string& text) {
  std::string out;
  for (size_t k = 0; k < text.size();) {
    char32_t c;
    const size_t length = utf8_sequence(std::string_view(text).substr(k), c);
    // The length is tested first, so `c` is not read when no sequence was decoded.
    if (length == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
      out += "\xEF\xBF\xBD";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out.append(text, k, length);
    // An undecodable byte is stepped over singly, so the loop always advances.
    k += length ? length : 1;
  }
  return out;
}

}  // namespace barlines::cli
