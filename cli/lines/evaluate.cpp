// Evaluating steps: the library's calls through one record each, the rest element by element.
#include "lines/evaluate.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>

#include "lines/elementwise.h"
#include "common/error.h"
#include "common/parallel.h"
#include "float_environment.h"
#include "common/numbers.h"
#include "period.h"

namespace barlines::cli {

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Why the library refused a record that the checker let through: the one thing left is the period.
std::string refusal(const Step& step) {
  const Expression& expression = *step.expression;
  const Function& f = *expression.function;
  const std::string refused = step.place + (step.whole ? "" : expression.text + ": ") + std::string(f.name) + " refused the call";
  if (argument_count(f.arguments) == 0) return refused;
  const Argument& period = expression.arguments[period_argument(f.arguments) - 1];
  const int32_t converted = barlines::to_period(period.number);
  // A typed number that no float holds is passed as the nearest float: say so when that is what wrapped.
  std::string typed = period.literal;
  const size_t sign = typed.starts_with('+') ? 1 : 0;
  double exact = 0;
  std::from_chars(typed.data() + sign, typed.data() + typed.size(), exact);
  char shortest[32];
  const std::string as_double(shortest, std::to_chars(shortest, shortest + sizeof shortest, exact).ptr);
  if (as_double != format_float(period.number)) typed += " (as a float " + format_float(period.number) + ")";
  return refused + (converted > 0 ? ", although its period " : ": the period ") + typed + " converts to " +
         std::to_string(converted);
}

int call(const Step& step, const Line* series, const Library& library, const Bars& bars, std::vector<float>& result) {
  const Expression& expression = *step.expression;
  float numbers[4] = {};
  for (size_t k = 0; k < expression.arguments.size(); ++k) numbers[k] = expression.arguments[k].number;
  return call_function(library, *expression.function, numbers, static_cast<int32_t>(bars.bars.size()),
                       bars.bars.data(), series ? series->values.data() : nullptr, series ? series->first : -1,
                       result.data());
}

// Before the first valid index, the first valid value (NaN when there is none), as the host fills.
void fill_before_first(Line& line) {
  const size_t before = std::min<size_t>(static_cast<size_t>(line.first), line.values.size());
  const float fill = before < line.values.size() ? line.values[before] : nan;
  std::fill_n(line.values.begin(), before, fill);
}

// A number's line holds one element, standing for every element; every other line has one per bar.
bool scalar(const Line& line, size_t count) { return line.values.size() != count; }

Line elementwise(const Step& step, std::span<const Line* const> operands, const Bars& bars) {
  const size_t count = bars.bars.size();
  Line line;
  line.first = 0;
  Operand inputs[3];
  size_t arity = 0;
  for (const Line* operand : operands) {
    line.first = std::max(line.first, operand->first);
    inputs[arity++] = {operand->values.data(), scalar(*operand, count)};
  }
  line.values.resize(count);
  const size_t from = std::min<size_t>(static_cast<size_t>(line.first), count);
  for (size_t k = 0; k < arity; ++k)
    if (!inputs[k].scalar) inputs[k].values += from;
  {
    // The operations are rounded as the definitions say whatever the caller's environment (a Python
    // process may have set flush-to-zero); the kernels are out of line, so no arithmetic crosses.
    const DefaultFloatEnvironment environment;
    apply_elementwise(step.operation, std::span(inputs, arity), line.values.data() + from, count - from);
  }
  fill_before_first(line);
  return line;
}

}  // namespace

int call_function(const Library& library, const Function& function, const float* numbers, int32_t count,
                  const tagBARDATA* bars, const float* series, int64_t series_start, float* result) {
  tagCALCINFO info{};
  info.barCount = count;
  info.bars = const_cast<tagBARDATA*>(bars);
  info.param1Start = -1;
  float arguments[4];
  float** params[4] = {&info.param1, &info.param2, &info.param3, &info.param4};
  for (int k = 0; k < argument_count(function.arguments); ++k) {
    if (k == 0 && series) {
      // The library only reads argument 1.
      info.param1 = const_cast<float*>(series);
      info.param1Start = static_cast<int32_t>(std::min<int64_t>(series_start, std::numeric_limits<int32_t>::max()));
    } else {
      arguments[k] = numbers[k];
      *params[k] = &arguments[k];
    }
  }
  info.result = result;
  return library.entry(function)(&info);
}

void resolve_exports(Library& library, const Plan& plan) {
  for (const Step& step : plan.steps())
    if (step.operation == Operation::call) library.resolve(*step.expression->function);
}

// A call that reads a bar field the file has no column for (an open, high or low: the other fields are
// there or NaN by nature) is refused, naming the field, rather than computed on NaN.
void check_fields_read(const Step& step, const Bars& bars) {
  static constexpr struct {
    std::string_view function;
    std::array<bool, 3> reads;  // priceA, priceB, priceC
  } readers[] = {{"A4", {true, false, false}}, {"A2", {false, true, false}}, {"A3", {false, false, true}}, {"TT", {true, true, true}}};
  static constexpr std::array<std::string_view, 3> names{"open", "high", "low"};
  const std::string_view function = step.expression->function->name;
  for (const auto& reader : readers) {
    if (reader.function != function) continue;
    for (size_t k = 0; k < names.size(); ++k)
      if (reader.reads[k] && bars.absent[k + 1])
        throw Error(bars.name + ": " + step.place + std::string(function) + " reads the " + std::string(names[k]) +
                    ", and the file has no " + std::string(names[k]) + " column (--map " + std::string(names[k]) +
                    "=COLUMN names one)");
  }
}

Line compute_step(const Step& step, std::span<const Line* const> operands, const Library& library, const Bars& bars) {
  if (step.operation == Operation::number) return {{step.expression->number}, 0};
  if (step.operation != Operation::call) return elementwise(step, operands, bars);
  check_fields_read(step, bars);
  const size_t count = bars.bars.size();
  const Line* series = operands.empty() ? nullptr : operands[0];
  Line expanded;
  if (series && scalar(*series, count)) {
    expanded = {std::vector<float>(count, series->values[0]), 0};
    series = &expanded;
  }
  Line line;
  line.values = series ? series->values : std::vector<float>(count, nan);
  const int first = call(step, series, library, bars, line.values);
  if (first < 0) throw Error(refusal(step));
  line.first = first;
  fill_before_first(line);
  return line;
}

int count_step(const Step& step, const Library& library, const Bars& bars) {
  std::vector<float> result(bars.bars.size(), nan);
  return call(step, nullptr, library, bars, result);
}

Evaluation::Evaluation(const Plan& plan, const Library& library, const Bars& bars, unsigned threads)
    : lines_(plan.steps().size()) {
  if (bars.bars.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw Error(bars.name + ": more bars than a record holds");
  const std::vector<Step>& steps = plan.steps();
  std::vector<size_t> in_order(steps.size());
  std::iota(in_order.begin(), in_order.end(), size_t{0});
  if (threads <= 1) {
    compute(plan, library, bars, in_order, {steps.size()}, 1);
    return;
  }
  // A step's level: one above its operands' highest (operands always come earlier in the plan).
  std::vector<size_t> level(steps.size());
  for (size_t k = 0; k < steps.size(); ++k)
    for (const int32_t operand : steps[k].operands)
      if (operand >= 0) level[k] = std::max(level[k], level[operand] + 1);
  std::vector<size_t> by_level = in_order;
  std::stable_sort(by_level.begin(), by_level.end(), [&](size_t x, size_t y) { return level[x] < level[y]; });
  std::vector<size_t> level_ends;
  for (size_t k = 1; k <= by_level.size(); ++k)
    if (k == by_level.size() || level[by_level[k]] != level[by_level[k - 1]]) level_ends.push_back(k);
  try {
    compute(plan, library, bars, by_level, level_ends, threads);
  } catch (const Error&) {
    lines_.assign(steps.size(), Line{});
    compute(plan, library, bars, in_order, {steps.size()}, 1);
  }
}

// The steps in `order`, cut into groups at `level_ends`, each group's steps on `threads` threads at once
// and the lines it read for the last time freed once it is done; on one thread, in order, each line
// freed once its last reader is done.
void Evaluation::compute(const Plan& plan, const Library& library, const Bars& bars, const std::vector<size_t>& order,
                         const std::vector<size_t>& level_ends, unsigned threads) {
  const std::vector<Step>& steps = plan.steps();
  std::vector<bool> kept(steps.size());
  for (const Output& output : plan.outputs()) kept[output.step] = true;
  // The group of each step, and the last group that reads each line.
  std::vector<size_t> group(steps.size()), last_read(steps.size());
  for (size_t g = 0, n = 0; g < level_ends.size(); ++g)
    for (; n < level_ends[g]; ++n) group[order[n]] = g;
  for (size_t k = 0; k < steps.size(); ++k)
    for (const int32_t operand : steps[k].operands)
      if (operand >= 0) last_read[operand] = std::max(last_read[operand], group[k]);
  const auto compute_one = [&](size_t n, unsigned) {
    const size_t k = order[n];
    const Step& step = steps[k];
    const Line* operands[3];
    size_t arity = 0;
    for (const int32_t operand : step.operands)
      if (operand >= 0) operands[arity++] = &lines_[operand];
    lines_[k] = compute_step(step, std::span(operands, arity), library, bars);
    if (kept[k] && scalar(lines_[k], bars.bars.size())) lines_[k].values.assign(bars.bars.size(), lines_[k].values[0]);
    // In order on one thread, a line is freed as soon as its last reader is done.
    if (threads <= 1)
      for (const int32_t operand : step.operands)
        if (operand >= 0 && !kept[operand] && plan.last_reader()[operand] == static_cast<int32_t>(k)) lines_[operand] = {};
  };
  size_t begin = 0;
  for (size_t g = 0; g < level_ends.size(); ++g) {
    const size_t end = level_ends[g];
    if (threads <= 1) {
      for (size_t n = begin; n < end; ++n) compute_one(n, 0);
    } else {
      parallel_for(end - begin, threads, [&](size_t n, unsigned worker) { compute_one(begin + n, worker); });
      for (size_t n = begin; n < end; ++n)
        for (const int32_t operand : steps[order[n]].operands)
          if (operand >= 0 && !kept[operand] && last_read[operand] == g) lines_[operand] = {};
    }
    begin = end;
  }
}

}  // namespace barlines::cli
