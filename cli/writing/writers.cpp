#include "writing/writers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "common/quote.h"

namespace barlines::cli {

namespace {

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

// The most a float takes in its shortest form: "-1.17549435e-38" is 15.
constexpr size_t float_bound = 16;
// The most a date takes: "2004-08-19 09:30:00" (other years fall back to printf, within the same).
constexpr size_t date_bound = 32;

// The shortest forms of the floats formatted lately, by bit pattern: a price, a window's highest or
// lowest, and the close itself recur from row to row, and copying their text is cheaper than
// formatting it again. Each slot holds what std::to_chars gave, so the bytes are the same.
class FloatTexts {
 public:
  // Writes `value` at `out`, which has room for float_bound bytes.
  char* put(char* out, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    Slot& slot = slots_[(bits * 0x9E3779B1u) >> (32 - slot_bits)];
    if (slot.length != 0 && slot.bits == bits) {
      std::memcpy(out, slot.text, float_bound);
      return out + slot.length;
    }
    char* end = std::to_chars(out, out + float_bound, value).ptr;
    slot.bits = bits;
    slot.length = static_cast<uint8_t>(end - out);
    std::memcpy(slot.text, out, float_bound);
    return end;
  }

 private:
  static constexpr int slot_bits = 12;
  struct Slot {
    uint32_t bits = 0;
    uint8_t length = 0;  // 0: empty
    char text[float_bound];
  };
  std::array<Slot, size_t{1} << slot_bits> slots_{};
};

char* put_two(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// As format_date, without its allocation and printf for the dates that files hold.
char* put_date(char* out, const Bars& bars, size_t index) {
  const int32_t date = bars.dates[index], seconds = bars.seconds[index];
  const int year = date / 10000, month = date / 100 % 100, day = date % 100;
  if (year < 1000 || year > 9999 || month < 0 || day < 0 || seconds < 0 || seconds >= 360000) {
    const std::string text = format_date(bars, index);
    return std::copy(text.begin(), text.end(), out);
  }
  out = put_two(put_two(out, year / 100), year % 100);
  *out++ = '-';
  out = put_two(out, month);
  *out++ = '-';
  out = put_two(out, day);
  if (bars.intraday) {
    *out++ = ' ';
    out = put_two(out, seconds / 3600);
    *out++ = ':';
    out = put_two(out, seconds / 60 % 60);
    *out++ = ':';
    out = put_two(out, seconds % 60);
  }
  return out;
}

char* put_text(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// Formats block b into a buffer (of the caller's, reused) and returns the text.
using FormatBlock = std::function<std::string_view(size_t block, std::string& buffer, FloatTexts& floats)>;

// Blocks 0 ... count - 1 formatted on `threads` threads into a window of reused buffers, and handed
// to `out` in order from the calling thread: a block is formatted only once the one that last used its
// buffer has been handed over.
void format_in_order(size_t count, unsigned threads, const FormatBlock& format, const TextSink& out) {
  if (threads <= 1 || count <= 1) {
    std::string buffer;
    auto floats = std::make_unique<FloatTexts>();
    for (size_t b = 0; b < count; ++b) out(format(b, buffer, *floats));
    return;
  }
  const size_t window = 2 * size_t{threads};
  std::vector<std::string> buffers(window);
  std::vector<std::string_view> texts(window);
  std::vector<size_t> held(window, SIZE_MAX);  // the block whose text each buffer holds
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0, handed = 0;
  bool stop = false;
  std::exception_ptr failure;
  const auto work = [&] {
    const auto floats = std::make_unique<FloatTexts>();
    for (;;) {
      size_t b;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || next >= count || next < handed + window; });
        if (stop || next >= count) return;
        b = next++;
      }
      std::string_view text;
      try {
        text = format(b, buffers[b % window], *floats);
      } catch (...) {
        std::lock_guard lock(mutex);
        failure = std::current_exception();
        stop = true;
      }
      {
        std::lock_guard lock(mutex);
        texts[b % window] = text;
        held[b % window] = b;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::min<size_t>(threads, count); ++t) pool.emplace_back(work);
  const auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& thread : pool) thread.join();
  };
  try {
    for (size_t b = 0; b < count; ++b) {
      std::string_view text;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held[b % window] == b || failure; });
        if (failure) std::rethrow_exception(failure);
        text = texts[b % window];
      }
      out(text);
      {
        std::lock_guard lock(mutex);
        ++handed;
      }
      changed.notify_all();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// Items 0 ... count - 1 in blocks of items_per_block; `bound` is the most bytes one item takes.
constexpr size_t items_per_block = 4096;

template <class Put>
void put_blocks(const TextSink& out, size_t count, size_t bound, unsigned threads, const Put& put) {
  const size_t blocks = (count + items_per_block - 1) / items_per_block;
  format_in_order(blocks, threads, [&](size_t b, std::string& buffer, FloatTexts& floats) {
    const size_t begin = b * items_per_block, end = std::min(count, begin + items_per_block);
    if (buffer.size() < items_per_block * bound) buffer.resize(items_per_block * bound);
    char* p = buffer.data();
    for (size_t i = begin; i < end; ++i) p = put(i, p, floats);
    return std::string_view(buffer.data(), static_cast<size_t>(p - buffer.data()));
  }, out);
}

}  // namespace

void write_csv(const Bars& bars, const std::vector<NamedLine>& lines, const TextSink& out, unsigned threads) {
  std::string header = "date";
  for (const NamedLine& line : lines) {
    header += ',';
    append_csv_field(header, line.name);
  }
  out(header += '\n');
  const size_t bound = date_bound + lines.size() * (1 + float_bound) + 1;
  put_blocks(out, bars.bars.size(), bound, threads, [&](size_t i, char* p, FloatTexts& floats) {
    p = put_date(p, bars, i);
    for (const NamedLine& line : lines) {
      *p++ = ',';
      if (valid(*line.line, i)) p = floats.put(p, line.line->values[i]);
    }
    *p++ = '\n';
    return p;
  });
}

void write_json(const Bars& bars, const std::vector<NamedLine>& lines, const TextSink& out, unsigned threads) {
  out("{\n  \"bars\": " + json_string(bars.name) + ",\n  \"dates\": [");
  put_blocks(out, bars.bars.size(), date_bound + 4, threads, [&](size_t i, char* p, FloatTexts&) {
    if (i) p = put_text(p, ", ");
    *p++ = '"';
    p = put_date(p, bars, i);
    *p++ = '"';
    return p;
  });
  out("],\n  \"lines\": [");
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& line = *lines[k].line;
    out(std::string(k ? ",\n" : "\n") + "    {\"name\": " + json_string(lines[k].name) +
        ", \"first\": " + std::to_string(line.first) + ", \"values\": [");
    put_blocks(out, line.values.size(), float_bound + 4, threads, [&](size_t i, char* p, FloatTexts& floats) {
      if (i) p = put_text(p, ", ");
      const float value = line.values[i];
      if (!valid(line, i)) return put_text(p, "null");
      if (std::isnan(value)) return put_text(p, "\"NaN\"");
      if (std::isinf(value)) return put_text(p, value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
      return floats.put(p, value);
    });
    out("]}");
  }
  out(lines.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

void write_ndjson(const Bars& bars, const std::vector<NamedLine>& lines, const TextSink& out, unsigned threads) {
  std::vector<std::string> keys;
  size_t bound = 16 + date_bound;
  for (const NamedLine& line : lines) {
    keys.push_back(", " + json_string(line.name) + ": ");
    bound += keys.back().size() + float_bound;
  }
  put_blocks(out, bars.bars.size(), bound, threads, [&](size_t i, char* p, FloatTexts& floats) {
    p = put_text(p, "{\"date\": \"");
    p = put_date(p, bars, i);
    *p++ = '"';
    for (size_t k = 0; k < lines.size(); ++k) {
      p = put_text(p, keys[k]);
      const float value = lines[k].line->values[i];
      if (!valid(*lines[k].line, i) || std::isnan(value))
        p = put_text(p, "null");
      else if (std::isinf(value))
        p = put_text(p, value > 0 ? "1e999" : "-1e999");
      else
        p = floats.put(p, value);
    }
    return put_text(p, "}\n");
  });
}

void write_lines(Format format, const Bars& bars, const std::vector<NamedLine>& lines, const TextSink& out,
                 unsigned threads) {
  switch (format) {
    case Format::json: return write_json(bars, lines, out, threads);
    case Format::ndjson: return write_ndjson(bars, lines, out, threads);
    case Format::csv: break;
  }
  write_csv(bars, lines, out, threads);
}

}  // namespace barlines::cli
