// Seeded random records. The same seed gives the same records on every machine: the generator uses its
// own arithmetic rather than the standard library's distributions, whose results vary by implementation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "export_list.h"
#include "record.h"

namespace support {

class RandomRecords {
 public:
  explicit RandomRecords(uint64_t seed) : state_(seed) {}

  uint64_t next();
  uint64_t below(uint64_t n);  // 0 to n - 1
  bool chance(unsigned percent);

  // NaNs quiet and signalling with various payloads and signs, both infinities and zeros, subnormals,
  // the extremes of the normal range and values around 2^24.
  float special();
  static std::span<const uint32_t> special_bits();
  // The numbers that convert to a period by wrapping or to 0, or that truncate: what period() draws
  // beside the plain counts.
  static std::span<const float> special_periods();
  // A special value, an arbitrary bit pattern or an arbitrary float of moderate size.
  float value();
  // A finite float of any sign and exponent, subnormals excepted.
  float finite();
  // A series of n values, of a kind chosen per series: a realistic price walk, with or without special
  // values mixed in; arbitrary values; finite values of any size; a few values that tie (both zeros
  // among them); or large and small values whose sums cancel.
  std::vector<float> series(int64_t n);
  static constexpr uint64_t kSeriesKinds = 7;
  std::vector<float> series(int64_t n, uint64_t kind);
  // A number given as a period or factor: mostly a small count fitting the data, sometimes a fraction, a
  // negative value, or one of the values that convert by wrapping or to 0.
  float period(int32_t barCount);
  int32_t start(int32_t barCount);  // a param1Start of 0 or more
  int32_t stamp();
  int32_t bar_count();

  // A record laid out for `e` most of the time, otherwise with arguments present or absent at random and
  // argument 1 of either kind. With barCount 0 or less, `bars` and `result` are null. `result` holds a random canary pattern without NaNs, except possibly at
  // the element before a smoother's first step, where the seed may be any value.
  Record record(const Export& e);

 private:
  uint64_t state_;
};

}  // namespace support
