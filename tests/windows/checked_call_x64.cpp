// The checked call of the 64-bit host: the one calling convention of 64-bit Windows, the record's address
// in rcx, 32 bytes of shadow space above the return address, the stack aligned to 16 bytes at the call,
// and rbx, rbp, rsi, rdi, r12 to r15 and xmm6 to xmm15 preserved by the callee.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "checked_call.h"

namespace checked {
namespace {

struct CallCheck {
  uint64_t rsp_before;
  uint64_t rsp_after;
  uint16_t control_before;  // x87 control word
  uint16_t control_after;
  uint32_t mxcsr_before;
  uint64_t saved_in[8];   // rbx, rbp, rsi, rdi, r12 to r15 going into the call
  uint64_t saved_out[8];  // and coming out
  uint32_t mxcsr_after;
  uint16_t x87_environment[14];  // as fnstenv stores it; [2] is the status word, [4] the tag word
  uint32_t mxcsr_in;             // the environment to call in
  uint16_t control_in;
  uint16_t host_control;  // the host's own, put back after the call
  uint32_t host_mxcsr;
  uint32_t unused;
  unsigned char xmm_in[10][16];  // xmm6 to xmm15 going into the call
  unsigned char xmm_out[10][16];
};
static_assert(offsetof(CallCheck, saved_in) == 24 && offsetof(CallCheck, saved_out) == 88 &&
                  offsetof(CallCheck, mxcsr_after) == 152 && offsetof(CallCheck, x87_environment) == 156 &&
                  offsetof(CallCheck, mxcsr_in) == 184 && offsetof(CallCheck, control_in) == 188 &&
                  offsetof(CallCheck, host_control) == 190 && offsetof(CallCheck, host_mxcsr) == 192 &&
                  offsetof(CallCheck, xmm_in) == 200 && offsetof(CallCheck, xmm_out) == 360,
              "the thunk's offsets");

extern "C" int barlines_checked_call(FARPROC function, void* record, CallCheck* check);

// Keeps the host's own callee-saved registers, sets the environment to call in (the x87 status cleared),
// fills the callee-saved registers with the check's patterns and calls as a host does; then records the
// stack pointer (the caller pops nothing in this convention, so it must come back unchanged), the
// callee-saved registers, the floating-point control registers and the x87 environment, and puts the
// host's own back (fnclex first, so that nothing is left pending under its control word).
asm(R"(
    .text
    .globl barlines_checked_call
barlines_checked_call:
    pushq %rbx
    pushq %rbp
    pushq %rsi
    pushq %rdi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $168, %rsp
    movdqu %xmm6, 0(%rsp)
    movdqu %xmm7, 16(%rsp)
    movdqu %xmm8, 32(%rsp)
    movdqu %xmm9, 48(%rsp)
    movdqu %xmm10, 64(%rsp)
    movdqu %xmm11, 80(%rsp)
    movdqu %xmm12, 96(%rsp)
    movdqu %xmm13, 112(%rsp)
    movdqu %xmm14, 128(%rsp)
    movdqu %xmm15, 144(%rsp)
    movq %rsp, %rax
    andq $-16, %rsp
    subq $48, %rsp
    movq %r8, 32(%rsp)
    movq %rax, 40(%rsp)
    movq %rcx, %r10
    movq %rdx, %rcx
    movq 24(%r8), %rbx
    movq 32(%r8), %rbp
    movq 40(%r8), %rsi
    movq 48(%r8), %rdi
    movq 56(%r8), %r12
    movq 64(%r8), %r13
    movq 72(%r8), %r14
    movq 80(%r8), %r15
    movdqu 200(%r8), %xmm6
    movdqu 216(%r8), %xmm7
    movdqu 232(%r8), %xmm8
    movdqu 248(%r8), %xmm9
    movdqu 264(%r8), %xmm10
    movdqu 280(%r8), %xmm11
    movdqu 296(%r8), %xmm12
    movdqu 312(%r8), %xmm13
    movdqu 328(%r8), %xmm14
    movdqu 344(%r8), %xmm15
    movq %rsp, 0(%r8)
    fnstcw 190(%r8)
    stmxcsr 192(%r8)
    fnclex
    fldcw 188(%r8)
    ldmxcsr 184(%r8)
    fnstcw 16(%r8)
    stmxcsr 20(%r8)
    call *%r10
    movq 32(%rsp), %r8
    movq %rsp, 8(%r8)
    movq %rbx, 88(%r8)
    movq %rbp, 96(%r8)
    movq %rsi, 104(%r8)
    movq %rdi, 112(%r8)
    movq %r12, 120(%r8)
    movq %r13, 128(%r8)
    movq %r14, 136(%r8)
    movq %r15, 144(%r8)
    movdqu %xmm6, 360(%r8)
    movdqu %xmm7, 376(%r8)
    movdqu %xmm8, 392(%r8)
    movdqu %xmm9, 408(%r8)
    movdqu %xmm10, 424(%r8)
    movdqu %xmm11, 440(%r8)
    movdqu %xmm12, 456(%r8)
    movdqu %xmm13, 472(%r8)
    movdqu %xmm14, 488(%r8)
    movdqu %xmm15, 504(%r8)
    fnstcw 18(%r8)
    stmxcsr 152(%r8)
    fnstenv 156(%r8)
    fnclex
    fldcw 190(%r8)
    ldmxcsr 192(%r8)
    movq 40(%rsp), %rsp
    movdqu 0(%rsp), %xmm6
    movdqu 16(%rsp), %xmm7
    movdqu 32(%rsp), %xmm8
    movdqu 48(%rsp), %xmm9
    movdqu 64(%rsp), %xmm10
    movdqu 80(%rsp), %xmm11
    movdqu 96(%rsp), %xmm12
    movdqu 112(%rsp), %xmm13
    movdqu 128(%rsp), %xmm14
    movdqu 144(%rsp), %xmm15
    addq $168, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rdi
    popq %rsi
    popq %rbp
    popq %rbx
    ret
)");

}  // namespace

std::string call(FARPROC function, void* record, int& returned, uint32_t, const Environment& environment) {
  CallCheck check{};
  check.mxcsr_in = environment.mxcsr;
  check.control_in = environment.x87_control;
  for (int k = 0; k < 8; ++k) check.saved_in[k] = 0x0123456789abcdefu * (k + 1);
  for (int k = 0; k < 10; ++k)
    for (int b = 0; b < 16; ++b) check.xmm_in[k][b] = static_cast<unsigned char>(0x5a + 17 * k + b);
  returned = barlines_checked_call(function, record, &check);
  char text[120];
  if (check.rsp_after != check.rsp_before) {
    std::snprintf(text, sizeof text, "stack pointer moved by %lld bytes",
                  static_cast<long long>(check.rsp_after - check.rsp_before));
    return text;
  }
  if (std::memcmp(check.saved_in, check.saved_out, sizeof check.saved_in))
    return "rbx, rbp, rsi, rdi or r12 to r15 not preserved";
  if (std::memcmp(check.xmm_in, check.xmm_out, sizeof check.xmm_in)) return "xmm6 to xmm15 not preserved";
  return environment_problem(check.control_before, check.control_after, check.mxcsr_before, check.mxcsr_after,
                             check.x87_environment);
}

}  // namespace checked
