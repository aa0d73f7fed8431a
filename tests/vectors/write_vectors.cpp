// Writes the test vectors: for each export, sweeps over the edge cases of its arguments and
// seeded random records (tests/support), each with what the Linux build returns and leaves in the result
// buffer. The 32-bit Windows host replays the file against the DLL and must match every bit.
//
// Usage: write_vectors FILE
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "native_call.h"
#include "random_records.h"
#include "vector_file.h"

using barlines::vectors::Bits;
using barlines::vectors::Case;
using barlines::vectors::words_per_bar;
using support::Arguments;
using support::Export;
using support::Record;

namespace {

constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// Written after the line in every result buffer: no call may touch it. Not a NaN, so compared exactly.
constexpr uint32_t guard = 0xdeadbeef;
constexpr int guard_count = 4;

// Periods beside the generator's special ones: plain counts, at and around TT's twenty terms, fractions
// that truncate, and a signalling NaN.
const float plain_periods[] = {1, 2, 3, 3.9f, 5, 5.9f, 19, 20, 21, 25};
constexpr uint32_t signalling_nan = 0x7f800001;

// param1Start values for a series: small, at and around TT's twenty terms and the 30 bars of the sweeps,
// and near INT32_MAX, where a + N - 1 and a + N leave 32 bits.
const int32_t start_values[] = {0, 1, 2, 3, 5, 19, 20, 29, 30, 31, 100, 2147483520, int32_max - 1, int32_max};

bool takes_series(const Export& e) { return barlines::takes_series(e.arguments); }

Bits bits_of(const std::vector<float>& values) {
  Bits b(values.size());
  if (!values.empty()) std::memcpy(b.data(), values.data(), values.size() * sizeof(float));
  return b;
}

float float_of(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string hex(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  char text[12];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(bits));
  return text;
}

class Vectors {
 public:
  void generate() {
    for (const Export& e : support::exports()) {
      empty_records(e);
      argument_presence(e);
      if (support::argument_count(e.arguments) > 0) periods(e);
      if (takes_series(e)) starts(e);
      special_data(e);
      for (int k = 0; k < 250; ++k) add("random " + std::to_string(k), e, random_.record(e));
      for (int k = 0; k < 2; ++k) {  // past any block size of a fast kernel
        Record r = usual(e, 1000 + static_cast<int32_t>(random_.below(1000)));
        if (support::period_argument(e.arguments) > 0)
          r.number(support::period_argument(e.arguments), static_cast<float>(1 + random_.below(40)));
        add("long " + std::to_string(k), e, r);
      }
    }
    exact_cases();
  }

  const std::vector<Case>& cases() const { return cases_; }

 private:
  void add(const std::string& label, const Export& e, const Record& r) {
    Case c;
    c.label = label + " " + std::string(e.name);
    c.ordinal = static_cast<uint32_t>(e.ordinal);
    c.bar_count = r.barCount;
    c.param1_start = r.param1Start;
    c.bars.resize(r.bars.size() * words_per_bar);
    if (!r.bars.empty()) std::memcpy(c.bars.data(), r.bars.data(), r.bars.size() * sizeof(tagBARDATA));
    for (int k = 0; k < 4; ++k)
      if (!r.params[k].empty()) c.params[k] = bits_of(r.params[k]);
    c.result = bits_of(r.result);
    c.result.insert(c.result.end(), guard_count, guard);
    c.expected_return = barlines::vectors::call_native(c, c.expected_result);
    cases_.push_back(std::move(c));
  }

  // A record that `e` accepts: `count` bars of random values of one kind, argument 1 a series of the same
  // kind valid from 0 (or the number 3), then the numbers 3 and 2; `result` random, seed included.
  Record usual(const Export& e, int32_t count) {
    const int64_t n = count > 0 ? count : 0;
    const uint64_t kind = random_.below(support::RandomRecords::kSeriesKinds);
    Record r;
    r.barCount = count;
    r.bars.resize(static_cast<size_t>(n));
    std::vector<float> fields[6];
    for (std::vector<float>& f : fields) f = random_.series(n, kind);
    for (int64_t i = 0; i < n; ++i)
      r.bars[i] = {random_.stamp(), fields[0][i], fields[1][i], fields[2][i], fields[3][i], fields[4][i],
                   fields[5][i], static_cast<uint32_t>(random_.next())};
    const int k = support::argument_count(e.arguments);
    if (takes_series(e)) r.series(random_.series(n, kind), 0);
    else if (k == 1) r.number(1, 3);
    if (k >= 2) r.number(2, 3);
    if (k >= 3) r.number(3, 2);
    r.result = random_.series(n);
    return r;
  }

  void empty_records(const Export& e) {
    for (int32_t count : {0, -1, int32_min})
      for (bool with_bars : {false, true}) {  // bars present or null: neither may be read
        Record r = usual(e, with_bars ? 3 : 0);
        r.barCount = count;
        r.result.clear();
        add("no bars " + std::to_string(count), e, r);
      }
  }

  // Every combination of present and absent arguments, with argument 1 a number and a series.
  void argument_presence(const Export& e) {
    const float numbers[] = {3, 2, 5};
    for (unsigned mask = 0; mask < 16; ++mask)
      for (int32_t start : {-1, 0, 2}) {
        Record r = usual(e, 12);
        r.series(random_.series(12), start);
        for (int k = 2; k <= 4; ++k) {
          r.absent(k);
          if (mask & (1u << (k - 1))) r.number(k, numbers[k - 2]);
        }
        if (!(mask & 1u)) r.absent(1);
        add("arguments " + std::to_string(mask) + " start " + std::to_string(start), e, r);
      }
  }

  void periods(const Export& e) {
    std::vector<float> values(std::begin(plain_periods), std::end(plain_periods));
    for (float p : support::RandomRecords::special_periods()) values.push_back(p);
    values.push_back(float_of(signalling_nan));
    const int period = support::period_argument(e.arguments);
    for (float value : values)
      for (int32_t start : {0, 2}) {
        Record r = usual(e, 30);
        if (takes_series(e)) r.param1Start = start;
        r.number(period, value);
        add("period " + hex(value) + " start " + std::to_string(start), e, r);
        if (e.arguments == Arguments::series_number_number) {  // the same values as M
          r.number(2, start == 0 ? 3.0f : 1.0f);
          r.number(3, value);
          add("factor " + hex(value) + " start " + std::to_string(start), e, r);
        }
      }
  }

  void starts(const Export& e) {
    const float periods[] = {1, 2, 3, 5, 20, 25, 2147483520.f, 4294967808.f};
    for (int32_t start : start_values)
      for (float period : periods) {
        Record r = usual(e, 30);
        r.param1Start = start;
        r.number(2, period);
        add("start " + std::to_string(start) + " period " + hex(period), e, r);
      }
  }

  // Whole records of special values, with the periods where they meet most of them.
  void special_data(const Export& e) {
    const auto special = [&] { return random_.special(); };
    for (float period : {0.0f, 1.0f, 2.0f, 3.0f, 5.0f, 20.0f})
      for (int32_t start : {0, 1, 3}) {
        Record r = usual(e, 40);
        for (tagBARDATA& bar : r.bars)
          bar = {bar.stamp, special(), special(), special(), special(), special(), special(), bar.reserved};
        if (takes_series(e)) {
          for (float& x : r.params[0]) x = special();
          r.param1Start = start;
        }
        if (support::period_argument(e.arguments) > 0) r.number(support::period_argument(e.arguments), period);
        add("special values period " + hex(period) + " start " + std::to_string(start), e, r);
      }
  }

  // Records whose results show a wrong order of operations or a wrong precision at once.
  void exact_cases() {
    for (int32_t count : {3, 12}) {  // each added 1 is a tie that a sum from the newest element drops
      std::vector<float> closes;
      for (int32_t i = 0; i < count; ++i) closes.push_back(i % 3 == 2 ? 0x1p24f : 1.0f);
      add("sum newest first", support::export_named("MYMACLOSE"), support::close_record(closes, 3));
    }
    // Constant series with a seed away from it: A7 alternates or diverges to the infinities, A9 and A10
    // settle with rounding at every step.
    for (const Export& e : support::exports()) {
      if (!takes_series(e)) continue;
      for (float period : {1.0f, 2.0f, 3.0f, 7.0f})
        for (float seed : {0.0f, 7.0f, -0.0f}) {
          Record r = support::series_record(std::vector<float>(300, 6.0f), 0, {period, 2.0f});
          if (e.arguments != Arguments::series_number_number) r.absent(3);
          const int32_t n = static_cast<int32_t>(period);
          if (n >= 2) r.result[n - 2] = seed;
          add("constant series", e, r);
          if (e.arguments == Arguments::series_number_number)
            for (float weight : {0.0f, 1.0f, -1.0f, 9.0f}) add("constant series", e, r.number(3, weight));
        }
    }
  }

  support::RandomRecords random_{20041019};
  std::vector<Case> cases_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  Vectors vectors;
  vectors.generate();
  if (!barlines::vectors::write_cases(argv[1], vectors.cases())) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  std::printf("%zu records written to %s\n", vectors.cases().size(), argv[1]);
  return 0;
}
