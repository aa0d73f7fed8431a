// Fuzzes the live engine: formulas (the input's first line, one formula a ";"), then bars and a schedule
// from the bytes after it: appends of a few bars and revisions of the last one, with bar fields from a
// handful of values where orders, NaN rules and signed zeros show. After every step each line must equal
// the whole run on the bars so far (a NaN any NaN: a computed one may carry another payload), and the
// lines' values before the index the step reports must be those of the step before.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "exports.h"
#include "lines/evaluate.h"
#include "lines/formulas.h"
#include "live/live.h"
#include "message_checks.h"

using namespace barlines::cli;

namespace {

Library linked_library() {
  std::array<Entry, function_count + 1> entries{};
#define BARLINES_ENTRY(ordinal, name, ...) entries[ordinal] = &name;
  BARLINES_EXPORT_TABLE(BARLINES_ENTRY)
#undef BARLINES_ENTRY
  return Library::of(entries, "the linked library");
}

float value_of(uint8_t byte) {
  static const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, 100.25f, 0x1p24f, 1e-45f,
                                 3.4028235e38f, -3.4028235e38f, INFINITY, -INFINITY, NAN, 7.0f, 6.0f, 0.1f};
  return values[byte & 15];
}

bool same(float a, float b) {
  uint32_t x, y;
  std::memcpy(&x, &a, 4), std::memcpy(&y, &b, 4);
  return x == y || (std::isnan(a) && std::isnan(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Library library = linked_library();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = std::min(input.find('\n'), size_t{512});
  if (end >= input.size()) return 0;
  std::string text(input.substr(0, end));
  for (char& c : text)
    if (c == ';') c = '\n';
  std::optional<Plan> plan;
  try {
    plan.emplace(parse_formula_text(text));
  } catch (const Error&) {
    return 0;
  }
  std::optional<live::Engine> engine;
  try {
    engine.emplace(library, *plan);
  } catch (const Error& e) {
    fuzz::require_printable_message(e.what());
    return 0;
  }
  Bars so_far;
  std::vector<Line> before;
  for (size_t k = end + 1; k + 1 < input.size() && so_far.bars.size() < 400;) {
    const uint8_t step = data[k++];
    const size_t count = step & 7;
    std::vector<tagBARDATA> bars(count);
    for (tagBARDATA& bar : bars) {
      if (k + 3 > input.size()) return 0;
      bar = {static_cast<int32_t>(data[k]) * 997, value_of(data[k] >> 4), value_of(data[k + 1]),
             value_of(data[k + 1] >> 4), value_of(data[k + 2]), value_of(data[k + 2] >> 4), value_of(data[k]), 0};
      k += 3;
    }
    size_t reported;
    if (step & 8 && !so_far.bars.empty() && count) {
      so_far.bars.back() = bars.front();
      reported = engine->revise(bars.front());
    } else {
      so_far.bars.insert(so_far.bars.end(), bars.begin(), bars.end());
      reported = engine->append(bars);
    }
    if (so_far.bars.empty()) continue;
    const Evaluation whole(*plan, library, so_far);
    before.resize(plan->outputs().size());
    for (size_t l = 0; l < plan->outputs().size(); ++l) {
      const Line& expected = whole.line(plan->outputs()[l].step);
      const Line& actual = engine->line(l);
      fuzz::require(expected.first == actual.first && expected.values.size() == actual.values.size());
      for (size_t i = 0; i < expected.values.size(); ++i) fuzz::require(same(expected.values[i], actual.values[i]));
      for (int64_t i = expected.first; i < static_cast<int64_t>(std::min(reported, before[l].values.size())); ++i)
        fuzz::require(same(before[l].values[i], expected.values[i]));
      before[l] = expected;
    }
  }
  return 0;
}
