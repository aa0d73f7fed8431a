// The Python tests' reference: calls an export directly on a record read from standard input, or prints
// the record's layout, so that the package is checked against the library without its own ctypes code.
//
//   python_reference layout  prints "type.field offset" lines and "type size" lines
//   python_reference NAME    reads int32 barCount, int32 param1Start, uint32 mask of the present
//                            arguments (bit k for argument k + 1), the bars, max(barCount, 1) floats of
//                            argument 1, one float each of arguments 2 to 4 and barCount floats of the
//                            result as it is before the call; writes the int32 return value and the result
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "exports.h"

namespace {

struct Export {
  const char* name;
  int (*function)(tagCALCINFO*);
};

#define BARLINES_ENTRY(ordinal, name, ...) {#name, name},
const Export exports[] = {BARLINES_EXPORT_TABLE(BARLINES_ENTRY)};
#undef BARLINES_ENTRY

void print_layout() {
#define FIELD(type, field) std::printf(#type "." #field " %zu\n", offsetof(type, field))
  std::printf("tagBARDATA %zu\n", sizeof(tagBARDATA));
  FIELD(tagBARDATA, stamp);
  FIELD(tagBARDATA, priceA);
  FIELD(tagBARDATA, priceB);
  FIELD(tagBARDATA, priceC);
  FIELD(tagBARDATA, close);
  FIELD(tagBARDATA, extraA);
  FIELD(tagBARDATA, extraB);
  FIELD(tagBARDATA, reserved);
  std::printf("tagCALCINFO %zu\n", sizeof(tagCALCINFO));
  FIELD(tagCALCINFO, hostHeader);
  FIELD(tagCALCINFO, barCount);
  FIELD(tagCALCINFO, bars);
  FIELD(tagCALCINFO, hostReserved);
  FIELD(tagCALCINFO, param1Start);
  FIELD(tagCALCINFO, param1);
  FIELD(tagCALCINFO, param2);
  FIELD(tagCALCINFO, param3);
  FIELD(tagCALCINFO, param4);
  FIELD(tagCALCINFO, result);
#undef FIELD
}

template <typename T>
bool read(T* data, size_t count) {
  return std::fread(data, sizeof(T), count, stdin) == count;
}

int call(const Export& e) {
  int32_t count, start;
  uint32_t present;
  if (!read(&count, 1) || !read(&start, 1) || !read(&present, 1) || count < 0) return 2;
  std::vector<tagBARDATA> bars(count);
  std::vector<float> param1(count > 0 ? count : 1), numbers(3), result(count);
  if (!read(bars.data(), bars.size()) || !read(param1.data(), param1.size()) || !read(numbers.data(), 3) ||
      !read(result.data(), result.size()))
    return 2;
  tagCALCINFO info{};
  info.barCount = count;
  info.bars = bars.data();
  info.param1Start = start;
  float* const params[] = {param1.data(), &numbers[0], &numbers[1], &numbers[2]};
  float** const fields[] = {&info.param1, &info.param2, &info.param3, &info.param4};
  for (int k = 0; k < 4; ++k)
    if (present >> k & 1) *fields[k] = params[k];
  info.result = result.data();
  const int32_t returned = e.function(&info);
  std::fwrite(&returned, sizeof returned, 1, stdout);
  std::fwrite(result.data(), sizeof(float), result.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "layout") == 0) {
    print_layout();
    return 0;
  }
  for (const Export& e : exports)
    if (std::strcmp(argv[1], e.name) == 0) return call(e);
  std::fprintf(stderr, "python_reference: no export %s\n", argv[1]);
  return 2;
}
