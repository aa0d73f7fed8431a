// The HTML chart page of one bar file, its embedded data, and the index page of many.
#include "charts/chart_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <string_view>

#include "charts/chart_assets.h"
#include "charts/chart_scales.h"
#include "reading/dates.h"
#include "common/numbers.h"
#include "common/quote.h"

namespace barlines::cli {

namespace {

constexpr const char* library_version = BARLINES_CHART_LIBRARY_VERSION;

// The bar's date and time read as UTC, in seconds: the page shows it in UTC, so as the file has it.
int64_t bar_time(const Bars& bars, size_t i) {
  const int32_t date = bars.dates[i];
  return days_from_civil(date) * 86400 + bars.seconds[i];
}

// Every how many values the page is told where a value's text starts.
constexpr size_t mark_interval = 256;

// The floats from `from` on, appended as a JSON object: "values", an array of the numbers as the CSV
// writes them, null where JSON has no number; "special", the CSV's text of those ("nan", "inf", "-inf"),
// by index; and "marks", where in the page's data the text of every 256th value starts, so that the page
// finds a value's text without reading all before it.
template <class Value>
void append_series(std::string& json, size_t from, size_t n, Value value) {
  std::string special, marks;
  json += "{\"values\":[";
  for (size_t i = from; i < n; ++i) {
    if (i > from) json += ',';
    if ((i - from) % mark_interval == 0) {
      if (!marks.empty()) marks += ',';
      marks += std::to_string(json.size());
    }
    const float v = value(i);
    if (std::isfinite(v)) {
      append_float(json, v);
      continue;
    }
    json += "null";
    special += special.empty() ? "\"" : ",\"";
    special += std::to_string(i - from) + "\":\"";
    append_float(special, v);
    special += '"';
  }
  json += "],\"special\":{" + special + "},\"marks\":[" + marks + "]}";
}

// The bars' times as the first time, a unit (the largest that divides every step from one bar to the
// next: a day for daily bars, a minute for minute bars) and the steps in that unit.
void append_times(std::string& json, const Bars& bars) {
  const size_t n = bars.bars.size();
  int64_t unit = 0;
  for (size_t i = 1; i < n; ++i) unit = std::gcd(unit, bar_time(bars, i) - bar_time(bars, i - 1));
  if (unit == 0) unit = 86400;
  json += "\"start\":" + std::to_string(bar_time(bars, 0)) + ",\"unit\":" + std::to_string(unit) + ",\"steps\":[";
  for (size_t i = 1; i < n; ++i) {
    if (i > 1) json += ',';
    json += std::to_string((bar_time(bars, i) - bar_time(bars, i - 1)) / unit);
  }
  json += ']';
}

bool has_values(const Bars& bars, float tagBARDATA::*field) {
  for (const tagBARDATA& bar : bars.bars)
    if (!std::isnan(bar.*field)) return true;
  return false;
}

// A JSON string that cannot end the script element it stands in: "</script" and "<!--" are the only
// texts that could, and \u003c reads as the same "<".
std::string script_string(const std::string& text) {
  std::string safe;
  for (char c : json_string(text)) c == '<' ? safe += "\\u003c" : safe += c;
  return safe;
}

struct PaneLayout {
  std::vector<PanelGroup> panels;
  std::vector<size_t> pane;  // of each line, then of the volume when the bars have it
  size_t panes = 0;          // those always there
};

// The SVG chart's panels. Volume, when asked for, joins a lower one, or gets one of its own below them
// (as bars under the candles it would hide them).
PaneLayout lay_out(const Bars& bars, const std::vector<NamedLine>& lines, bool volume) {
  std::vector<Range> ranges;
  for (const NamedLine& line : lines) ranges.push_back(line_range(*line.line));
  if (volume) {
    Range r;
    for (const tagBARDATA& bar : bars.bars) r.add(bar.extraA);
    ranges.push_back(r);
  }
  PaneLayout layout{group_panels(price_range(bars), ranges), std::vector<size_t>(ranges.size()), 0};
  for (size_t p = 0; p < layout.panels.size(); ++p)
    for (size_t k : layout.panels[p].lines) layout.pane[k] = p;
  layout.panes = layout.panels.size();
  if (volume && layout.pane.back() == 0) layout.pane.back() = layout.panes;
  else if (volume && layout.panels[layout.pane.back()].lines.size() == 1) --layout.panes;
  return layout;
}

// The page's data, as JSON. The names come last, so that everything before them is ASCII and the marks
// count the same in bytes and in the page's characters.
std::string page_data(const Bars& bars, const std::vector<NamedLine>& lines) {
  const size_t n = bars.bars.size();
  const bool volume = has_values(bars, &tagBARDATA::extraA);
  const PaneLayout layout = lay_out(bars, lines, volume);
  std::string json = "{\"intraday\":" + std::string(bars.intraday ? "true" : "false") + ",";
  append_times(json, bars);
  json += ",\"candles\":" + std::string(has_full_bars(bars) ? "true" : "false") + ",\"markInterval\":" +
          std::to_string(mark_interval) + ",\"rising\":\"" + rising_colour + "\",\"falling\":\"" + falling_colour + "\"";
  const std::pair<const char*, float tagBARDATA::*> fields[] = {
      {"open", &tagBARDATA::priceA}, {"high", &tagBARDATA::priceB}, {"low", &tagBARDATA::priceC},
      {"close", &tagBARDATA::close}, {"volume", &tagBARDATA::extraA}};
  for (const auto& field : fields) {
    float tagBARDATA::*member = field.second;
    if (member == &tagBARDATA::extraA && !volume) continue;
    json += ",\"" + std::string(field.first) + "\":";
    append_series(json, 0, n, [&](size_t i) { return bars.bars[i].*member; });
  }
  if (volume) json += ",\"volumePane\":" + std::to_string(layout.pane.back());
  // Each panel's largest magnitude, which sets the decimals of its scale.
  json += ",\"panes\":" + std::to_string(layout.panes) + ",\"magnitudes\":[";
  for (size_t p = 0; p < layout.panels.size(); ++p) {
    const Range& r = layout.panels[p].range;
    json += p ? "," : "";
    append_float(json, r.empty() ? 0.0f : static_cast<float>(std::max(std::fabs(r.low), std::fabs(r.high))));
  }
  json += "],\"lines\":[";
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& line = *lines[k].line;
    const size_t first = static_cast<size_t>(std::clamp<int64_t>(line.first, 0, static_cast<int64_t>(n)));
    if (k) json += ',';
    json += "{\"colour\":\"" + std::string(line_colour(k)) + "\",\"first\":" +
            std::to_string(first) + ",\"pane\":" + std::to_string(layout.pane[k]) + ",\"series\":";
    append_series(json, first, n, [&](size_t i) { return line.values[i]; });
    json += '}';
  }
  json += "],\"names\":[";
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k) json += ',';
    json += script_string(lines[k].name);
  }
  return json + "],\"name\":" + script_string(bars.name) + "}";
}

// Replaces each @KEY@ of the template by its text; the texts themselves are not searched.
std::string fill(std::string_view page, const std::map<std::string_view, std::string_view>& texts) {
  std::string out;
  size_t at = 0;
  for (size_t open; (open = page.find('@', at)) != page.npos;) {
    const size_t close = page.find('@', open + 1);
    const auto text = close == page.npos ? texts.end() : texts.find(page.substr(open + 1, close - open - 1));
    if (text == texts.end()) {
      out += page.substr(at, open + 1 - at);
      at = open + 1;
      continue;
    }
    out += page.substr(at, open - at);
    out += text->second;
    at = close + 1;
  }
  out += page.substr(at);
  return out;
}

std::string notice() {
  return "Drawn with TradingView Lightweight Charts™ " + std::string(library_version) +
         ", copyright TradingView, Inc., under the Apache License 2.0, which includes fancy-canvas (MIT licence).";
}

// A file name as a relative link: everything but unreserved characters percent-encoded.
std::string link(const std::string& file) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : file) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool chart_page_available() { return chart_library_size > 0; }

std::string chart_page_unavailable() {
  return "this barlines was built without the chart library lightweight-charts that HTML charts embed: run "
         "tools/install-deps (it fetches the library with npm into node_modules/) and build again, or draw an .svg chart";
}

std::string write_chart_page(const Bars& bars, const std::vector<NamedLine>& lines) {
  const std::string title = escape_markup(bars.name);
  const std::string data = page_data(bars, lines);
  const std::string licence = escape_markup(std::string(embedded(chart_licence_bytes, chart_licence_size)));
  const std::string credit = escape_markup(notice());
  return fill(embedded(chart_page_bytes, chart_page_size), {{"TITLE", title},
                                                             {"NOTICE", credit},
                                                             {"LICENCE", licence},
                                                             {"LIBRARY", embedded(chart_library_bytes, chart_library_size)},
                                                             {"DATA", data}});
}

std::string write_chart_index(const std::vector<ChartPageEntry>& pages) {
  std::string rows;
  for (const ChartPageEntry& page : pages)
    rows += "<tr><td><a href=\"" + link(page.file) + "\">" + escape_markup(page.name) + "</a></td><td>" +
            std::to_string(page.bars) + "</td><td>" + escape_markup(page.first) + "</td><td>" + escape_markup(page.last) +
            "</td></tr>\n";
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Charts</title>\n<style>\n"
         "body { font: 14px Helvetica, Arial, sans-serif; color: #1f2937; margin: 24px; }\n"
         "table { border-collapse: collapse; } td, th { padding: 4px 14px 4px 0; text-align: left; }\n"
         "th { color: #6b7280; font-weight: normal; border-bottom: 1px solid #e5e7eb; }\n"
         "a { color: #2563eb; text-decoration: none; } a:hover { text-decoration: underline; }\n</style>\n</head>\n<body>\n"
         "<h1>Charts</h1>\n<table>\n<tr><th>Bars</th><th>Count</th><th>From</th><th>To</th></tr>\n" +
         rows + "</table>\n</body>\n</html>\n";
}

}  // namespace barlines::cli
