// Reading the bars at the widest loads this processor has, as the floor of the bar-field copies.
#include <cstring>

#include "comparators.h"
#include "instruction_sets.h"

#if BARLINES_X86
#include <immintrin.h>
#endif

namespace bench {

#if BARLINES_X86 && defined(__GNUC__) && defined(__x86_64__)
namespace {

// Joining everything by OR makes the result depend on every byte loaded, so a caller that uses it
// keeps the loads alive. The offsets take a bar to be 32 bytes. The target attribute allows AVX2
// in this function alone, so it may run only where the processor has it.
__attribute__((target("avx2"))) uint64_t read_bars_avx2(const tagBARDATA* bars, int64_t count) {
  const auto* p = reinterpret_cast<const unsigned char*>(bars);
  __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
  int64_t i = 0;
  // Two accumulators keep the two loads of a step independent of each other. With 5 bars the loop
  // takes 0 to 3 and the line after it takes bar 4.
  for (; i + 2 <= count; i += 2) {
    a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i)));
    b = _mm256_or_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i + 32)));
  }
  if (i < count) a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i)));
  const __m256i v = _mm256_or_si256(a, b);
  return static_cast<uint64_t>(_mm256_extract_epi64(v, 0) | _mm256_extract_epi64(v, 1) | _mm256_extract_epi64(v, 2) |
                               _mm256_extract_epi64(v, 3));
}

}  // namespace
#endif

namespace {

uint64_t read_bars_words(const tagBARDATA* bars, int64_t count) {
  uint64_t acc = 0;
  for (int64_t i = 0; i < count; ++i) {
    uint64_t words[4];
    // Copying through memcpy reads the struct as integers without breaking the aliasing rules.
    std::memcpy(words, bars + i, sizeof words);
    acc |= words[0] | words[1] | words[2] | words[3];
  }
  return acc;
}

}  // namespace

BarReader bar_reader() {
#if BARLINES_X86 && defined(__GNUC__) && defined(__x86_64__)
  // The check at run time must come before the AVX2 reader is handed out; both readers return the
  // same value for the same bars.
  if (barlines::supports(barlines::InstructionSet::avx2)) return read_bars_avx2;
#endif
  return read_bars_words;
}

}  // namespace bench
