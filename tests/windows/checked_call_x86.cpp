// The checked call of the 32-bit host: the thunk pushes the record's address and calls, as a standard-call
// host does, and the callee must pop it.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "checked_call.h"

namespace checked {
namespace {

struct CallCheck {
  uint32_t esp_before;
  uint32_t esp_after;
  uint16_t control_before;  // x87 control word
  uint16_t control_after;
  uint32_t mxcsr_before;
  uint32_t saved_in[3];   // ebx, esi, edi going into the call
  uint32_t saved_out[3];  // and coming out
  uint32_t mxcsr_after;
  uint16_t x87_environment[14];  // as fnstenv stores it; [2] is the status word, [4] the tag word
  uint32_t mxcsr_in;             // the environment to call in
  uint16_t control_in;
  uint16_t host_control;  // the host's own, put back after the call
  uint32_t host_mxcsr;
};
static_assert(offsetof(CallCheck, saved_in) == 16 && offsetof(CallCheck, saved_out) == 28 &&
                  offsetof(CallCheck, mxcsr_after) == 40 && offsetof(CallCheck, x87_environment) == 44 &&
                  offsetof(CallCheck, mxcsr_in) == 72 && offsetof(CallCheck, control_in) == 76 &&
                  offsetof(CallCheck, host_control) == 78 && offsetof(CallCheck, host_mxcsr) == 80,
              "the thunk's offsets");

extern "C" int barlines_checked_call(FARPROC function, void* record, CallCheck* check, uint32_t misalign);

// Sets the environment to call in (the x87 status cleared), pushes the one argument and calls, as a host
// does, then records the stack pointer (a standard-call callee has popped its argument, so it equals the
// value before the push), the callee-saved registers, the floating-point control registers and the x87
// environment: its register stack must be empty after a function that returns an integer, and its status
// word shows any x87 exception raised. fnstenv masks the x87 exceptions, and the host's own control word
// and MXCSR are put back (after fnclex, so that nothing is left pending). Before the push the stack pointer
// lies `misalign` bytes below a multiple of 16: 32-bit Windows code keeps it only 4-byte aligned, so a
// callee must not count on more.
asm(R"(
    .text
    .globl _barlines_checked_call
_barlines_checked_call:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %ebp
    andl $-16, %esp
    subl 32(%ebp), %esp
    movl 28(%ebp), %eax
    movl 16(%eax), %ebx
    movl 20(%eax), %esi
    movl 24(%eax), %edi
    movl %esp, 0(%eax)
    fnstcw 78(%eax)
    stmxcsr 80(%eax)
    fnclex
    fldcw 76(%eax)
    ldmxcsr 72(%eax)
    fnstcw 8(%eax)
    stmxcsr 12(%eax)
    pushl 24(%ebp)
    call *20(%ebp)
    movl 28(%ebp), %ecx
    movl %esp, 4(%ecx)
    movl %ebx, 28(%ecx)
    movl %esi, 32(%ecx)
    movl %edi, 36(%ecx)
    fnstcw 10(%ecx)
    stmxcsr 40(%ecx)
    fnstenv 44(%ecx)
    fnclex
    fldcw 78(%ecx)
    ldmxcsr 80(%ecx)
    movl %ebp, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

}  // namespace

std::string call(FARPROC function, void* record, int& returned, uint32_t misalignment,
                 const Environment& environment) {
  CallCheck check{};
  check.mxcsr_in = environment.mxcsr;
  check.control_in = environment.x87_control;
  check.saved_in[0] = 0x13579bdf;
  check.saved_in[1] = 0x2468ace0;
  check.saved_in[2] = 0x0f1e2d3c;
  returned = barlines_checked_call(function, record, &check, 4 * misalignment);
  char text[120];
  if (check.esp_after != check.esp_before) {
    std::snprintf(text, sizeof text, "stack pointer moved by %d bytes",
                  static_cast<int>(check.esp_after - check.esp_before));
    return text;
  }
  if (std::memcmp(check.saved_in, check.saved_out, sizeof check.saved_in)) return "ebx, esi or edi not preserved";
  return environment_problem(check.control_before, check.control_after, check.mxcsr_before, check.mxcsr_after,
                             check.x87_environment);
}


}  // namespace checked
