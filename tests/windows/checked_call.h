// The test host's call of an export: in a floating-point environment of the host's choosing, through a
// thunk that checks what the calling convention and a careful host require of the callee.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace checked {

// The floating-point environment a host calls in: MXCSR and the x87 control word.
struct Environment {
  const char* name;
  uint32_t mxcsr;
  uint16_t x87_control;
};

// What every environment must give: round to nearest, nothing flushed, nothing trapping. The x87 unit
// runs at full 64-bit precision, its state after reset: any x87 arithmetic left in the DLL would round
// differently from the Linux build and show in the comparisons.
inline constexpr Environment default_environment = {"default", 0x1f80, 0x037f};

// Hostile hosts: SSE exceptions unmasked (hosts built with some Windows toolchains run so), flush-to-zero
// and denormals-are-zero, each rounding mode, the caller's status flags set (they must stay, and no
// others appear); the x87 with every exception unmasked (as some Windows runtimes leave it) and 24-bit
// precision (as some graphics runtimes set it); and all of these at once.
inline constexpr Environment environments[] = {
    default_environment,
    {"SSE invalid unmasked", 0x1f00, 0x037f},
    {"SSE divide-by-zero unmasked", 0x1d80, 0x037f},
    {"SSE overflow unmasked", 0x1b80, 0x037f},
    {"every SSE exception unmasked", 0x0000, 0x037f},
    {"flush-to-zero and denormals-are-zero", 0x9fc0, 0x037f},
    {"round down", 0x3f80, 0x037f},
    {"round up", 0x5f80, 0x037f},
    {"round toward zero", 0x7f80, 0x037f},
    {"every status flag set", 0x1fbf, 0x037f},
    {"x87 exceptions unmasked, 24-bit precision", 0x1f80, 0x0040},
    {"all at once", 0xc07f, 0x0840},
};
inline constexpr unsigned environment_count = static_cast<unsigned>(std::size(environments));

// How far below a multiple of 16 the stack pointer may lie before the call: 32-bit Windows code keeps it
// only 4-byte aligned, so a callee must not count on more; the 64-bit convention aligns it to 16.
#if defined(_WIN64)
inline constexpr uint32_t stack_misalignments = 1;  // 0 only
#else
inline constexpr uint32_t stack_misalignments = 4;  // 0, 4, 8 and 12
#endif

// Calls `function` with `record` in `environment`, the stack `4 * misalignment` bytes below a multiple of
// 16 (32-bit only); empty when the call kept the convention and gave the environment back exactly (MXCSR
// with its flags, the x87 control word, no x87 exception raised, the x87 register stack empty), else how
// it broke them.
std::string call(FARPROC function, void* record, int& returned, uint32_t misalignment = 0,
                 const Environment& environment = default_environment);

// The floating-point state after a call, against the state the call began in (the x87 status clear):
// empty when the call gave it back exactly, else what differs. `x87_environment` is what fnstenv stored:
// [2] the status word, where a flag shows x87 arithmetic (pending, where the control word unmasks it),
// [4] the tag word, all empty after a function that returns an integer.
inline std::string environment_problem(uint16_t control_before, uint16_t control_after, uint32_t mxcsr_before,
                                       uint32_t mxcsr_after, const uint16_t* x87_environment) {
  char text[80];
  if (control_after != control_before) return "x87 control word changed";
  if (mxcsr_after != mxcsr_before) {
    std::snprintf(text, sizeof text, "MXCSR 0x%04x came back as 0x%04x", static_cast<unsigned>(mxcsr_before),
                  static_cast<unsigned>(mxcsr_after));
    return text;
  }
  if (x87_environment[2] & 0xff) {
    std::snprintf(text, sizeof text, "x87 exception raised (status word 0x%04x)", x87_environment[2]);
    return text;
  }
  if (x87_environment[4] != 0xffff) return "x87 register stack not empty";
  return {};
}

}  // namespace checked
