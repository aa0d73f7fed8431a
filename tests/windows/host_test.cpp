// The 32-bit test host: does with barlines.dll what the charting host does, loading it, resolving every
// export by its name in the table and calling it with records laid out byte by byte for the 32-bit host,
// and checks what a host relies on:
//   exports           the export and import tables in the file itself, and the calling convention
//   threads           loading, calling and unloading from several threads at once
//   vectors FILE      the return value and result bits of every record in FILE, as the Linux build gave,
//                     under every floating-point environment of a hostile host
// Every call goes through a thunk that sets the caller's floating-point environment (MXCSR and the x87
// control word) and checks the stack, the registers a callee must preserve, and that the environment
// comes back exactly as it was, with no x87 exception raised.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export_kinds.h"
#include "export_table.h"
#include "pe_image.h"
#include "vector_file.h"

using namespace barlines;

namespace {

struct TableEntry {
  uint32_t ordinal;
  const char* name;
  const char* linkage;
  const char* windows_name;
  barlines::ExportKind kind;
  barlines::Arguments arguments;
  barlines::Bars bars;
};

#define BARLINES_ENTRY(ordinal, name, linkage, windows_name, kind, arguments, family, description, first_valid, \
                       bars, ...)                                                                            \
  {ordinal, #name, #linkage, windows_name, ExportKind::kind, Arguments::arguments, Bars::bars},
const TableEntry table[] = {BARLINES_EXPORT_TABLE(BARLINES_ENTRY)};
#undef BARLINES_ENTRY
constexpr int export_count = sizeof table / sizeof table[0];

const char dll_name[] = "barlines.dll";

volatile LONG failures = 0;  // threads report too

void fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (InterlockedIncrement(&failures) <= 30) {
    std::vprintf(format, args);
    std::putchar('\n');
  }
  va_end(args);
}

// --- The checked call ------------------------------------------------------------------------------------

// The floating-point environment a host calls in: MXCSR and the x87 control word.
struct Environment {
  const char* name;
  uint32_t mxcsr;
  uint16_t x87_control;
};

// What every environment must give: round to nearest, nothing flushed, nothing trapping. The x87 unit of
// this host runs at full 64-bit precision, its state after reset: any x87 arithmetic left in the DLL
// would round differently from the Linux build and show in the comparisons.
constexpr Environment default_environment = {"default", 0x1f80, 0x037f};

// Hostile hosts: SSE exceptions unmasked (hosts built with some Windows toolchains run so), flush-to-zero
// and denormals-are-zero, each rounding mode, the caller's status flags set (they must stay, and no
// others appear); the x87 with every exception unmasked (as some Windows runtimes leave it) and 24-bit
// precision (as some graphics runtimes set it); and all of these at once.
const Environment environments[] = {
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

// Calls `function` with `record` in `environment`; empty when the call kept the convention and the
// environment, else how it broke them.
std::string checked_call(FARPROC function, void* record, int& returned, uint32_t misalign,
                         const Environment& environment = default_environment) {
  CallCheck check{};
  check.mxcsr_in = environment.mxcsr;
  check.control_in = environment.x87_control;
  check.saved_in[0] = 0x13579bdf;
  check.saved_in[1] = 0x2468ace0;
  check.saved_in[2] = 0x0f1e2d3c;
  returned = barlines_checked_call(function, record, &check, misalign);
  char text[120];
  if (check.esp_after != check.esp_before) {
    std::snprintf(text, sizeof text, "stack pointer moved by %d bytes",
                  static_cast<int>(check.esp_after - check.esp_before));
    return text;
  }
  if (std::memcmp(check.saved_in, check.saved_out, sizeof check.saved_in)) return "ebx, esi or edi not preserved";
  if (check.control_after != check.control_before) return "x87 control word changed";
  // The caller's status flags too: the library gives MXCSR back exactly as it found it.
  if (check.mxcsr_after != check.mxcsr_before) {
    std::snprintf(text, sizeof text, "MXCSR 0x%04x came back as 0x%04x", static_cast<unsigned>(check.mxcsr_before),
                  static_cast<unsigned>(check.mxcsr_after));
    return text;
  }
  // The status was clear before the call: a flag shows x87 arithmetic, pending where it is unmasked.
  if (check.x87_environment[2] & 0xff) {
    std::snprintf(text, sizeof text, "x87 exception raised (status word 0x%04x)", check.x87_environment[2]);
    return text;
  }
  if (check.x87_environment[4] != 0xffff) return "x87 register stack not empty";
  return {};
}

// --- Records in the 32-bit layout ------------------------------------------------------------------------

// The calculation record as bytes at the offsets the host uses, and bytes beyond it, all filled with a
// pattern that the call must leave alone outside the fields.
class Record {
 public:
  Record() { std::memset(bytes_, 0x5a, sizeof bytes_); }

  void bar_count(int32_t v) { put(20, static_cast<uint32_t>(v)); }
  void bars(const void* p) { put(24, address(p)); }
  void param1_start(int32_t v) { put(32, static_cast<uint32_t>(v)); }
  void param(int k, const void* p) { put(36 + 4 * k, address(p)); }  // k = 0 for param1
  void result(const void* p) { put(52, address(p)); }

  void* data() { return bytes_; }
  const unsigned char* bytes() const { return bytes_; }
  static constexpr size_t size = 64;  // the 56 bytes of the record and 8 bytes after it

 private:
  static uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
  void put(size_t offset, uint32_t v) { std::memcpy(bytes_ + offset, &v, 4); }
  alignas(8) unsigned char bytes_[size];
};

struct Arrays {
  std::vector<uint32_t> bars, series, result;
  float numbers[3] = {3, 2, 5};
};

// A record with `count` bars and arguments that `entry` accepts: a series (or the number 5) and the
// numbers 3 and 2, as many as it takes.
Record usual_record(const TableEntry& entry, Arrays& arrays, int32_t count) {
  arrays.bars.assign(static_cast<size_t>(count) * vectors::words_per_bar, 0);
  arrays.series.resize(static_cast<size_t>(count));
  arrays.result.assign(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    const float value = 100.0f + static_cast<float>(i % 7) * 0.25f;
    for (uint32_t f = 1; f < 7; ++f) std::memcpy(&arrays.bars[i * vectors::words_per_bar + f], &value, 4);
    arrays.bars[i * vectors::words_per_bar] = 20040819 + i;
    std::memcpy(&arrays.series[i], &value, 4);
  }
  Record r;
  r.bar_count(count);
  r.bars(arrays.bars.data());
  r.result(arrays.result.data());
  const bool series = barlines::takes_series(entry.arguments);
  const int taken = barlines::argument_count(entry.arguments);
  r.param1_start(series ? 0 : -1);
  for (int k = 0; k < 4; ++k) r.param(k, nullptr);
  if (taken >= 1) r.param(0, series ? static_cast<const void*>(arrays.series.data()) : &arrays.numbers[2]);
  for (int k = 1; k < taken; ++k) r.param(k, &arrays.numbers[k - 1]);
  return r;
}

struct Library {
  HMODULE module = nullptr;
  FARPROC functions[export_count] = {};

  // Loads the DLL and resolves every export by its name; false, with the reason reported, on failure.
  bool load() {
    module = LoadLibraryA(dll_name);
    if (!module) {
      fail("LoadLibrary(%s) failed: error %lu", dll_name, GetLastError());
      return false;
    }
    for (int k = 0; k < export_count; ++k) {
      functions[k] = GetProcAddress(module, table[k].windows_name);
      if (!functions[k]) {
        fail("GetProcAddress(%s) failed", table[k].windows_name);
        return false;
      }
    }
    return true;
  }
  bool unload() {
    const bool freed = FreeLibrary(module);
    if (!freed) fail("FreeLibrary failed: error %lu", GetLastError());
    module = nullptr;
    return freed;
  }
};

// --- exports ---------------------------------------------------------------------------------------------

// The DLLs that every 32-bit Windows installation has in its system directory, which is all that the host
// may have to provide: the kernel's interface, and the system's own C runtime (not a redistributable
// runtime, nor the MinGW runtime DLLs, which would have to be shipped beside the plug-in).
const char* const system_dlls[] = {"KERNEL32.dll", "msvcrt.dll"};

std::string expected_name(const TableEntry& e) {
  return std::strcmp(e.linkage, "CXX") == 0 ? "?" + std::string(e.name) + "@@YGHPAUtagCALCINFO@@@Z"
                                            : "_" + std::string(e.name) + "@4";
}

void check_export_table(const Library& library) {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(library.module, path, sizeof path)) return fail("GetModuleFileName failed");
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  pe::Image image;
  const std::string error = pe::read_image(file, image);
  if (!error.empty()) return fail("%s: %s", path, error.c_str());

  if (image.machine != 0x14c || !image.is_dll) fail("not a DLL for 32-bit x86 (machine 0x%x)", image.machine);
  if (image.export_dll_name != dll_name) fail("the export table names the DLL %s", image.export_dll_name.c_str());
  if (image.ordinal_base != 1 || image.function_count != export_count || image.exports.size() != export_count)
    fail("%u functions and %u names from ordinal %u, expected %d by name from 1", image.function_count,
         static_cast<unsigned>(image.exports.size()), image.ordinal_base, export_count);
  for (int k = 0; k < export_count && k < static_cast<int>(image.exports.size()); ++k) {
    const pe::Export& got = image.exports[k];
    const TableEntry& want = table[k];
    if (got.name != want.windows_name || got.ordinal != want.ordinal)
      fail("export %d is %s at ordinal %u, expected %s at ordinal %u", k, got.name.c_str(), got.ordinal,
           want.windows_name, want.ordinal);
    if (got.forwarded || got.rva == 0) fail("export %s has no code of its own", got.name.c_str());
    const FARPROC by_name = GetProcAddress(library.module, got.name.c_str());
    const FARPROC by_ordinal = GetProcAddress(library.module, MAKEINTRESOURCEA(want.ordinal));
    const FARPROC in_file = reinterpret_cast<FARPROC>(reinterpret_cast<uintptr_t>(library.module) + got.rva);
    if (by_name != in_file || by_ordinal != in_file)
      fail("export %s: the loader resolves a different address than the file gives", got.name.c_str());
  }
  // The names are the host's decorations of each function, and the loader's binary search needs them in
  // byte order, which is the ordinals' order.
  for (int k = 0; k < export_count; ++k) {
    if (expected_name(table[k]) != table[k].windows_name)
      fail("table: %s should be exported as %s", table[k].name, expected_name(table[k]).c_str());
    if (k > 0 && std::strcmp(table[k - 1].windows_name, table[k].windows_name) >= 0)
      fail("table: %s and %s are not in byte order", table[k - 1].windows_name, table[k].windows_name);
  }

  for (const std::string& dll : image.imported_dlls) {
    bool system = false;
    for (const char* allowed : system_dlls) system |= _stricmp(dll.c_str(), allowed) == 0;
    if (!system) fail("imports %s, which is not a system DLL", dll.c_str());
  }
  for (const std::string& dll : image.delay_loaded_dlls) fail("delay-loads %s", dll.c_str());

  // No writable data but the import tables, which the loader fills, and no thread-local storage, whose
  // callbacks would run at the thread notifications: the DLL has no state.
  for (const pe::Section& section : image.sections) {
    const auto holds = [&](uint32_t rva) { return rva && rva >= section.rva && rva - section.rva < section.size; };
    if (section.writable && !holds(image.import_rva) && !holds(image.import_address_rva))
      fail("writable section %s: the DLL has static data", section.name.c_str());
  }
  if (image.tls_rva) fail("the DLL has thread-local storage");

  // Loading answered the process notification; the loader ignores the answers to the thread
  // notifications, so they are asked here.
  using Entry = BOOL(WINAPI*)(HINSTANCE, DWORD, void*);
  const Entry entry = reinterpret_cast<Entry>(reinterpret_cast<uintptr_t>(library.module) + image.entry_point);
  if (!image.entry_point || !entry(library.module, DLL_THREAD_ATTACH, nullptr) ||
      !entry(library.module, DLL_THREAD_DETACH, nullptr))
    fail("the load entry does not answer the thread notifications with success");
  std::printf("%s: %u exports, imports:", path, static_cast<unsigned>(image.exports.size()));
  for (const std::string& dll : image.imported_dlls) std::printf(" %s", dll.c_str());
  std::printf("%s\n", image.imported_dlls.empty() ? " none" : "");
}

// Each export with a record it accepts and with one it refuses (every argument absent), through the
// checked call with the stack at each 4-byte alignment: every way out of a function must pop the argument
// and restore the registers.
void check_calling_convention(const Library& library) {
  for (int k = 0; k < export_count; ++k)
    for (bool accepted : {true, false})
      for (uint32_t misalign = 0; misalign < 16; misalign += 4) {
        Arrays arrays;
        Record r = usual_record(table[k], arrays, 40);
        if (!accepted)
          for (int p = 0; p < 4; ++p) r.param(p, nullptr);
        int returned;
        const std::string problem = checked_call(library.functions[k], r.data(), returned, misalign);
        if (!problem.empty())
          fail("%s, stack %u bytes off 16-byte alignment: %s", table[k].windows_name, misalign, problem.c_str());
      }
}

// With bars, a null `result`, or a null `bars` for a line that reads them (the table's bars column), is
// refused with -1 and no fault; a line that does not read the bars, and the companions, go ahead.
void check_missing_arrays(const Library& library) {
  for (int k = 0; k < export_count; ++k)
    for (const bool null_result : {true, false}) {
      Arrays arrays, missing_arrays;
      Record whole = usual_record(table[k], arrays, 40);
      Record missing = usual_record(table[k], missing_arrays, 40);
      if (null_result) missing.result(nullptr);
      else missing.bars(nullptr);
      const bool refused = table[k].kind == ExportKind::line && (null_result || table[k].bars == Bars::read);
      int expected, returned;
      const std::string problem = checked_call(library.functions[k], whole.data(), expected, 0) +
                                  checked_call(library.functions[k], missing.data(), returned, 0);
      const char* what = null_result ? "result" : "bars";
      if (!problem.empty()) fail("%s, %s null: %s", table[k].windows_name, what, problem.c_str());
      else if (returned != (refused ? -1 : expected))
        fail("%s, %s null: returned %d, expected %d", table[k].windows_name, what, returned, refused ? -1 : expected);
      else if (refused && missing_arrays.result != std::vector<uint32_t>(40, 0))
        fail("%s, bars null: refused, yet wrote into result", table[k].windows_name);
    }
}

int run_exports() {
  Library library;
  if (!library.load()) return 1;
  check_export_table(library);
  check_calling_convention(library);
  check_missing_arrays(library);
  library.unload();
  return 0;
}

// --- threads ---------------------------------------------------------------------------------------------

constexpr int thread_count = 8;
constexpr int rounds = 25;

// One line of each export on a record of the thread's own, with its return value and bits.
struct Lines {
  int returned[export_count];
  std::vector<uint32_t> results[export_count];
  bool operator==(const Lines& o) const {
    for (int k = 0; k < export_count; ++k)
      if (returned[k] != o.returned[k] || results[k] != o.results[k]) return false;
    return true;
  }
};

bool compute(const Library& library, Lines& lines) {
  for (int k = 0; k < export_count; ++k) {
    Arrays arrays;
    Record r = usual_record(table[k], arrays, 60);
    const std::string problem = checked_call(library.functions[k], r.data(), lines.returned[k], 4 * (k % 4));
    if (!problem.empty()) return false;
    lines.results[k] = arrays.result;
  }
  return true;
}

struct ThreadJob {
  const Lines* reference;
  const Library* shared;  // null: the thread loads and unloads the DLL itself, round after round
  bool ok = true;
};

DWORD WINAPI thread_main(void* argument) {
  ThreadJob& job = *static_cast<ThreadJob*>(argument);
  for (int round = 0; round < rounds && job.ok; ++round) {
    Library own;
    if (!job.shared && !own.load()) {
      job.ok = false;
      break;
    }
    Lines lines;
    job.ok = compute(job.shared ? *job.shared : own, lines) && lines == *job.reference;
    if (!job.shared && !own.unload()) job.ok = false;
  }
  return 0;
}

void run_in_threads(const Lines& reference, const Library* shared, const char* what) {
  ThreadJob jobs[thread_count];
  HANDLE threads[thread_count];
  for (int t = 0; t < thread_count; ++t) {
    jobs[t] = {&reference, shared};
    threads[t] = CreateThread(nullptr, 0, thread_main, &jobs[t], 0, nullptr);
    if (!threads[t]) return fail("CreateThread failed");
  }
  WaitForMultipleObjects(thread_count, threads, TRUE, INFINITE);
  for (int t = 0; t < thread_count; ++t) {
    CloseHandle(threads[t]);
    if (!jobs[t].ok) fail("%s: thread %d failed a load, a call or a comparison", what, t);
  }
}

// Each thread loads, calls and unloads in a loop while the others do the same; then, with the DLL held
// loaded, threads start and end (the thread notifications) while calling it. Every line must equal the
// one computed first, and once everything is unloaded the DLL must be gone from the process.
int run_threads() {
  Library first;
  Lines reference;
  if (!first.load() || !compute(first, reference)) return fail("the first load failed"), 1;
  first.unload();
  for (int round = 0; round < rounds; ++round) {
    Library again;
    Lines lines;
    if (!again.load() || !compute(again, lines) || !(lines == reference)) fail("reload %d differs", round);
    again.unload();
  }
  run_in_threads(reference, nullptr, "load and unload");
  if (GetModuleHandleA(dll_name)) fail("the DLL is still loaded after every thread unloaded it");
  Library shared;
  if (!shared.load()) return 1;
  run_in_threads(reference, &shared, "calls while loaded");
  shared.unload();
  if (GetModuleHandleA(dll_name)) fail("the DLL is still loaded after the last FreeLibrary");
  std::printf("%d threads, %d rounds each: loads, calls and unloads agree\n", thread_count, rounds);
  return 0;
}

// --- vectors ---------------------------------------------------------------------------------------------

// Calls the export of case `c` on copies of its arrays in `environment`; empty when the call kept the
// convention and the environment and gave the Linux build's return value and bits, touching nothing else.
std::string replay(const Library& library, const vectors::Case& c, uint32_t misalign, const Environment& environment) {
  std::vector<uint32_t> bars = c.bars, result = c.result, params[4];
  Record r;
  r.bar_count(c.bar_count);
  r.param1_start(c.param1_start);
  r.bars(bars.empty() ? nullptr : bars.data());
  r.result(result.empty() ? nullptr : result.data());
  for (int k = 0; k < 4; ++k) {
    if (c.params[k]) params[k] = *c.params[k];
    r.param(k, c.params[k] ? params[k].data() : nullptr);
  }
  const Record before = r;
  int returned;
  std::string problem = checked_call(library.functions[c.ordinal - 1], r.data(), returned, misalign, environment);
  if (problem.empty()) problem = vectors::compare(c, returned, result.data());
  if (problem.empty() && std::memcmp(before.bytes(), r.bytes(), Record::size)) problem = "the record changed";
  for (int k = 0; k < 4 && problem.empty(); ++k)
    if (c.params[k] && params[k] != *c.params[k]) problem = "argument " + std::to_string(k + 1) + " changed";
  if (problem.empty() && bars != c.bars) problem = "the bars changed";
  return problem;
}

// Every record in every environment: the vectors hold NaN, infinite and denormal data, and the bits must
// be the Linux build's, computed in the default environment, whatever the host has set.
int run_vectors(const char* path) {
  std::vector<vectors::Case> cases;
  if (!vectors::read_cases(path, cases)) return fail("cannot read the vectors in %s", path), 1;
  Library library;
  if (!library.load()) return 1;
  long mismatches = 0;
  for (const Environment& environment : environments)
    for (size_t n = 0; n < cases.size(); ++n)
      if (const std::string problem = replay(library, cases[n], 4 * (n % 4), environment); !problem.empty()) {
        ++mismatches;
        fail("%s, %s: %s", cases[n].label.c_str(), environment.name, problem.c_str());
      }
  library.unload();
  std::printf("%u records replayed in %u floating-point environments, %ld calls differ from the Linux build\n",
              static_cast<unsigned>(cases.size()), static_cast<unsigned>(std::size(environments)), mismatches);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  int status = 2;
  if (mode == "exports" && argc == 2) status = run_exports();
  else if (mode == "threads" && argc == 2) status = run_threads();
  else if (mode == "vectors" && argc == 3) status = run_vectors(argv[2]);
  else std::fprintf(stderr, "usage: %s exports | threads | vectors FILE\n", argv[0]);
  if (failures > 30) std::printf("... %ld failures in all\n", failures);
  return status != 0 ? status : failures != 0 ? 1 : 0;
}
