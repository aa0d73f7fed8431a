// The test host, 32-bit and 64-bit: does with barlines.dll what the charting host does, loading it,
// resolving every export by its name in the table for its platform and calling it with records laid out
// byte by byte as the host lays them out, and checks what a host relies on:
//   exports           the export and import tables in the file itself, and the calling convention
//   threads           loading, calling and unloading from several threads at once
//   vectors FILE      the return value and result bits of every record in FILE, as the Linux build gave,
//                     under every floating-point environment of a hostile host
// Every call goes through a thunk that sets the caller's floating-point environment (MXCSR and the x87
// control word) and checks the stack, the registers a callee must preserve, and that the environment
// comes back exactly as it was, with no x87 exception raised (checked_call.h).
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checked_call.h"
#include "export_kinds.h"
#include "export_table.h"
#include "pe_image.h"
#include "vector_file.h"

using namespace barlines;
using checked::Environment;

namespace {

struct TableEntry {
  uint32_t ordinal;
  const char* name;
  const char* linkage;
  const char* windows_name;  // this platform's
  barlines::ExportKind kind;
  barlines::Arguments arguments;
  barlines::Bars bars;
};

#if defined(_WIN64)
#define BARLINES_PLATFORM_NAME(windows_name, windows64_name) windows64_name
#else
#define BARLINES_PLATFORM_NAME(windows_name, windows64_name) windows_name
#endif
#define BARLINES_ENTRY(ordinal, name, linkage, windows_name, kind, arguments, family, description, first_valid,  \
                       bars, windows64_name, ...)                                                             \
  {ordinal,         #name, #linkage, BARLINES_PLATFORM_NAME(windows_name, windows64_name), ExportKind::kind, \
   Arguments::arguments, Bars::bars},
const TableEntry table[] = {BARLINES_EXPORT_TABLE(BARLINES_ENTRY)};
#undef BARLINES_ENTRY
#undef BARLINES_PLATFORM_NAME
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

// --- Records in the host's layout ------------------------------------------------------------------------

// The offsets of the record's fields: the 32-bit host's, and the 64-bit build's (the same fields in the
// same order, with 8-byte pointers and the 4 bytes after `bars` kept).
#if defined(_WIN64)
struct Layout {
  static constexpr size_t bar_count = 20, bars = 24, param1_start = 36, param1 = 40, result = 72, record = 80;
};
#else
struct Layout {
  static constexpr size_t bar_count = 20, bars = 24, param1_start = 32, param1 = 36, result = 52, record = 56;
};
#endif

// The calculation record as bytes at the offsets the host uses, and bytes beyond it, all filled with a
// pattern that the call must leave alone outside the fields.
class Record {
 public:
  Record() { std::memset(bytes_, 0x5a, sizeof bytes_); }

  void bar_count(int32_t v) { put(Layout::bar_count, v); }
  void bars(const void* p) { put(Layout::bars, p); }
  void param1_start(int32_t v) { put(Layout::param1_start, v); }
  void param(int k, const void* p) { put(Layout::param1 + sizeof p * k, p); }  // k = 0 for param1
  void result(const void* p) { put(Layout::result, p); }

  void* data() { return bytes_; }
  const unsigned char* bytes() const { return bytes_; }
  static constexpr size_t size = Layout::record + 8;  // the record and 8 bytes after it

 private:
  template <class T>
  void put(size_t offset, T v) { std::memcpy(bytes_ + offset, &v, sizeof v); }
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

// The DLLs that every Windows installation has in its system directory, which is all that the host
// may have to provide: the kernel's interface, and the system's own C runtime (not a redistributable
// runtime, nor the MinGW runtime DLLs, which would have to be shipped beside the plug-in).
const char* const system_dlls[] = {"KERNEL32.dll", "msvcrt.dll"};

// The platform's decoration: in 32 bits the standard call ("YG", size suffix "@4") and 4-byte pointers
// ("PA"); in 64 bits one calling convention ("YA", no suffix) and 8-byte pointers ("PEA").
std::string expected_name(const TableEntry& e) {
#if defined(_WIN64)
  return std::strcmp(e.linkage, "CXX") == 0 ? "?" + std::string(e.name) + "@@YAHPEAUtagCALCINFO@@@Z"
                                            : std::string(e.name);
#else
  return std::strcmp(e.linkage, "CXX") == 0 ? "?" + std::string(e.name) + "@@YGHPAUtagCALCINFO@@@Z"
                                            : "_" + std::string(e.name) + "@4";
#endif
}

#if defined(_WIN64)
constexpr uint16_t machine = 0x8664;
const char machine_name[] = "x86-64";
#else
constexpr uint16_t machine = 0x14c;
const char machine_name[] = "32-bit x86";
#endif

void check_export_table(const Library& library) {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(library.module, path, sizeof path)) return fail("GetModuleFileName failed");
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  pe::Image image;
  const std::string error = pe::read_image(file, image);
  if (!error.empty()) return fail("%s: %s", path, error.c_str());

  if (image.machine != machine || !image.is_dll) fail("not a DLL for %s (machine 0x%x)", machine_name, image.machine);
  if (image.export_dll_name != dll_name) fail("the export table names the DLL %s", image.export_dll_name.c_str());
  if (image.ordinal_base != 1 || image.function_count != export_count || image.exports.size() != export_count)
    fail("%u functions and %u names from ordinal %u, expected %d by name from 1", image.function_count,
         static_cast<unsigned>(image.exports.size()), image.ordinal_base, export_count);
  // The loader's binary search needs the names in byte order, and the ordinals follow that order.
  std::vector<const TableEntry*> by_name;
  for (const TableEntry& e : table) by_name.push_back(&e);
  std::sort(by_name.begin(), by_name.end(),
            [](const TableEntry* a, const TableEntry* b) { return std::strcmp(a->windows_name, b->windows_name) < 0; });
  for (int k = 0; k < export_count && k < static_cast<int>(image.exports.size()); ++k) {
    const pe::Export& got = image.exports[k];
    const TableEntry& want = *by_name[k];
    const uint32_t ordinal = static_cast<uint32_t>(k + 1);
    if (got.name != want.windows_name || got.ordinal != ordinal)
      fail("export %d is %s at ordinal %u, expected %s at ordinal %u", k, got.name.c_str(), got.ordinal,
           want.windows_name, ordinal);
    if (got.forwarded || got.rva == 0) fail("export %s has no code of its own", got.name.c_str());
    const FARPROC by_name_address = GetProcAddress(library.module, got.name.c_str());
    const FARPROC by_ordinal = GetProcAddress(library.module, MAKEINTRESOURCEA(ordinal));
    const FARPROC in_file = reinterpret_cast<FARPROC>(reinterpret_cast<uintptr_t>(library.module) + got.rva);
    if (by_name_address != in_file || by_ordinal != in_file)
      fail("export %s: the loader resolves a different address than the file gives", got.name.c_str());
#if !defined(_WIN64)
    // The 32-bit DLL's ordinals are the table's own.
    if (want.ordinal != ordinal) fail("table: %s has ordinal %u, its name's place is %u", want.name, want.ordinal, ordinal);
#endif
  }
  // The names are the host's decorations of each function.
  for (const TableEntry& e : table)
    if (expected_name(e) != e.windows_name) fail("table: %s should be exported as %s", e.name, expected_name(e).c_str());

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
      for (uint32_t misalignment = 0; misalignment < checked::stack_misalignments; ++misalignment) {
        Arrays arrays;
        Record r = usual_record(table[k], arrays, 40);
        if (!accepted)
          for (int p = 0; p < 4; ++p) r.param(p, nullptr);
        int returned;
        const std::string problem = checked::call(library.functions[k], r.data(), returned, misalignment);
        if (!problem.empty())
          fail("%s, stack %u bytes off 16-byte alignment: %s", table[k].windows_name, 4 * misalignment,
               problem.c_str());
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
      const std::string problem = checked::call(library.functions[k], whole.data(), expected, 0) +
                                  checked::call(library.functions[k], missing.data(), returned, 0);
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
    const std::string problem = checked::call(library.functions[k], r.data(), lines.returned[k],
                                              k % checked::stack_misalignments);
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
std::string replay(const Library& library, const vectors::Case& c, uint32_t misalignment,
                   const Environment& environment) {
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
  std::string problem = checked::call(library.functions[c.ordinal - 1], r.data(), returned, misalignment, environment);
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
  for (const Environment& environment : checked::environments)
    for (size_t n = 0; n < cases.size(); ++n)
      if (const std::string problem = replay(library, cases[n], n % checked::stack_misalignments, environment); !problem.empty()) {
        ++mismatches;
        fail("%s, %s: %s", cases[n].label.c_str(), environment.name, problem.c_str());
      }
  library.unload();
  std::printf("%u records replayed in %u floating-point environments, %ld calls differ from the Linux build\n",
              static_cast<unsigned>(cases.size()), checked::environment_count, mismatches);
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
