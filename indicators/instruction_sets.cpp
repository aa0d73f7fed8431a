// What this processor and operating system support, asked at each call.
#include "instruction_sets.h"

#include <cstdint>

#if BARLINES_X86 && defined(_MSC_VER)
#include <immintrin.h>
#include <intrin.h>
#elif BARLINES_X86
#include <cpuid.h>
#endif

namespace barlines {

#if BARLINES_X86
namespace {

struct CpuidRegisters {
  uint32_t eax, ebx, ecx, edx;
};

CpuidRegisters cpuid(uint32_t leaf, uint32_t subleaf) {
  CpuidRegisters r{};
#if defined(_MSC_VER)
  int out[4];
  __cpuidex(out, static_cast<int>(leaf), static_cast<int>(subleaf));
  r = {static_cast<uint32_t>(out[0]), static_cast<uint32_t>(out[1]), static_cast<uint32_t>(out[2]),
       static_cast<uint32_t>(out[3])};
#else
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
  return r;
}

// The register states that the operating system saves on a context switch (XCR0).
uint64_t saved_states() {
#if defined(_MSC_VER)
  return _xgetbv(0);
#else
  uint32_t low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
#endif
}

constexpr uint32_t bit(int n) { return uint32_t{1} << n; }

}  // namespace

// Two CPUID queries per call, each of which may cost a trip out of a virtual machine (about a microsecond).
// Leaf 1 says whether the operating system saves the AVX registers (OSXSAVE, then XGETBV, which faults
// without it); a processor with XSAVE has leaf 0xD and so leaf 7, which says AVX2 and AVX-512F.
InstructionSet best_instruction_set() {
  const CpuidRegisters leaf1 = cpuid(1, 0);
  const bool osxsave = leaf1.ecx & bit(27), avx = leaf1.ecx & bit(28);
  if (!osxsave || !avx) return InstructionSet::sse2;
  const uint64_t states = saved_states();
  const uint64_t sse_avx = 0x6, opmask_zmm = 0xe0;  // XMM and YMM; opmask, upper ZMM0-15, ZMM16-31
  if ((states & sse_avx) != sse_avx) return InstructionSet::sse2;
  const uint32_t features = cpuid(7, 0).ebx;
  const bool avx2 = features & bit(5), avx512f = features & bit(16);
  if (!avx2) return InstructionSet::sse2;
  if ((states & opmask_zmm) == opmask_zmm && avx512f) return InstructionSet::avx512;
  return InstructionSet::avx2;
}

bool supports(InstructionSet set) { return set <= best_instruction_set(); }

#else

bool supports(InstructionSet set) { return set == InstructionSet::plain; }
InstructionSet best_instruction_set() { return InstructionSet::plain; }

#endif

}  // namespace barlines
