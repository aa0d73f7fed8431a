// Fuzzes the nineteen exports with hostile records. The input chooses the function, barCount, which
// arguments are present and of which kind, param1Start, the numeric arguments, the contents of every
// array, and now and then a null `bars` or `result` beside bars. Every array is a heap block of exactly
// its length, so AddressSanitizer reports any access outside it. Each call must give the reference's
// return value and line, bit for bit (a computed NaN may differ in payload), leave the record and its
// inputs as they were, and, refused, leave `result` untouched; a line given bars without the array it
// writes or reads must refuse.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "compare.h"
#include "export_list.h"

using support::Arguments;
using support::Export;

namespace {

constexpr int32_t max_short_bars = 256;
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();
constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();

// Values at the edges of the period conversion and of float arithmetic, as bit patterns.
constexpr uint32_t special_values[] = {
    std::bit_cast<uint32_t>(0.0f),        std::bit_cast<uint32_t>(-0.0f),
    std::bit_cast<uint32_t>(0.9f),        std::bit_cast<uint32_t>(-0.2f),
    std::bit_cast<uint32_t>(1.0f),        std::bit_cast<uint32_t>(-1.7f),
    std::bit_cast<uint32_t>(19.0f),       std::bit_cast<uint32_t>(20.0f),
    std::bit_cast<uint32_t>(0x1p24f),     std::bit_cast<uint32_t>(0x1p31f),
    std::bit_cast<uint32_t>(0x1p31f - 128), std::bit_cast<uint32_t>(-0x1p31f),
    std::bit_cast<uint32_t>(-(0x1p31f + 256)), std::bit_cast<uint32_t>(0x1p32f),
    std::bit_cast<uint32_t>(0x1p32f - 256), std::bit_cast<uint32_t>(0x1p32f + 512),
    std::bit_cast<uint32_t>(0x1p63f),     std::bit_cast<uint32_t>(-0x1p63f),
    std::bit_cast<uint32_t>(0x1p63f - 0x1p39f), std::bit_cast<uint32_t>(0x1p64f),
    std::bit_cast<uint32_t>(std::numeric_limits<float>::max()),
    std::bit_cast<uint32_t>(std::numeric_limits<float>::lowest()),
    std::bit_cast<uint32_t>(std::numeric_limits<float>::denorm_min()),
    std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity()),
    std::bit_cast<uint32_t>(-std::numeric_limits<float>::infinity()),
    0x7fc00000u,  // quiet NaN
    0xffc00000u,  // quiet NaN, sign set
    0x7f800001u,  // signalling NaN
    0x7fa5a5a5u,  // signalling NaN with a payload
};
constexpr size_t special_count = sizeof special_values / sizeof special_values[0];

// A number from 32 bits: mostly an edge value or a small integer, now and then any bit pattern.
float number_from(uint32_t bits) {
  const uint8_t choice = bits & 0xff;
  if (choice < special_count) return std::bit_cast<float>(special_values[choice]);
  if (choice < 224) return float(int(choice) - int(special_count) - 8);
  return std::bit_cast<float>(bits);
}

float number(FuzzedDataProvider& in) { return number_from(in.ConsumeIntegral<uint32_t>()); }

// The elements of one array, all drawn the same way, so that small inputs can make smooth data. Once the
// input is used up, a generator seeded by `seed` goes on, so that long arrays stay varied.
std::vector<float> elements(FuzzedDataProvider& in, size_t count, uint32_t seed) {
  std::vector<float> v(count);
  const uint8_t mode = in.ConsumeIntegral<uint8_t>() % 4;
  uint32_t state = seed;
  for (float& x : v) {
    const uint32_t bits =
        in.remaining_bytes() >= 4 ? in.ConsumeIntegral<uint32_t>() : (state = state * 1664525u + 1013904223u);
    switch (mode) {
      case 0: x = float(int8_t(bits >> 24)); break;
      case 1: x = 100.0f + float(int16_t(bits >> 16)) / 256.0f; break;
      case 2: x = number_from(bits); break;
      default: x = std::bit_cast<float>(bits); break;
    }
  }
  return v;
}

// Mostly short lines; now and then one long enough for a kernel to take its widest path, which a
// dispatching kernel may keep for lines of tens of thousands of elements.
int32_t bar_count(FuzzedDataProvider& in) {
  const uint8_t choice = in.ConsumeIntegral<uint8_t>();
  constexpr int32_t edges[] = {0, -1, int32_min, 1, 2, 19, 20, 21};
  if (choice < std::size(edges)) return edges[choice];
  if (choice < 16) return in.ConsumeIntegralInRange<int32_t>(32000, 34000);
  return in.ConsumeIntegralInRange<int32_t>(0, max_short_bars);
}

// param1Start as a first valid index: near the data, or large enough that a + N overflows.
int32_t first_index(FuzzedDataProvider& in, int32_t count) {
  const uint8_t choice = in.ConsumeIntegral<uint8_t>();
  switch (choice) {
    case 0: return int32_max;
    case 1: return int32_max - 1;
    case 2: return int32_max - 19;
    case 3: return int32_max - std::max(count, 0);
    case 4: return 1 << 30;
    case 5: return in.ConsumeIntegralInRange<int32_t>(0, int32_max);
    default:
      return choice < 128 ? choice % (std::max(count, 0) + 3) : std::max(std::max(count, 0) - (choice - 128), 0);
  }
}

// memcmp, for blocks that may be empty and then null.
bool same_bytes(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// One heap block of exactly the array's length: an access one element outside it is a finding.
struct Block {
  std::unique_ptr<float[]> data;
  size_t size;
  explicit Block(const std::vector<float>& v) : data(new float[v.size()]), size(v.size()) {
    std::copy(v.begin(), v.end(), data.get());
  }
  bool holds(const std::vector<float>& v) const {
    return v.size() == size && same_bytes(data.get(), v.data(), size * sizeof(float));
  }
};

[[noreturn]] void finding(const Export& e, const char* what) {
  std::fprintf(stderr, "%.*s: %s\n", int(e.name.size()), e.name.data(), what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const Export& e = support::exports()[in.ConsumeIntegralInRange<size_t>(0, support::exports().size() - 1)];
  // By default the arguments the function expects; each flag bit turns one of them around.
  const uint8_t flags = in.ConsumeIntegral<uint8_t>();
  const int taken = support::argument_count(e.arguments);
  bool present[4];
  for (int k = 0; k < 4; ++k) present[k] = (k < taken) != bool(flags >> k & 1);
  const bool number_first = (e.arguments == Arguments::number) != bool(flags & 0x10);

  const int32_t count = bar_count(in);
  const size_t length = size_t(std::max(count, 0));
  const int32_t a = first_index(in, count);
  const int32_t param1_start = number_first ? -1 - a : a;

  std::vector<tagBARDATA> bars(length);
  for (int field = 0; field < 6; ++field) {
    const std::vector<float> values = elements(in, length, field);
    for (size_t i = 0; i < length; ++i)
      std::memcpy(reinterpret_cast<unsigned char*>(&bars[i]) + 4 + 4 * field, &values[i], sizeof(float));
  }
  const std::vector<float> stamps = elements(in, length, 6);
  for (size_t i = 0; i < length; ++i) bars[i].stamp = std::bit_cast<int32_t>(stamps[i]);
  std::vector<float> args[4];
  args[0] = number_first ? std::vector<float>{number(in)} : elements(in, length, 7);
  for (int k = 1; k < 4; ++k) args[k] = {number(in)};
  const std::vector<float> seed = elements(in, length, 8);
  // Drawn last, so that inputs written before it existed keep their meaning: 1 nulls `bars`, 2 `result`.
  const uint8_t missing = in.ConsumeIntegral<uint8_t>() % 8;

  const std::unique_ptr<tagBARDATA[]> bar_block(length ? new tagBARDATA[length] : nullptr);
  std::copy(bars.begin(), bars.end(), bar_block.get());
  const Block arg_blocks[] = {Block(args[0]), Block(args[1]), Block(args[2]), Block(args[3])};
  const Block result(seed), reference_result(seed);

  const auto record = std::make_unique<tagCALCINFO>();
  std::memset(record.get(), 0xa5, sizeof(tagCALCINFO));
  record->barCount = count;
  record->bars = missing == 1 ? nullptr : bar_block.get();
  record->param1Start = param1_start;
  float** params[] = {&record->param1, &record->param2, &record->param3, &record->param4};
  for (int k = 0; k < 4; ++k) *params[k] = present[k] ? arg_blocks[k].data.get() : nullptr;
  record->result = missing == 2 ? nullptr : result.data.get();
  const tagCALCINFO before = *record;
  tagCALCINFO reference_record = before;
  reference_record.result = missing == 2 ? nullptr : reference_result.data.get();

  const int returned = e.library(record.get());

  if (std::memcmp(&before, record.get(), sizeof before) != 0) finding(e, "the record changed");
  if (!same_bytes(bar_block.get(), bars.data(), length * sizeof(tagBARDATA))) finding(e, "a bar changed");
  for (int k = 0; k < 4; ++k)
    if (!arg_blocks[k].holds(args[k])) finding(e, "an argument changed");
  const bool is_line = e.kind == support::Kind::line;
  const bool writes = is_line && returned != -1;
  if (!writes && !result.holds(seed)) finding(e, "a refused call or a companion wrote into result");
  if (count > 0 && is_line && (missing == 2 || (missing == 1 && e.bars == support::Bars::read))) {
    if (returned != -1) finding(e, "a line given bars without the array it needs did not refuse");
    return 0;  // the reference, which trusts its record, would fault
  }

  if (e.reference(&reference_record) != returned) finding(e, "the return value differs from the reference");
  const std::span<const float> line(result.data.get(), length), expected(reference_result.data.get(), length);
  const ::testing::AssertionResult same = support::same_line(seed, expected, line, support::copies_bits(e));
  if (!same) finding(e, same.message());
  return 0;
}
