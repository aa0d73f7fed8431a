// Test vectors: records for the exports together with what the Linux build returned and wrote,
// so that another build (the 32-bit Windows DLL under Wine) can be held to the same bits. Floats travel
// as their 32-bit patterns and the file as little-endian 32-bit words, so nothing on the way rounds,
// quiets a signalling NaN or depends on the reader's record layout.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export_kinds.h"
#include "export_table.h"

namespace barlines::vectors {

using Bits = std::vector<uint32_t>;

inline constexpr uint32_t words_per_bar = 8;

struct Case {
  std::string label;
  uint32_t ordinal = 0;  // the export, by its ordinal in host/export_table.h
  int32_t bar_count = 0;
  int32_t param1_start = 0;
  Bits bars;                                   // words_per_bar words a bar; empty passes a null pointer
  std::array<std::optional<Bits>, 4> params;   // param1 to param4; an absent one passes a null pointer
  Bits result;                                 // the buffer before the call: seed, then guard elements
  int32_t expected_return = 0;
  Bits expected_result;                        // the whole buffer after the call
};

// The exports whose outputs are copies of input elements: every bit must match, NaN payloads included.
// (The Windows host reads the table itself: it has no test support library.)
inline bool copies_bits(uint32_t ordinal) {
#define BARLINES_COPIES(number, name, linkage, windows_name, kind, arguments, family, ...) \
  if (ordinal == number) return barlines::copies_bits(#family);
  BARLINES_EXPORT_TABLE(BARLINES_COPIES)
#undef BARLINES_COPIES
  return false;
}

inline const char* export_name(uint32_t ordinal) {
#define BARLINES_NAME(number, name, ...) \
  if (ordinal == number) return #name;
  BARLINES_EXPORT_TABLE(BARLINES_NAME)
#undef BARLINES_NAME
  return "?";
}

inline bool is_nan(uint32_t bits) { return (bits & 0x7fffffffu) > 0x7f800000u; }

// Empty when a call returned `returned` and left `result` (the whole buffer) as the Linux build did;
// otherwise what differs. A computed NaN may differ in its sign and payload, which IEEE 754 leaves
// uninterpreted: the operand whose NaN an addition passes on depends on the order in which a compiler
// puts the operands of a commutative operation.
inline std::string compare(const Case& c, int32_t returned, const uint32_t* result) {
  char text[160];
  if (returned != c.expected_return) {
    std::snprintf(text, sizeof text, "returned %d, expected %d", returned, c.expected_return);
    return text;
  }
  const bool exact = copies_bits(c.ordinal);
  for (size_t i = 0; i < c.expected_result.size(); ++i) {
    const uint32_t want = c.expected_result[i], got = result[i];
    if (got == want) continue;
    if (!exact && is_nan(want) && is_nan(got)) continue;
    std::snprintf(text, sizeof text, "result[%zu] is 0x%08x, expected 0x%08x", i, static_cast<unsigned>(got),
                  static_cast<unsigned>(want));
    return text;
  }
  return {};
}

namespace detail {

struct Writer {
  std::FILE* file;
  void word(uint32_t w) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                                    static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 24)};
    std::fwrite(bytes, 1, 4, file);
  }
  void words(const Bits& b) {
    word(static_cast<uint32_t>(b.size()));
    for (uint32_t w : b) word(w);
  }
};

struct Reader {
  std::FILE* file;
  bool ok = true;
  uint32_t word() {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) {
      ok = false;
      return 0;
    }
    return bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  }
  // A length beyond what is left in the file marks a damaged file, not a huge allocation.
  bool words(Bits& b) {
    const uint32_t n = word();
    if (!ok || n > (1u << 24)) return ok = false;
    b.resize(n);
    for (uint32_t& w : b) w = word();
    return ok;
  }
};

inline constexpr uint32_t magic = 0x31564c42;  // "BLV1"

}  // namespace detail

inline bool write_cases(const char* path, const std::vector<Case>& cases) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  detail::Writer w{file};
  w.word(detail::magic);
  w.word(static_cast<uint32_t>(cases.size()));
  for (const Case& c : cases) {
    w.word(static_cast<uint32_t>(c.label.size()));
    std::fwrite(c.label.data(), 1, c.label.size(), file);
    w.word(c.ordinal);
    w.word(static_cast<uint32_t>(c.bar_count));
    w.word(static_cast<uint32_t>(c.param1_start));
    w.words(c.bars);
    for (const auto& p : c.params) {
      w.word(p.has_value());
      if (p) w.words(*p);
    }
    w.words(c.result);
    w.word(static_cast<uint32_t>(c.expected_return));
    w.words(c.expected_result);
  }
  return std::fclose(file) == 0;
}

inline bool read_cases(const char* path, std::vector<Case>& cases) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  detail::Reader r{file};
  const bool header = r.word() == detail::magic;
  const uint32_t count = r.word();
  cases.clear();
  for (uint32_t k = 0; header && r.ok && k < count; ++k) {
    Case c;
    const uint32_t label_size = r.word();
    if (!r.ok || label_size > 4096) break;
    c.label.resize(label_size);
    if (std::fread(c.label.data(), 1, label_size, file) != label_size) break;
    c.ordinal = r.word();
    c.bar_count = static_cast<int32_t>(r.word());
    c.param1_start = static_cast<int32_t>(r.word());
    r.words(c.bars);
    for (auto& p : c.params)
      if (r.word()) r.words(p.emplace());
    r.words(c.result);
    c.expected_return = static_cast<int32_t>(r.word());
    r.words(c.expected_result);
    if (c.expected_result.size() != c.result.size() || c.bars.size() % words_per_bar) break;
    cases.push_back(std::move(c));
  }
  std::fclose(file);
  return header && r.ok && cases.size() == count;
}

}  // namespace barlines::vectors
