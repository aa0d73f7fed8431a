// The CSV, JSON and NDJSON writers, formatting blocks of rows on several threads, in order.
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

#include "common/parallel.h"
#include "common/quote.h"
#include "common/shortest_float.h"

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

// The most a float takes in its shortest form.
constexpr size_t float_bound = shortest_float_bound;
// The most a date takes: "2004-08-19 09:30:00.123456789" (other years fall back to printf, within the same).
constexpr size_t date_bound = 32;

// The shortest forms of the floats formatted lately, by bit pattern: a price, a window's highest or
// lowest, and the close itself recur from row to row, and copying their text is cheaper than
// formatting it again.
class FloatTexts {
 public:
  // Writes `value` at `out`, which has room for shortest_float_room bytes.
  char* put(char* out, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    Slot& slot = slots_[(bits * 0x9E3779B1u) >> (32 - slot_bits)];
    if (slot.length != 0 && slot.bits == bits) {
      std::memcpy(out, slot.text, sizeof slot.text);
      return out + slot.length;
    }
    char* end = put_shortest_float(out, value);
    slot.bits = bits;
    slot.length = static_cast<uint8_t>(end - out);
    std::memcpy(slot.text, out, sizeof slot.text);
    return end;
  }

 private:
  static constexpr int slot_bits = 12;
  struct Slot {
    uint32_t bits = 0;
    uint8_t length = 0;  // 0: empty
    char text[16];
  };
  std::array<Slot, size_t{1} << slot_bits> slots_{};
};

char* put_text(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// Formats block b into a buffer (of the caller's, reused) and returns the text.
using FormatBlock = std::function<std::string_view(size_t block, std::string& buffer, FloatTexts& floats)>;

// Blocks 0 ... count - 1 formatted on `threads` threads into a window of reused buffers and handed to
// `out` in order: a block is formatted once the one that last used its buffer has been handed over, and
// whichever thread finds the next block ready hands it over, with the ready ones after it, while the
// others format on; so no thread waits for another's turn, and what is held is the window.
void format_in_order(size_t count, unsigned threads, const FormatBlock& format, const TextSink& out) {
  const unsigned workers = static_cast<unsigned>(std::clamp<size_t>(count, 1, std::max(threads, 1u)));
  const size_t window = 2 * size_t{workers};
  std::vector<std::string> buffers(window);
  std::vector<std::string_view> texts(window);
  std::vector<size_t> held(window, SIZE_MAX);  // the block whose text each buffer holds, formatted
  std::vector<std::unique_ptr<FloatTexts>> floats(workers);
  std::mutex mutex;
  std::condition_variable freed;
  size_t handed = 0;     // blocks handed over
  bool handing = false;  // a thread is handing blocks over
  bool failed = false;
  parallel_for(count, workers, [&](size_t b, unsigned worker) {
    if (!floats[worker]) floats[worker] = std::make_unique<FloatTexts>();
    std::unique_lock lock(mutex);
    freed.wait(lock, [&] { return b < handed + window || failed; });
    if (failed) return;  // an earlier block failed, and the caller gets its exception
    lock.unlock();
    try {
      const std::string_view text = format(b, buffers[b % window], *floats[worker]);
      lock.lock();
      texts[b % window] = text;
      held[b % window] = b;
      if (handing) return;
      handing = true;
      while (!failed && held[handed % window] == handed) {
        const std::string_view next = texts[handed % window];
        lock.unlock();
        out(next);
        lock.lock();
        ++handed;
        freed.notify_all();
      }
      handing = false;
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      failed = true;
      handing = false;
      freed.notify_all();
      throw;
    }
  });
}

// Items 0 ... count - 1 in blocks of up to 4096 items, fewer where an item may take many bytes (a row of
// many lines), so that a block's buffer stays near a mebibyte; `bound` is the most bytes one item takes.
template <class Put>
void put_blocks(const TextSink& out, size_t count, size_t bound, unsigned threads, const Put& put) {
  const size_t items_per_block = std::clamp<size_t>((1 << 20) / bound, 1, 4096);
  const size_t blocks = (count + items_per_block - 1) / items_per_block;
  format_in_order(blocks, threads, [&](size_t b, std::string& buffer, FloatTexts& floats) {
    const size_t begin = b * items_per_block, end = std::min(count, begin + items_per_block);
    // Room for the most the items take, and for what a float's formatting writes past its end.
    const size_t room = (end - begin) * bound + shortest_float_room;
    if (buffer.size() < room) buffer.resize(room);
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
