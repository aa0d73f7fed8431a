// Fuzzes the writers with hostile names and values: a bar file's name and line names of any bytes
// (quotes, separators, line breaks, escapes, NULs, invalid UTF-8), every kind of float, first valid
// indices anywhere, dates of any integer, and any number of threads. The CSV must read back to the same
// fields and bits, the JSON must be valid, the SVG valid UTF-8 with its markup intact, and every
// number of threads must give the bytes of one.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "charts/chart.h"
#include "common/error.h"
#include "message_checks.h"
#include "reading/csv.h"
#include "writing/writers.h"

using namespace barlines::cli;
using fuzz::require;

namespace {

constexpr uint32_t special_values[] = {
    0x00000000u, 0x80000000u, 0x00000001u, 0x80000001u, 0x007fffffu, 0x00800000u, 0x7f7fffffu, 0xff7fffffu,
    0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00000u, 0x7f800001u, 0x7fa5a5a5u, 0x3dcccccdu, 0x42ca0000u,
};

// Short inputs still reach long lines and many blocks: whatever the input does not say comes from a
// generator seeded by it.
struct Filler {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 32);
  }
};

float value_from(uint32_t bits) {
  return std::bit_cast<float>((bits & 7) == 0 ? special_values[bits >> 3 & 15] : bits);
}

std::string text_of(void (*writer)(const Bars&, const std::vector<NamedLine>&, const TextSink&, unsigned),
                    const Bars& bars, const std::vector<NamedLine>& lines, unsigned threads) {
  std::string text;
  writer(bars, lines, [&](std::string_view block) { text += block; }, threads);
  return text;
}

// A small validating JSON reader: true when `text` is one JSON value and nothing else but spaces.
class Json {
 public:
  explicit Json(std::string_view text) : text_(text) {}
  bool valid() {
    space();
    if (!value(0)) return false;
    space();
    return at_ == text_.size();
  }

 private:
  bool value(int depth) {
    if (depth > 64 || at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return sequence('}', depth, true);
      case '[': return sequence(']', depth, false);
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }
  bool sequence(char close, int depth, bool object) {
    ++at_;
    space();
    if (peek(close)) return ++at_, true;
    for (;;) {
      if (object) {
        if (!string()) return false;
        space();
        if (!peek(':')) return false;
        ++at_;
        space();
      }
      if (!value(depth + 1)) return false;
      space();
      if (peek(close)) return ++at_, true;
      if (!peek(',')) return false;
      ++at_;
      space();
    }
  }
  bool string() {
    if (!peek('"')) return false;
    for (++at_; at_ < text_.size();) {
      char32_t c;
      const size_t length = utf8_sequence(text_.substr(at_), c);
      if (length == 0 || c < 0x20) return false;
      at_ += length;
      if (c == '"') return true;
      if (c != '\\') continue;
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k, ++at_)
          if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_]))) return false;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool number() {
    const size_t start = at_;
    if (peek('-')) ++at_;
    if (peek('0')) ++at_;
    else if (!digits()) return false;
    if (peek('.')) {
      ++at_;
      if (!digits()) return false;
    }
    if (peek('e') || peek('E')) {
      ++at_;
      if (peek('+') || peek('-')) ++at_;
      if (!digits()) return false;
    }
    return at_ > start;
  }
  bool digits() {
    const size_t start = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    return at_ > start;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  void space() {
    while (at_ < text_.size() && std::string_view(" \t\n\r").find(text_[at_]) != std::string_view::npos) ++at_;
  }
  std::string_view text_;
  size_t at_ = 0;
};

// A name as the reader gives it back: it reads a line break inside quotes, CRLF or CR alone, as LF.
std::string read_back(std::string name) {
  for (size_t k = 0; (k = name.find('\r', k)) != name.npos;) {
    if (k + 1 < name.size() && name[k + 1] == '\n')
      name.erase(k, 1);
    else
      name[k] = '\n';
  }
  return name;
}

void check_csv(const std::string& csv, const Bars& bars, const std::vector<NamedLine>& lines) {
  CsvReader reader(csv, "out.csv");
  CsvRecord record;
  require(reader.next(record) && record.fields.size() == lines.size() + 1 && record.fields[0].text == "date");
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& name = lines[k].name;
    // The reader trims spaces around a field that is not quoted.
    if (name.empty() || (name.front() != ' ' && name.back() != ' ')) require(record.fields[k + 1].text == read_back(name));
  }
  for (size_t i = 0; i < bars.bars.size(); ++i) {
    require(reader.next(record) && record.fields.size() == lines.size() + 1);
    for (size_t k = 0; k < lines.size(); ++k) {
      const std::string_view text = record.fields[k + 1].text;
      const Line& line = *lines[k].line;
      if (static_cast<int64_t>(i) < line.first) {
        require(text.empty());
        continue;
      }
      float back = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
      require(error == std::errc() && end == text.data() + text.size());
      const float value = line.values[i];
      if (std::isnan(value))
        require(std::isnan(back) && std::signbit(back) == std::signbit(value));
      else
        require(std::bit_cast<uint32_t>(back) == std::bit_cast<uint32_t>(value));
    }
  }
  require(!reader.next(record));
}

// What XML 1.0 lets a document hold: valid UTF-8, no control character but tab and line ends, no
// U+FFFE or U+FFFF.
bool xml_characters(std::string_view text) {
  for (size_t k = 0; k < text.size();) {
    char32_t c;
    const size_t length = utf8_sequence(text.substr(k), c);
    if (length == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return false;
    k += length;
  }
  return true;
}

void check_svg(const std::string& svg) {
  require(svg.starts_with("<svg") && svg.ends_with("</svg>\n"));
  require(xml_characters(svg));
  int depth = 0;
  for (size_t k = 0; k < svg.size(); ++k) {
    if (svg[k] == '<') require(++depth == 1);
    if (svg[k] == '>') require(--depth == 0);
    if (svg[k] == '&') {
      const std::string_view rest = std::string_view(svg).substr(k);
      require(rest.starts_with("&lt;") || rest.starts_with("&gt;") || rest.starts_with("&amp;") ||
              rest.starts_with("&quot;"));
    }
  }
  require(depth == 0);
}

// Any bytes but the two separators that would let a header choose another one when read back.
std::string hostile_name(FuzzedDataProvider& input) {
  std::string name = input.ConsumeRandomLengthString(600);
  for (char& c : name)
    if (c == ';' || c == '\t') c = ',';
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  Bars bars;
  bars.name = input.ConsumeRandomLengthString(600);
  // Mostly a few bars; now and then more than several blocks of rows hold.
  const size_t count = input.ConsumeIntegralInRange<int>(0, 15) != 0 ? input.ConsumeIntegralInRange<size_t>(1, 60)
                                                                    : input.ConsumeIntegralInRange<size_t>(1, 12000);
  bars.intraday = input.ConsumeBool();
  const bool any_dates = input.ConsumeBool();
  const size_t line_count = input.ConsumeIntegralInRange<size_t>(0, 9);
  const unsigned threads = input.ConsumeIntegralInRange<unsigned>(2, 5);
  std::vector<std::string> names;
  std::vector<int64_t> firsts;
  for (size_t k = 0; k < line_count; ++k) {
    names.push_back(hostile_name(input));
    firsts.push_back(input.ConsumeIntegralInRange<int64_t>(-2, static_cast<int64_t>(count) + 2));
  }
  Filler filler{input.ConsumeIntegral<uint64_t>()};
  const auto next = [&] { return input.remaining_bytes() >= 4 ? input.ConsumeIntegral<uint32_t>() : filler.next(); };
  bars.bars.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t date = next();
    bars.dates.push_back(any_dates ? static_cast<int32_t>(date) : 19000101 + static_cast<int32_t>(i));
    bars.seconds.push_back(any_dates ? static_cast<int32_t>(next()) : static_cast<int32_t>(date % 86400));
  }
  std::vector<Line> lines(line_count);
  std::vector<NamedLine> named;
  for (size_t k = 0; k < line_count; ++k) {
    lines[k].first = firsts[k];
    for (size_t i = 0; i < count; ++i) lines[k].values.push_back(value_from(next()));
    named.push_back({names[k], &lines[k]});
  }

  const std::string csv = text_of(write_csv, bars, named, 1);
  require(text_of(write_csv, bars, named, threads) == csv);
  try {
    check_csv(csv, bars, named);
  } catch (const Error&) {
    // A header beyond the reader's bound on one line is the reader's refusal, not the writer's fault.
    size_t header = 5;
    for (const std::string& name : names) header += name.size() * 2 + 3;
    require(header > 65536);
  }
  const std::string json = text_of(write_json, bars, named, 1);
  require(text_of(write_json, bars, named, threads) == json);
  require(Json(json).valid());
  if (count <= 500) check_svg(draw_chart(bars, named));
  return 0;
}
