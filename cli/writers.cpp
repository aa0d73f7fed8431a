/*
 * Turns the bars of one file and the lines computed over them into a complete CSV, JSON or NDJSON
 * text, built in one string and returned. CSV and NDJSON go bar by bar across the lines, while
 * JSON writes all dates first and then each line's values in turn. The three share one test for
 * whether a line has reached its first valid index, but differ in how they write gaps, NaN and
 * infinities.
 */
#include "writers.h"

#include <cmath>
#include <cstdio>

#include "numbers.h"

namespace barlines::cli {

namespace {

// Wraps a field in quotes if it holds a comma, quote or line break, and doubles its own quotes: a
// "b" becomes "a ""b""".
void append_csv_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\n\r") == text.npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

bool valid(const Line& line, size_t index) { return static_cast<int64_t>(index) >= line.first; }

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string write_csv(const Bars& bars, const std::vector<NamedLine>& lines) {
  std::string out = "date";
  for (const NamedLine& line : lines) {
    out += ',';
    append_csv_field(out, line.name);
  }
  out += '\n';
  for (size_t i = 0; i < bars.bars.size(); ++i) {
    out += format_date(bars, i);
    for (const NamedLine& line : lines) {
      out += ',';
      if (valid(*line.line, i)) append_float(out, line.line->values[i]);
    }
    out += '\n';
  }
  return out;
}

std::string write_json(const Bars& bars, const std::vector<NamedLine>& lines) {
  std::string out = "{\n  \"bars\": " + json_string(bars.name) + ",\n  \"dates\": [";
  for (size_t i = 0; i < bars.bars.size(); ++i) out += (i ? ", " : "") + json_string(format_date(bars, i));
  out += "],\n  \"lines\": [";
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& line = *lines[k].line;
    out += k ? ",\n" : "\n";
    out += "    {\"name\": " + json_string(lines[k].name) + ", \"first\": " + std::to_string(line.first) + ", \"values\": [";
    for (size_t i = 0; i < line.values.size(); ++i) {
      if (i) out += ", ";
      const float value = line.values[i];
      // Validity comes first, so even a NaN or a number ahead of the first valid index is written
      // as null.
      if (!valid(line, i))
        out += "null";
      else if (std::isnan(value))
        out += "\"NaN\"";
      else if (std::isinf(value))
        out += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
      else
        append_float(out, value);
    }
    out += "]}";
  }
  // Without lines the array closes on the same line, as [].
  out += lines.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

std::string write_ndjson(const Bars& bars, const std::vector<NamedLine>& lines) {
  std::vector<std::string> keys;
  // Escaped once here rather than for every bar; the leading comma fits because date always comes
  // first in the object.
  for (const NamedLine& line : lines) keys.push_back(", " + json_string(line.name) + ": ");
  std::string out;
  for (size_t i = 0; i < bars.bars.size(); ++i) {
    out += "{\"date\": " + json_string(format_date(bars, i));
    for (size_t k = 0; k < lines.size(); ++k) {
      out += keys[k];
      // Read before the validity test, so values needs an entry for every bar, even those ahead of
      // first.
      const float value = lines[k].line->values[i];
      if (!valid(*lines[k].line, i) || std::isnan(value))
        out += "null";
      else if (std::isinf(value))
        out += value > 0 ? "1e999" : "-1e999";
      else
        append_float(out, value);
    }
    out += "}\n";
  }
  return out;
}

std::string write_lines(Format format, const Bars& bars, const std::vector<NamedLine>& lines) {
  switch (format) {
    case Format::json: return write_json(bars, lines);
    case Format::ndjson: return write_ndjson(bars, lines);
    // Leaves the switch for the return below, so every path returns a text.
    case Format::csv: break;
  }
  return write_csv(bars, lines);
}

}  // namespace barlines::cli
