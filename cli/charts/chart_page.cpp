// The HTML chart page of one bar file, its embedded data, and the index page of many.
#include "charts/chart_page.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <tuple>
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

#ifdef BARLINES_HAVE_ZLIB
#include <zlib.h>
#endif

namespace barlines::cli {

namespace {

constexpr const char* library_version = BARLINES_CHART_LIBRARY_VERSION;

// The bar's date and time read as UTC, in seconds: the page shows it in UTC, so as the file has it.
int64_t bar_time(const Bars& bars, size_t i) {
  const int32_t date = bars.dates[i];
  return days_from_civil(date) * 86400 + bars.seconds[i];
}

// The page's numbers travel as whole numbers in one binary block: each series' residuals (the step from
// one value to the next, zigzagged so that small steps of either sign are small), split into four byte
// planes so that the high bytes, mostly zero, lie together; the block deflated when zlib is there, then
// base64. The page rebuilds every float's exact bits from them.
std::string base64(const std::string& bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 |
                           (left > 1 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                           (left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0);
    text += digits[group >> 18];
    text += digits[group >> 12 & 63];
    text += left > 1 ? digits[group >> 6 & 63] : '=';
    text += left > 2 ? digits[group & 63] : '=';
  }
  return text;
}

class Packed {
 public:
  // The residuals' place in the block, for the page's JSON.
  std::string add(const std::vector<uint32_t>& residuals) {
    const size_t at = bytes_.size(), n = residuals.size();
    bytes_.resize(at + 4 * n);
    for (size_t plane = 0; plane < 4; ++plane)
      for (size_t i = 0; i < n; ++i) bytes_[at + plane * n + i] = static_cast<char>(residuals[i] >> (8 * plane));
    return "\"at\":" + std::to_string(at) + ",\"count\":" + std::to_string(n);
  }
  // The block as the page embeds it, and whether it is deflated.
  std::pair<std::string, bool> text() const;

 private:
  std::string bytes_;
};

std::pair<std::string, bool> Packed::text() const {
#ifdef BARLINES_HAVE_ZLIB
  uLongf size = compressBound(bytes_.size());
  std::string deflated(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(bytes_.data()),
                bytes_.size(), Z_BEST_SPEED) == Z_OK) {
    deflated.resize(size);
    return {base64(deflated), true};
  }
#endif
  return {base64(bytes_), false};
}

uint32_t zigzag(uint32_t step) { return (step << 1) ^ (0u - (step >> 31)); }

constexpr double powers_of_ten[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The fewest decimals d such that every value is float(n / 10^d) for a whole n of 32 bits (prices of
// two decimals, volumes of none), else -1: then the floats' bits are the whole numbers. The page
// computes n / 10^d in doubles and rounds to float as this does, so the bits come back exactly.
int decimals(const std::vector<float>& values) {
  for (int d = 0; d < static_cast<int>(std::size(powers_of_ten)); ++d) {
    const auto whole = [&](float v) {
      // As the whole number itself: a -0 becomes 0, which would not give it back.
      const double n = std::nearbyint(static_cast<double>(v) * powers_of_ten[d]);
      return std::fabs(n) < 2147483648.0 &&
             std::bit_cast<uint32_t>(static_cast<float>(static_cast<int32_t>(n) / powers_of_ten[d])) == std::bit_cast<uint32_t>(v);
    };
    if (std::all_of(values.begin(), values.end(), whole)) return d;
  }
  return -1;
}

// A series of floats as residuals of its whole numbers: `{"at":..,"count":..,"decimals":d}`.
std::string append_series(Packed& packed, const std::vector<float>& values) {
  const int d = decimals(values);
  std::vector<uint32_t> residuals(values.size());
  uint32_t previous = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const uint32_t whole = d < 0 ? std::bit_cast<uint32_t>(values[i])
                                 : static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(values[i] * powers_of_ten[d])));
    residuals[i] = zigzag(whole - previous);
    previous = whole;
  }
  return "{" + packed.add(residuals) + ",\"decimals\":" + std::to_string(d) + "}";
}

// The bars' times as the first time, a unit (the largest that divides every step from one bar to the
// next: a day for daily bars, a minute for minute bars) and the steps in that unit.
void append_times(std::string& json, Packed& packed, const Bars& bars) {
  const size_t n = bars.bars.size();
  int64_t unit = 0;
  for (size_t i = 1; i < n; ++i) unit = std::gcd(unit, bar_time(bars, i) - bar_time(bars, i - 1));
  if (unit == 0) unit = 86400;
  std::vector<uint32_t> steps(n > 0 ? n - 1 : 0);
  for (size_t i = 1; i < n; ++i) steps[i - 1] = zigzag(static_cast<uint32_t>((bar_time(bars, i) - bar_time(bars, i - 1)) / unit));
  json += "\"start\":" + std::to_string(bar_time(bars, 0)) + ",\"unit\":" + std::to_string(unit) + ",\"steps\":{" +
          packed.add(steps) + "}";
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

// The page's data: JSON, which places each series in the packed block, and the block's text.
struct PageData {
  std::string json, packed;
  bool deflated = false;
};

PageData page_data(const Bars& bars, const std::vector<NamedLine>& lines) {
  const size_t n = bars.bars.size();
  const bool volume = has_values(bars, &tagBARDATA::extraA);
  const PaneLayout layout = lay_out(bars, lines, volume);
  Packed packed;
  std::string json = "{\"intraday\":" + std::string(bars.intraday ? "true" : "false") + ",";
  append_times(json, packed, bars);
  json += ",\"candles\":" + std::string(has_full_bars(bars) ? "true" : "false") + ",\"rising\":\"" + rising_colour +
          "\",\"falling\":\"" + falling_colour + "\"";
  const std::pair<const char*, float tagBARDATA::*> fields[] = {
      {"open", &tagBARDATA::priceA}, {"high", &tagBARDATA::priceB}, {"low", &tagBARDATA::priceC},
      {"close", &tagBARDATA::close}, {"volume", &tagBARDATA::extraA}};
  std::vector<float> values(n);
  for (const auto& field : fields) {
    float tagBARDATA::*member = field.second;
    if (member == &tagBARDATA::extraA && !volume) continue;
    std::transform(bars.bars.begin(), bars.bars.end(), values.begin(), [&](const tagBARDATA& bar) { return bar.*member; });
    json += ",\"" + std::string(field.first) + "\":" + append_series(packed, values);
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
    json += "{\"colour\":\"" + std::string(line_colour(k)) + "\",\"first\":" + std::to_string(first) +
            ",\"pane\":" + std::to_string(layout.pane[k]) + ",\"series\":" +
            append_series(packed, std::vector<float>(line.values.begin() + first, line.values.begin() + n));
    json += '}';
  }
  json += "],\"names\":[";
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k) json += ',';
    json += script_string(lines[k].name);
  }
  PageData data;
  std::tie(data.packed, data.deflated) = packed.text();
  data.json = "{\"deflated\":" + std::string(data.deflated ? "true," : "false,") + json.substr(1) + "],\"name\":" +
              script_string(bars.name) + "}";
  return data;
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
  const PageData data = page_data(bars, lines);
  const std::string licence = escape_markup(std::string(embedded(chart_licence_bytes, chart_licence_size)));
  const std::string credit = escape_markup(notice());
  return fill(embedded(chart_page_bytes, chart_page_size), {{"TITLE", title},
                                                             {"NOTICE", credit},
                                                             {"LICENCE", licence},
                                                             {"LIBRARY", embedded(chart_library_bytes, chart_library_size)},
                                                             {"DATA", data.json},
                                                             {"PACKED", data.packed}});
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
