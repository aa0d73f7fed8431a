// Seeded random records, the same on every machine.
#include "random_records.h"

#include <cmath>
#include <limits>

#include "compare.h"

namespace support {
namespace {

// Draws whole test records: bars, arguments, the start of argument 1 and the result buffer. Each
// draw ends in next(), which advances the one shared state, so an added, dropped or moved draw
// changes the records that follow for the same seed. record() draws the bar count first, because
// the lengths and the ranges of periods and starts depend on it. Plain random values are mixed
// with tables of special patterns and periods, which callers can also read through spans.
constexpr uint32_t kSpecialBits[] = {
    0x7fc00000, 0xffc00000, 0x7fc00001, 0x7fd23456, 0xffe00001,  // quiet NaNs
    0x7f800001, 0x7fa00000, 0x7fbfffff, 0xff800123, 0xff812345,  // signalling NaNs
    0x7f800000, 0xff800000,                                      // infinities
    0x00000000, 0x80000000,                                      // zeros
    0x00000001, 0x007fffff, 0x80000001, 0x80400000,              // subnormals
    0x00800000, 0x7f7fffff, 0xff7fffff,                          // smallest normal, largest finite
    0x4b800000, 0x4b7fffff, 0x4b800001, 0xcb800000, 0x3f800000,  // 2^24, 2^24 - 1, 2^24 + 2, -2^24, 1
};

constexpr float kSpecialPeriods[] = {
    0.9f, -0.2f, 0.0f, -0.0f, 0.5f, 1.0f, 2.9f, -1.0f, -4.0f,
    0x1p31f, 0x1p32f, 0x1p32f + 512.0f, -(0x1p31f + 256.0f), 2147483520.0f, -0x1p31f,
    0x1p63f, -0x1p63f, 0x1p62f, 1e30f, -1e30f, 0x1p35f + 4096.0f,
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(), 1e-40f,
};

}  // namespace

uint64_t RandomRecords::next() {
  // splitmix64
  uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// n must be positive, since a remainder by 0 is undefined; callers here add a constant to a bar
// count that may be 0.
uint64_t RandomRecords::below(uint64_t n) { return next() % n; }

bool RandomRecords::chance(unsigned percent) { return below(100) < percent; }

float RandomRecords::special() { return from_bits(kSpecialBits[below(std::size(kSpecialBits))]); }

std::span<const uint32_t> RandomRecords::special_bits() { return kSpecialBits; }

std::span<const float> RandomRecords::special_periods() { return kSpecialPeriods; }

float RandomRecords::value() {
  switch (below(3)) {
    case 0: return special();
    case 1: return from_bits(static_cast<uint32_t>(next()));
    default: return static_cast<float>((static_cast<double>(below(2000001)) - 1000000.0) / 1000.0);
  }
}

float RandomRecords::finite() {
  // Exponent fields 1 to 254 leave out 0 (zeros, subnormals) and 255 (infinities, NaNs), so each
  // value is a normal number.
  const uint32_t exponent = 1 + static_cast<uint32_t>(below(254));
  return from_bits((static_cast<uint32_t>(below(2)) << 31) | (exponent << 23) | static_cast<uint32_t>(below(1u << 23)));
}

std::vector<float> RandomRecords::series(int64_t n) { return series(n, below(kSeriesKinds)); }

std::vector<float> RandomRecords::series(int64_t n, uint64_t kind) {
  static constexpr uint32_t kTies[] = {0x00000000, 0x80000000, 0x3f800000, 0xbf800000, 0x40000000, 0x7fc12345, 0x7f800042};
  // Large and small values whose sums cancel, so that the order of additions shows in the result.
  static constexpr float kCancelling[] = {1.0f, -1.0f, 3.0f, -3.0f, 0.5f, 0x1p24f, -0x1p24f, 0x1p53f, -0x1p53f, 0x1p60f, -0x1p60f, 0.0f};
  std::vector<float> x(static_cast<size_t>(n));
  enum { walk, walk_with_a_few_specials, walk_with_many_specials, arbitrary, finite_of_any_size, ties, cancelling };
  // A new kind needs a larger kSeriesKinds as well, or below(kSeriesKinds) would never draw it.
  static_assert(cancelling + 1 == kSeriesKinds);
  const unsigned specials = kind == walk_with_a_few_specials ? 3 : kind == walk_with_many_specials ? 25 : 0;
  double price = 1.0 + static_cast<double>(below(100000)) / 100.0;
  for (float& v : x) {
    switch (kind) {
      case arbitrary: v = value(); break;
      case finite_of_any_size: v = finite(); break;
      // Four draws in five choose among the first five entries, the two zeros, 1, -1 and 2; only
      // the rest can reach the NaNs.
      case ties: v = from_bits(kTies[below(chance(80) ? 5 : std::size(kTies))]); break;
      case cancelling: v = kCancelling[below(std::size(kCancelling))]; break;
      default:
        // A step changes the price by at most 2 percent, so it stays positive. A special replaces
        // only the stored element, and the walk goes on from price.
        price *= 1.0 + (static_cast<double>(below(2001)) - 1000.0) / 50000.0;
        v = chance(specials) ? special() : static_cast<float>(price);
    }
  }
  return x;
}

float RandomRecords::period(int32_t barCount) {
  // Whole periods from 1 to barCount + 4, so some are longer than the data; a negative count is
  // taken as 0.
  if (chance(70)) return static_cast<float>(1 + below(static_cast<uint64_t>(std::max(barCount, 0)) + 4));
  switch (below(4)) {
    case 0: return static_cast<float>(below(40)) + static_cast<float>(below(1000)) / 1000.0f;
    case 1: return -static_cast<float>(below(40)) - static_cast<float>(below(1000)) / 1000.0f;
    case 2: return from_bits(static_cast<uint32_t>(next()));
    default: return kSpecialPeriods[below(std::size(kSpecialPeriods))];
  }
}

int32_t RandomRecords::start(int32_t barCount) {
  switch (below(8)) {
    case 0: case 1: case 2: return 0;
    // Close enough to the 32-bit limit that adding a period may pass it: 2147483647 + 2 does not
    // fit an int32_t.
    case 3: return std::numeric_limits<int32_t>::max() - static_cast<int32_t>(below(300));
    case 4: return static_cast<int32_t>(next() >> 33);
    default: return static_cast<int32_t>(below(static_cast<uint64_t>(std::max(barCount, 0)) + 3));
  }
}

int32_t RandomRecords::stamp() {
  switch (below(5)) {
    case 0: return (1 << 24) + static_cast<int32_t>(below(64)) - 32;
    case 1: return std::numeric_limits<int32_t>::max() - static_cast<int32_t>(below(300));
    case 2: return std::numeric_limits<int32_t>::min() + static_cast<int32_t>(below(300));
    case 3: return 19900101 + static_cast<int32_t>(below(400000));
    default: return static_cast<int32_t>(static_cast<uint32_t>(next()));
  }
}

int32_t RandomRecords::bar_count() {
  switch (below(20)) {
    case 0: return 0;
    case 1: return -static_cast<int32_t>(below(5)) - 1;
    case 2: return std::numeric_limits<int32_t>::min();
    case 3: return static_cast<int32_t>(100 + below(200));
    default: return static_cast<int32_t>(1 + below(48));
  }
}

Record RandomRecords::record(const Export& e) {
  Record r;
  r.barCount = bar_count();
  const int64_t n = std::max(r.barCount, 0);
  // The prices of the bars are of one kind, so that they meet each other's special values.
  const uint64_t bar_kind = below(kSeriesKinds);
  const std::vector<float> fields[] = {series(n, bar_kind), series(n, bar_kind), series(n, bar_kind),
                                       series(n, bar_kind), series(n),           series(n)};
  r.bars.resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    tagBARDATA& bar = r.bars[i];
    // Braces evaluate left to right, so each bar draws its stamp before its last field, which
    // keeps the sequence of draws fixed.
    bar = {stamp(), fields[0][i], fields[1][i], fields[2][i], fields[3][i], fields[4][i], fields[5][i],
           static_cast<uint32_t>(next())};
  }

  // Argument 1 has room for a whole series whenever param1Start may call it one.
  const int k = argument_count(e.arguments);
  const bool series_kind = e.arguments == Arguments::series_number || e.arguments == Arguments::series_number_number;
  const bool conforming = chance(85);
  float periods[4];
  for (float& p : periods) p = period(r.barCount);
  for (int j = 1; j <= 4; ++j) {
    // A conforming record has arguments 1 to k and leaves k + 1 absent: for k = 1, argument 2 is
    // not given, while 3 and 4 each appear three times in ten.
    const bool present = conforming ? (j <= k || (j > k + 1 && chance(30))) : chance(60);
    if (!present) continue;
    if (j == 1 && (series_kind || !conforming)) {
      r.params[0] = series(std::max<int64_t>(n, 1));
      if (!series_kind && chance(50)) r.params[0][0] = periods[0];
    } else {
      r.params[j - 1] = {periods[j - 1]};
    }
  }
  const bool as_series = conforming ? series_kind : chance(50);
  // A negative start marks argument 1 as a number; besides -1, values at the 32-bit minimum are
  // tried.
  r.param1Start = as_series ? start(r.barCount)
                            : (chance(80) ? -1 : std::numeric_limits<int32_t>::min() + static_cast<int32_t>(below(4)));

  r.result.resize(static_cast<size_t>(n));
  for (float& v : r.result) {
    // No NaN here, since same_line lets any two NaNs match in a computed line and so could not
    // show that an untouched element kept its bits.
    do v = from_bits(static_cast<uint32_t>(next()));
    while (std::isnan(v));
  }
  // The seed of a smoother: any value, a NaN among them.
  const float n_value = periods[period_argument(e.arguments) > 0 ? period_argument(e.arguments) - 1 : 0];
  // The seed lies at N - 2: N = 5 puts it at index 3. The bounds are tested before the cast, so a
  // NaN, negative or huge period never reaches it, and N - 2 < n keeps the index inside result.
  if (e.family == "smoothers" && n_value >= 2.0f && n_value - 2.0f < static_cast<float>(n) &&
      n_value == std::trunc(n_value))
    r.result[static_cast<size_t>(n_value) - 2] = chance(50) ? special() : value();
  return r;
}

}  // namespace support
