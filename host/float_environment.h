// The floating-point environment that every export computes in: the one its definitions assume, whatever
// the caller has set, with the caller's given back on return.
//
// The definitions round every result to nearest, ties to even, keep denormals, and let no exception trap.
// A host may run otherwise: rounding toward an infinity or zero, flush-to-zero or denormals-are-zero
// (each changes the bits), or exceptions unmasked, as hosts built with some Windows toolchains do, where
// NaN or infinite data would trap inside the library and take the host down. So each export saves MXCSR,
// computes with the default (round to nearest, no flush-to-zero nor denormals-are-zero, every exception
// masked) and loads the caller's MXCSR back before it returns, status flags included: a call leaves MXCSR
// exactly as it found it, the flags of the caller's own operations set and no other. What the library's
// arithmetic raises (an inexact division, an invalid comparison with a NaN) belongs to no operation of
// the host's, and the NaNs and infinities of a line are in the line itself.
//
// The x87 unit is not used (periods are converted from the bits, arguments.h), so its control word,
// status word and registers stay the host's own.
//
// Cost: one read of MXCSR and two writes, about 11 ns a call on the benchmark machine, most of it the
// read, for which no cheaper way exists. Writing only where the value differs saves nothing, since
// knowing whether the call raised a flag would take a second read (bench/RESULTS.md).
#pragma once

#include <cstdint>

#include "calcinfo.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define BARLINES_HAS_MXCSR 1
#if defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#endif
#else
#include <cfenv>
#endif

namespace barlines {

#if BARLINES_HAS_MXCSR

// Every exception masked (bits 7 to 12), round to nearest (13 and 14 clear), no flush-to-zero (15), no
// denormals-are-zero (6), no status flag (0 to 5).
inline constexpr uint32_t default_mxcsr = 0x1f80;

// The memory clobbers keep every load and store of the record's arrays on its side of the switch.
inline uint32_t read_mxcsr() {
#if defined(_MSC_VER) && !defined(__clang__)
  return _mm_getcsr();
#else
  uint32_t value;
  asm volatile("stmxcsr %0" : "=m"(value) : : "memory");
  return value;
#endif
}

inline void write_mxcsr(uint32_t value) {
#if defined(_MSC_VER) && !defined(__clang__)
  _mm_setcsr(value);
#else
  asm volatile("ldmxcsr %0" : : "m"(value) : "memory");
#endif
}

class DefaultFloatEnvironment {
 public:
  DefaultFloatEnvironment() : caller_(read_mxcsr()) { write_mxcsr(default_mxcsr); }
  ~DefaultFloatEnvironment() { write_mxcsr(caller_); }
  DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
  DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

 private:
  uint32_t caller_;
};

#else

// Other processors: the C library's default environment, and the caller's restored whole.
class DefaultFloatEnvironment {
 public:
  DefaultFloatEnvironment() {
    std::fegetenv(&caller_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~DefaultFloatEnvironment() { std::fesetenv(&caller_); }
  DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
  DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

 private:
  std::fenv_t caller_;
};

#endif

// Runs `line` in the default environment. Compilers do not order floating-point arithmetic against a
// write of the environment, so the line is called as a function the compiler cannot see into: none of
// its arithmetic can move out across the switch.
inline int in_default_environment(int (*line)(tagCALCINFO*), tagCALCINFO* info) {
  const DefaultFloatEnvironment environment;
#if !defined(_MSC_VER) || defined(__clang__)
  asm("" : "+r"(line));
#endif
  return line(info);
}

}  // namespace barlines
