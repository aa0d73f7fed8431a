// Each function follows its definition step by step: the checks in the order given, the loops exactly as
// written, and the choices documented in calcinfo.h. Speed is no concern here.
#include "reference.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace reference {
namespace {

// Copying through memcpy keeps every bit pattern, NaN payloads included; bar_field, extreme and
// A11 move elements this way because their results are compared bit for bit.
uint32_t bits_at(const float* p) {
  uint32_t bits;
  std::memcpy(&bits, p, sizeof bits);
  return bits;
}

// The inverse of bits_at. extreme uses it only to compare, and stores the pattern itself.
float value_of(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void store_bits(float* p, uint32_t bits) { std::memcpy(p, &bits, sizeof bits); }

// Truncation toward zero; the integer goes through 64 bits and keeps its low 32.
int32_t period(float value) {
  // A NaN or infinite period becomes 0, which the averages, smoothers, A11 and TT reject but
  // extreme takes as its running case.
  if (std::isnan(value) || std::isinf(value)) return 0;
  const double truncated = std::trunc(static_cast<double>(value));
  // The range check has to come before the cast: converting a double outside the int64_t range is
  // undefined.
  if (truncated < -0x1p63 || truncated >= 0x1p63) return 0;
  const uint64_t wide = static_cast<uint64_t>(static_cast<int64_t>(truncated));
  // Keeping the low 32 bits can change the sign: 3000000000 becomes -1294967296, and 2^32 becomes
  // 0.
  return static_cast<int32_t>(static_cast<uint32_t>(wide & 0xffffffffu));
}

// 32-bit two's-complement arithmetic, wrapping modulo 2^32.
int32_t add32(int32_t x, int32_t y) { return static_cast<int32_t>(uint32_t(x) + uint32_t(y)); }
int32_t sub32(int32_t x, int32_t y) { return static_cast<int32_t>(uint32_t(x) - uint32_t(y)); }

// An index computed exactly; beyond 32 bits the largest 32-bit integer is returned.
int first_valid(int64_t index) {
  return index > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int>(index);
}

// Arguments 1 to k present and argument k + 1 absent.
bool takes(const tagCALCINFO* info, int k) {
  // The fifth entry is always null, so that takes(info, 4) finds an absent argument after param4.
  // Arguments beyond k + 1 are not looked at.
  const float* const args[] = {info->param1, info->param2, info->param3, info->param4, nullptr};
  for (int i = 0; i < k; ++i)
    if (args[i] == nullptr) return false;
  return args[k] == nullptr;
}

// A param1Start of 0 or more marks param1 as a series with its first value there. MYMACLOSE
// requires a negative one, since its param1 points to the period.
bool series_call(const tagCALCINFO* info, int k) { return takes(info, k) && info->param1Start >= 0; }

int bar_field(tagCALCINFO* info, float tagBARDATA::*field) {
  for (int64_t i = 0; i < info->barCount; ++i) store_bits(&info->result[i], bits_at(&(info->bars[i].*field)));
  return 0;
}

// The sum is held in single precision and runs from the newest element back to the oldest.
template <class Source>
float window_average(Source s, int64_t i, int32_t n) {
  float sum = +0.0f;
  // The cast narrows the sum at every addition. Adding in another order, or in double, could round
  // differently and change the last bits.
  for (int64_t j = 0; j < n; ++j) sum = static_cast<float>(sum + s(i - j));
  // The division is in double because a float cannot hold every n above 2^24 exactly. Callers have
  // already rejected n <= 0.
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
}

// The loop starts at N - 1 whatever a is; R[-1] is +0 (calcinfo.h).
template <class Step>
int smooth(tagCALCINFO* info, int arguments, Step step) {
  if (!series_call(info, arguments)) return -1;
  const int64_t a = info->param1Start;
  const int32_t n = period(info->param2[0]);
  // param3 is read only for three arguments, where series_call has already found it present.
  const int32_t m = arguments == 3 ? period(info->param3[0]) : 0;
  if (n <= 0) return -1;
  for (int64_t i = int64_t{n} - 1; i < info->barCount; ++i) {
    // i is 0 only when n is 1. Otherwise the first step reads result[n - 2], which the caller must
    // have filled as the seed: with n = 5 the first write is result[4], from result[3]. Each later
    // step reads the float just stored, so the narrowing feeds back into the line.
    const double previous = i == 0 ? +0.0 : static_cast<double>(info->result[i - 1]);
    info->result[i] = static_cast<float>(step(static_cast<double>(info->param1[i]), previous, n, m));
  }
  // The returned index counts from a, though the loop does not: a = 3 and n = 5 write from bar 4
  // and return 7.
  return first_valid(a + n - 1);
}

// `replaces(c, m)` says whether candidate c takes the place of the held extreme m. A12 and A13
// differ only in this rule, so the order in which candidates are offered decides ties and NaNs.
template <class Replaces>
int extreme(tagCALCINFO* info, Replaces replaces) {
  if (!series_call(info, 2)) return -1;
  const int64_t a = info->param1Start;
  const int32_t n = period(info->param2[0]);
  if (n < 0) return -1;
  const float* x = info->param1;
  float* r = info->result;
  // Period 0 means the extreme of everything from a to i, carried forward in m. With a at or past
  // barCount nothing is read or written.
  if (n == 0) {
    if (a < info->barCount) {
      uint32_t m = bits_at(&x[a]);
      store_bits(&r[a], m);
      for (int64_t i = a + 1; i < info->barCount; ++i) {
        if (replaces(x[i], value_of(m))) m = bits_at(&x[i]);
        store_bits(&r[i], m);
      }
    }
    return static_cast<int>(a);
  }
  for (int64_t i = a; i < info->barCount; ++i) {
    uint32_t m = bits_at(&x[i]);
    auto candidate = [&](int64_t k) {
      if (replaces(x[k], value_of(m))) m = bits_at(&x[k]);
    };
    // Until n elements lie before i, the scan runs forward from a; after that it runs backward
    // over the last n elements, x[i] included. With a = 0 and n = 3, bar 2 tries x[0], x[1] and
    // bar 3 tries x[2], x[1]. The direction shows in the result when +0 meets -0, which compare
    // equal, or when A13 meets a NaN.
    if (i - a < n) {
      for (int64_t k = a; k <= i - 1; ++k) candidate(k);
    } else {
      for (int64_t k = i - 1; k >= i - n + 1; --k) candidate(k);
    }
    store_bits(&r[i], m);
  }
  return static_cast<int>(a);
}

}  // namespace

int A1(tagCALCINFO* info) { return bar_field(info, &tagBARDATA::close); }
int A2(tagCALCINFO* info) { return bar_field(info, &tagBARDATA::priceB); }
int A3(tagCALCINFO* info) { return bar_field(info, &tagBARDATA::priceC); }
int A4(tagCALCINFO* info) { return bar_field(info, &tagBARDATA::priceA); }
int A5(tagCALCINFO* info) { return bar_field(info, &tagBARDATA::extraB); }
int A6(tagCALCINFO* info) { return bar_field(info, &tagBARDATA::extraA); }

// The stamp is converted by value, not copied as bits, so it is rounded where a float cannot hold
// it.
int A22(tagCALCINFO* info) {
  for (int64_t i = 0; i < info->barCount; ++i) info->result[i] = static_cast<float>(info->bars[i].stamp);
  return 0;
}

// The period is the only argument and sits in param1. With fewer than n bars nothing is written,
// yet n - 1 is still returned.
int MYMACLOSE(tagCALCINFO* info) {
  if (info->param1 == nullptr || info->param1Start >= 0 || info->param2 != nullptr) return -1;
  const int32_t n = period(info->param1[0]);
  if (n <= 0) return -1;
  auto close = [&](int64_t k) { return info->bars[k].close; };
  for (int64_t i = int64_t{n} - 1; i < info->barCount; ++i) info->result[i] = window_average(close, i, n);
  return n - 1;
}

// Windows lie wholly at or after a: with a = 2 and n = 3 the first output is bar 4, over x[2] to
// x[4].
int MYMAVAR(tagCALCINFO* info) {
  if (!series_call(info, 2)) return -1;
  const int64_t a = info->param1Start;
  const int32_t n = period(info->param2[0]);
  if (n <= 0) return -1;
  auto x = [&](int64_t k) { return info->param1[k]; };
  for (int64_t i = a + n - 1; i < info->barCount; ++i) info->result[i] = window_average(x, i, n);
  return first_valid(a + n - 1);
}

// Unlike MYMAVAR, a is checked but otherwise ignored: with a = 2 and n = 3 the first output is bar
// 2, over x[0] to x[2].
int A8(tagCALCINFO* info) {
  if (!series_call(info, 2)) return -1;
  const int32_t n = period(info->param2[0]);
  if (n <= 0) return -1;
  auto x = [&](int64_t k) { return info->param1[k]; };
  for (int64_t i = int64_t{n} - 1; i < info->barCount; ++i) info->result[i] = window_average(x, i, n);
  return n - 1;
}

// Writes no result and does not check the period's sign: a period of 0 gives -1, and the smallest
// 32-bit integer wraps to the largest.
int MYMACLOSE_CALC_PREV(tagCALCINFO* info) {
  if (info->param1 != nullptr && info->param1Start < 0) return sub32(period(info->param1[0]), 1);
  return 0;
}

int MYMAVAR_CALC_PREV(tagCALCINFO* info) {
  if (info->param2 != nullptr) return sub32(period(info->param2[0]), 1);
  return 0;
}

// With n = 3, x = 10 and a previous value of 4 the step gives 30 - 8 = 22.
int A7(tagCALCINFO* info) {
  return smooth(info, 2, [](double x, double previous, int32_t n, int32_t) {
    return static_cast<double>(n) * x + static_cast<double>(sub32(1, n)) * previous;
  });
}

// Each term is divided on its own before the addition; a single division of the sum could round
// differently. With n = 4, x = 10 and a previous value of 4: 20 / 5 + 12 / 5 = 6.4.
int A9(tagCALCINFO* info) {
  return smooth(info, 2, [](double x, double previous, int32_t n, int32_t) {
    return (2.0 * x) / static_cast<double>(add32(n, 1)) +
           (static_cast<double>(sub32(n, 1)) * previous) / static_cast<double>(add32(n, 1));
  });
}

// m is not range-checked, so n - m may be negative or wrap. With n = 4, m = 1, x = 10 and a
// previous value of 4: 2.5 + 3 = 5.5.
int A10(tagCALCINFO* info) {
  return smooth(info, 3, [](double x, double previous, int32_t n, int32_t m) {
    return (static_cast<double>(m) * x) / static_cast<double>(n) +
           (static_cast<double>(sub32(n, m)) * previous) / static_cast<double>(n);
  });
}

// No element before a is read: with a = 2 and n = 3 the first output is result[5] = x[2].
int A11(tagCALCINFO* info) {
  if (!series_call(info, 2)) return -1;
  const int64_t a = info->param1Start;
  const int32_t n = period(info->param2[0]);
  if (n <= 0) return -1;
  for (int64_t i = a + n; i < info->barCount; ++i) store_bits(&info->result[i], bits_at(&info->param1[i - n]));
  return first_valid(a + n);
}

// Comparisons with NaN are false, so a NaN candidate is skipped, but a NaN the scan starts from
// stays to the end.
int A12(tagCALCINFO* info) {
  return extreme(info, [](float c, float m) { return c > m; });
}

// A NaN candidate is taken, and a held NaN gives way to whatever comes next: 2, NaN, 5 in scan
// order ends at 5, not 2.
int A13(tagCALCINFO* info) {
  return extreme(info, [](float c, float m) { return c < m || std::isnan(c) || std::isnan(m); });
}

// A weighted average with weights 20 down to 1, in which the current bar's term comes from its
// prices and the earlier ones from x. n moves only the start of the line, not the weights. The
// returned index, a + n, is one past the first bar written.
int TT(tagCALCINFO* info) {
  if (!series_call(info, 2)) return -1;
  const int64_t a = info->param1Start;
  const int32_t n = period(info->param2[0]);
  if (n <= 0) return -1;
  const float* x = info->param1;
  for (int64_t i = a + n - 1; i < info->barCount; ++i) {
    // Below index 19 the older terms would reach before X[0]: the terms that exist, over the sum of
    // their weights (calcinfo.h).
    const int64_t oldest = i < 19 ? i : 19;
    // At bar 2 the weights add up to 20 + 19 + 18 = 57; from bar 19 on they are 210.
    double weights = 20.0;
    for (int64_t k = 1; k <= oldest; ++k) weights = weights + static_cast<double>(20 - k);
    const tagBARDATA& bar = info->bars[i];
    double t = 3.0 * static_cast<double>(bar.close);
    t = t + static_cast<double>(bar.priceC);
    t = t + static_cast<double>(bar.priceA);
    t = t + static_cast<double>(bar.priceB);
    t = t * 20.0;
    t = t / 6.0;
    // The price term already carries its weight of 20, so the loop adds only the older elements.
    double s = t;
    for (int64_t k = 1; k <= oldest; ++k) s = s + static_cast<double>(20 - k) * static_cast<double>(x[i - k]);
    info->result[i] = static_cast<float>(s / weights);
  }
  return first_valid(a + n);
}

Function find(std::string_view name) {
  struct Entry {
    std::string_view name;
    Function function;
  };
// Built from the same table as the declarations in reference.h, so an export added there without a
// definition here fails to build.
#define REFERENCE_ENTRY(ordinal, name, ...) {#name, &name},
  static constexpr Entry entries[] = {BARLINES_EXPORT_TABLE(REFERENCE_ENTRY)};
#undef REFERENCE_ENTRY
  for (const Entry& entry : entries)
    if (entry.name == name) return entry.function;
  return nullptr;
}

}  // namespace reference
