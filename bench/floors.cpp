// The floors that the goals are measured against, at the widest instructions this processor has (chosen
// once, before the timing): reading the bars once; reading them (and a series) and writing a line; the
// vector additions of a window average; the two divisions of each step of a smoother.
#include <cstring>

#include "comparators.h"
#include "instruction_sets.h"

#if BARLINES_X86
#include <immintrin.h>
#endif

namespace bench {

#if BARLINES_X86 && defined(__GNUC__) && defined(__x86_64__)
namespace {

__attribute__((target("avx2"))) uint64_t read_bars_avx2(const tagBARDATA* bars, int64_t count) {
  const auto* p = reinterpret_cast<const unsigned char*>(bars);
  __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
  int64_t i = 0;
  for (; i + 2 <= count; i += 2) {
    a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i)));
    b = _mm256_or_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i + 32)));
  }
  if (i < count) a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i)));
  const __m256i v = _mm256_or_si256(a, b);
  return static_cast<uint64_t>(_mm256_extract_epi64(v, 0) | _mm256_extract_epi64(v, 1) | _mm256_extract_epi64(v, 2) |
                               _mm256_extract_epi64(v, 3));
}

// Reading the bars once, and the floats at x when x is given, and writing one float per bar: the memory
// traffic of a line of the bars (and of a series), whatever it computes.
__attribute__((target("avx2"))) void traffic_avx2(const tagBARDATA* bars, const float* x, int64_t count, float* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bars);
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    for (int k = 1; k < 8; ++k) a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * (i + k))));
    if (x) a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), a);
  }
  for (; i < count; ++i) out[i] = bars[i].close;
}

// n additions of 8 lanes for every 8 outputs, 8 vectors in flight: N/16 cycles per output where two
// additions start each cycle.
__attribute__((target("avx2"))) float additions_avx2(int64_t outputs, int32_t n) {
  __m256 acc[8];
  for (int c = 0; c < 8; ++c) acc[c] = _mm256_set1_ps(static_cast<float>(c));
  const __m256 step = _mm256_set1_ps(1e-3f);
  for (int64_t i = 0; i < outputs; i += 64)
    for (int32_t j = 0; j < n; ++j)
      for (int c = 0; c < 8; ++c) acc[c] = _mm256_add_ps(acc[c], step);
  __m256 sum = acc[0];
  for (int c = 1; c < 8; ++c) sum = _mm256_add_ps(sum, acc[c]);
  return _mm256_cvtss_f32(sum);
}

// Two divisions of 4 lanes for every 4 outputs, 8 vectors in flight.
__attribute__((target("avx2"))) double divisions_avx2(int64_t outputs) {
  __m256d acc[8];
  for (int c = 0; c < 8; ++c) acc[c] = _mm256_set1_pd(1.0 + c);
  const __m256d d = _mm256_set1_pd(1.0000001);
  for (int64_t i = 0; i < outputs; i += 16)
    for (int c = 0; c < 8; ++c) acc[c] = _mm256_div_pd(acc[c], d);
  __m256d sum = acc[0];
  for (int c = 1; c < 8; ++c) sum = _mm256_add_pd(sum, acc[c]);
  return _mm256_cvtsd_f64(sum);
}

}  // namespace
#endif

namespace {

uint64_t read_bars_words(const tagBARDATA* bars, int64_t count) {
  uint64_t acc = 0;
  for (int64_t i = 0; i < count; ++i) {
    uint64_t words[4];
    std::memcpy(words, bars + i, sizeof words);
    acc |= words[0] | words[1] | words[2] | words[3];
  }
  return acc;
}

void traffic_scalar(const tagBARDATA* bars, const float* x, int64_t count, float* out) {
  for (int64_t i = 0; i < count; ++i) {
    uint32_t words[8], extra = 0;
    std::memcpy(words, bars + i, sizeof words);
    if (x) std::memcpy(&extra, x + i, sizeof extra);
    words[0] |= words[1] | words[2] | words[3] | words[4] | words[5] | words[6] | words[7] | extra;
    std::memcpy(out + i, words, sizeof(float));
  }
}

float additions_scalar(int64_t outputs, int32_t n) {
  float acc[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  for (int64_t i = 0; i < outputs; i += 8)
    for (int32_t j = 0; j < n; ++j)
      for (float& a : acc) a += 1e-3f;
  return acc[0] + acc[7];
}

double divisions_scalar(int64_t outputs) {
  double acc[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int64_t i = 0; i < outputs; i += 4)
    for (double& a : acc) a /= 1.0000001;
  return acc[0] + acc[7];
}

bool has_avx2() {
#if BARLINES_X86 && defined(__GNUC__) && defined(__x86_64__)
  return barlines::supports(barlines::InstructionSet::avx2);
#else
  return false;
#endif
}

}  // namespace

BarReader bar_reader() {
#if BARLINES_X86 && defined(__GNUC__) && defined(__x86_64__)
  if (has_avx2()) return read_bars_avx2;
#endif
  return read_bars_words;
}

Traffic traffic() {
#if BARLINES_X86 && defined(__GNUC__) && defined(__x86_64__)
  if (has_avx2()) return traffic_avx2;
#endif
  return traffic_scalar;
}

Additions additions() {
#if BARLINES_X86 && defined(__GNUC__) && defined(__x86_64__)
  if (has_avx2()) return additions_avx2;
#endif
  return additions_scalar;
}

Divisions divisions() {
#if BARLINES_X86 && defined(__GNUC__) && defined(__x86_64__)
  if (has_avx2()) return divisions_avx2;
#endif
  return divisions_scalar;
}

}  // namespace bench
