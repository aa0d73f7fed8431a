// Writes the test vectors: edge-case and seeded random records for each of the nineteen exports, each with
// what the Linux build returns and leaves in the result buffer. The 32-bit Windows host replays the file
// against the DLL and must match every bit.
//
// Usage: write_vectors FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "native_call.h"
#include "vector_file.h"

using namespace barlines::vectors;

namespace {

struct ExportInfo {
  uint32_t ordinal;
  const char* name;
  std::string_view arguments;
};

#define BARLINES_INFO(ordinal, name, linkage, windows_name, kind, arguments, ...) {ordinal, #name, #arguments},
const ExportInfo exports[] = {BARLINES_EXPORT_TABLE(BARLINES_INFO)};
#undef BARLINES_INFO

const ExportInfo& find(std::string_view name) {
  for (const ExportInfo& e : exports)
    if (name == e.name) return e;
  std::abort();
}

std::string hex(uint32_t w) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(w));
  return text;
}


uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

constexpr int32_t int32_min = INT32_MIN;
constexpr int32_t int32_max = INT32_MAX;

// Values that arithmetic and copies treat specially: signed zeros, infinities, quiet and signalling NaNs
// of both signs and several payloads, subnormals, the ends of the float range, the neighbours of 2^24 and
// values whose quotients need rounding.
const uint32_t special_values[] = {
    0x00000000, 0x80000000, 0x7f800000, 0xff800000, 0x7fc00000, 0xffc00000, 0x7fc12345, 0x7f800001,
    0x7fa00000, 0xff812345, 0x7fbfffff, 0x00000001, 0x007fffff, 0x80000001, 0x80400000, 0x00800000,
    0x7f7fffff, 0xff7fffff, 0x4b800000, 0x4b7fffff, 0x4b800001, 0xcb800000, 0x3f800000, 0xbf800000,
    0x3f000000, 0x3f800001, 0x3eaaaaab, 0x3dcccccd, 0x7149f2ca, 0x0da24260};

// Period and factor arguments: truncation (fractions of both signs), zero of both signs, and the wrap
// points of the conversion through 64 bits to 32: 2^31, 2^32, 2^32 + 512, -(2^31 + 256), the largest
// float below 2^31 and below 2^63, 2^63 and -2^63, beside NaNs, infinities and a subnormal.
const uint32_t period_values[] = {
    bits(1),          bits(2),           bits(3),           bits(3.9f),        bits(5),
    bits(5.9f),       bits(19),          bits(20),          bits(21),          bits(25),
    bits(0.9f),       bits(0.7f),        bits(0.5f),        bits(-0.2f),       bits(-0.5f),
    bits(0),          bits(-0.0f),       bits(-1),          bits(-1.7f),       bits(-4),
    bits(0x1p31f),    bits(0x1p32f),     bits(4294967808.f), bits(-2147483904.f), bits(2147483520.f),
    bits(4294967040.f), bits(0x1.fffffep62f), bits(0x1p63f), bits(-0x1p63f),    bits(1e30f),
    0x7f800000,       0xff800000,        0x7fc00000,        0x7f800001,        0x00000001};

// param1Start values for a series: small, at and around the twenty terms of TT and the 30 bars of the
// fixed records, and near INT32_MAX where a + N - 1 and a + N leave 32 bits.
const int32_t start_values[] = {0, 1, 2, 3, 5, 19, 20, 29, 30, 31, 100, 2147483520, int32_max - 1, int32_max};

enum class Pattern { price, mixed, any_bits, near_2_24, constant, wide, small_integers, count };

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  void generate() {
    for (const ExportInfo& e : exports) {
      empty_records(e);
      argument_presence(e);
      if (argument_count(e.arguments) >= 1) periods(e);
      if (takes_series(e.arguments)) starts(e);
      special_data(e);
      for (int k = 0; k < 200; ++k) random_record(e, k);
    }
    exact_cases();
  }

  const std::vector<Case>& cases() const { return cases_; }

 private:
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  bool chance(int percent) { return below(100) < static_cast<uint32_t>(percent); }
  template <class T, size_t n>
  T pick(const T (&values)[n]) {
    return values[below(n)];
  }

  uint32_t element(Pattern p, double& walk) {
    switch (p) {
      case Pattern::price:
        walk *= 1.0 + (static_cast<double>(below(2001)) - 1000.0) * 1e-5;
        return bits(static_cast<float>(walk));
      case Pattern::mixed:
        return chance(20) ? pick(special_values) : element(Pattern::price, walk);
      case Pattern::any_bits:
        return static_cast<uint32_t>(rng_());
      case Pattern::near_2_24:
        return bits(static_cast<float>(16777216.0 + static_cast<double>(below(33)) / 2.0 - 8.0));
      case Pattern::constant:
        return bits(6);
      case Pattern::wide:  // any finite exponent, either sign, subnormals included
        return (below(2) << 31) | (below(255) << 23) | below(1u << 23);
      case Pattern::small_integers:
        return chance(15) ? (chance(50) ? 0x80000000u : 0u) : bits(static_cast<float>(below(11)));
      case Pattern::count:
        break;
    }
    return 0;
  }

  Pattern random_pattern() { return static_cast<Pattern>(below(static_cast<uint32_t>(Pattern::count))); }

  Bits series(int64_t n, Pattern p) {
    Bits out(static_cast<size_t>(n));
    double walk = 10.0 + below(990);
    for (uint32_t& w : out) w = element(p, walk);
    return out;
  }

  uint32_t stamp(int i) {
    switch (below(6)) {
      case 0: return static_cast<uint32_t>(20040819 + i);
      case 1: return static_cast<uint32_t>((1 << 24) + static_cast<int32_t>(below(17)) - 8);
      case 2: return static_cast<uint32_t>(int32_max - static_cast<int32_t>(below(200)));
      case 3: return static_cast<uint32_t>(int32_min + static_cast<int32_t>(below(200)));
      case 4: return (1u << 30) | below(1u << 30);
      default: return static_cast<uint32_t>(rng_());
    }
  }

  Bits bars(int64_t n, Pattern p) {
    Bits out(static_cast<size_t>(n) * words_per_bar);
    double walk = 10.0 + below(990);
    for (int64_t i = 0; i < n; ++i) {
      uint32_t* bar = &out[static_cast<size_t>(i) * words_per_bar];
      bar[0] = stamp(static_cast<int>(i));
      for (int f = 1; f < 7; ++f) bar[f] = element(p, walk);
      bar[7] = static_cast<uint32_t>(rng_());
    }
    return out;
  }

  // A record for `e` with its arguments in place: argument 1 a series of `count` elements (at least one,
  // so that a number read from it stays in bounds) or the number `first`, then the numbers that follow.
  Case record(const ExportInfo& e, const std::string& label, int32_t count, Pattern p) {
    Case c;
    c.label = label + " " + e.name;
    c.ordinal = e.ordinal;
    c.bar_count = count;
    const int64_t n = count > 0 ? count : 0;
    if (n > 0 || chance(50)) c.bars = bars(n > 0 ? n : 3, p);
    c.param1_start = takes_series(e.arguments) ? 0 : -1;
    const int k = argument_count(e.arguments);
    if (k >= 1) c.params[0] = takes_series(e.arguments) ? series(n > 0 ? n : 1, p) : Bits{bits(3)};
    if (k >= 2) c.params[1] = Bits{bits(3)};
    if (k >= 3) c.params[2] = Bits{bits(2)};
    // The seed that the smoothers read, and guard elements that nothing may write.
    c.result = series(n, Pattern::mixed);
    for (int g = 0; g < 4; ++g) c.result.push_back(0xdeadbeef);
    return c;
  }

  void add(Case c) {
    c.expected_return = call_native(c, c.expected_result);
    cases_.push_back(std::move(c));
  }

  void empty_records(const ExportInfo& e) {
    for (int32_t count : {0, -1, int32_min}) add(record(e, "empty bars " + std::to_string(count), count, Pattern::price));
  }

  // Every combination of present and absent arguments, with argument 1 a number and a series.
  void argument_presence(const ExportInfo& e) {
    for (uint32_t mask = 0; mask < 16; ++mask)
      for (int32_t start : {-1, 0, 2}) {
        Case c = record(e, "arguments " + std::to_string(mask) + " start " + std::to_string(start), 12,
                        Pattern::price);
        c.param1_start = start;
        const uint32_t numbers[] = {bits(3), bits(2), bits(5)};
        c.params[0] = series(12, Pattern::price);
        for (int k = 1; k < 4; ++k) c.params[k].reset();
        for (int k = 1; k < 4; ++k)
          if (mask & (1u << k)) c.params[k] = Bits{numbers[k - 1]};
        if (!(mask & 1u)) c.params[0].reset();
        add(std::move(c));
      }
  }

  void periods(const ExportInfo& e) {
    for (uint32_t period : period_values)
      for (int32_t start : {0, 2}) {
        Case c = record(e, "period " + hex(period) + " start " + std::to_string(start), 30,
                        Pattern::mixed);
        if (takes_series(e.arguments)) {
          c.param1_start = start;
          c.params[1] = Bits{period};
        } else {
          c.params[0] = Bits{period};
        }
        add(c);
        if (argument_count(e.arguments) == 3) {  // the same values as M, beside small and large periods
          c.label = "factor " + hex(period) + " " + e.name;
          c.params[1] = Bits{bits(start == 0 ? 3 : 1)};
          c.params[2] = Bits{period};
          add(c);
        }
      }
  }

  void starts(const ExportInfo& e) {
    const float periods[] = {1, 2, 3, 5, 20, 25, 2147483520.f, 4294967808.f};
    for (int32_t start : start_values)
      for (float period : periods) {
        Case c = record(e, "start " + std::to_string(start) + " period " + std::to_string(period), 30,
                        Pattern::mixed);
        c.param1_start = start;
        c.params[1] = Bits{bits(period)};
        add(std::move(c));
      }
  }

  // Whole records of special values, with the periods where they meet most of them.
  void special_data(const ExportInfo& e) {
    for (float period : {0.0f, 1.0f, 2.0f, 3.0f, 5.0f, 20.0f})
      for (int32_t start : {0, 1, 3}) {
        Case c = record(e, "special values", 40, Pattern::mixed);
        if (takes_series(e.arguments))
          for (uint32_t& w : *c.params[0]) w = pick(special_values);
        for (size_t i = 0; i < c.bars.size(); ++i)
          if (i % words_per_bar != 0) c.bars[i] = pick(special_values);
        if (takes_series(e.arguments)) {
          c.param1_start = start;
          c.params[1] = Bits{bits(period)};
        } else if (argument_count(e.arguments) == 1) {
          c.params[0] = Bits{bits(period)};
        }
        add(std::move(c));
      }
  }

  int32_t random_count() {
    const uint32_t r = below(100);
    if (r < 70) return static_cast<int32_t>(below(41));
    if (r < 90) return static_cast<int32_t>(41 + below(80));
    if (r < 94) return static_cast<int32_t>(121 + below(280));
    if (r < 95) return static_cast<int32_t>(1000 + below(1000));  // past any block size of a fast kernel
    const int32_t none[] = {0, -1, -5, int32_min};
    return pick(none);
  }

  uint32_t random_period() {
    const uint32_t r = below(100);
    if (r < 60) {
      const float fractions[] = {0.0f, 0.5f, 0.9f};
      return bits(static_cast<float>(below(26)) + pick(fractions));
    }
    if (r < 80) return pick(period_values);
    return bits(static_cast<float>(1 + below(5)));
  }

  void random_record(const ExportInfo& e, int k) {
    const int32_t count = random_count();
    Case c = record(e, "random " + std::to_string(k), count, random_pattern());
    if (takes_series(e.arguments)) {
      const int32_t reach = count > 0 ? count + 2 : 3;
      const uint32_t r = below(100);
      c.param1_start = r < 70 ? static_cast<int32_t>(below(static_cast<uint32_t>(reach < 25 ? reach : 25)))
                       : r < 85 ? pick(start_values)
                                : 0;
      c.params[1] = Bits{random_period()};
      if (c.params[0]) c.params[0] = series(static_cast<int64_t>(c.params[0]->size()), random_pattern());
    } else if (argument_count(e.arguments) == 1) {
      c.param1_start = chance(80) ? -1 : int32_min;
      c.params[0] = Bits{random_period()};
    }
    if (argument_count(e.arguments) == 3) {
      const uint32_t r = below(100);
      c.params[2] = Bits{r < 50 ? bits(static_cast<float>(below(8))) : r < 75 ? bits(-static_cast<float>(below(8)))
                                                                       : pick(period_values)};
    }
    if (chance(10)) {  // an argument too many or too few
      const uint32_t index = below(4);
      if (c.params[index]) c.params[index].reset();
      else c.params[index] = Bits{bits(4)};
      if (chance(50)) c.param1_start = -1 - c.param1_start;
    }
    add(std::move(c));
  }

  // Records whose results show a wrong order of operations or a wrong precision at once.
  void exact_cases() {
    const ExportInfo& mymaclose = find("MYMACLOSE");
    for (int32_t count : {3, 12}) {
      Case c = record(mymaclose, "sum newest first", count, Pattern::price);
      for (int32_t i = 0; i < count; ++i) c.bars[i * words_per_bar + 4] = bits(i % 3 == 2 ? 0x1p24f : 1.0f);
      c.params[0] = Bits{bits(3)};
      add(std::move(c));
    }
    for (const ExportInfo& e : exports) {
      if (!takes_series(e.arguments)) continue;
      // Constant series with a seed away from it: A7 alternates or diverges to the infinities, A9 and
      // A10 settle with rounding at every step.
      for (float period : {1.0f, 2.0f, 3.0f, 7.0f})
        for (float seed : {0.0f, 7.0f, -0.0f}) {
          Case c = record(e, "constant series", 300, Pattern::constant);
          c.params[1] = Bits{bits(period)};
          const int32_t n = static_cast<int32_t>(period);
          if (n >= 2) c.result[n - 2] = bits(seed);
          add(c);
          if (argument_count(e.arguments) == 3)
            for (float weight : {0.0f, 1.0f, -1.0f, 9.0f}) {
              c.params[2] = Bits{bits(weight)};
              add(c);
            }
        }
    }
  }

  std::mt19937_64 rng_;
  std::vector<Case> cases_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  Generator generator(20041019);
  generator.generate();
  if (!write_cases(argv[1], generator.cases())) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  std::printf("%zu records written to %s\n", generator.cases().size(), argv[1]);
  return 0;
}
