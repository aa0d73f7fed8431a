// The live engine: each step continued on the tail of its inputs, in the plan's order.
#include "live/live.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "common/error.h"
#include "float_environment.h"
#include "lines/elementwise.h"
#include "lines/evaluate.h"
#include "period.h"

namespace barlines::cli::live {

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// How a call's output at bar i reads its inputs, which decides the tail a call on it needs.
enum class Shape {
  bar_field,  // bar i
  average,    // the N elements ending at i
  smoother,   // element i and the output at i - 1
  shift,      // element i - N
  extreme,    // from max(a, i - N + 1) to i, in an order of its own
  weighted,   // bar i and the 19 elements before i
};

Shape shape_of(const Function& f) {
  if (f.family == "bar_fields") return Shape::bar_field;
  if (f.family == "moving_average") return Shape::average;
  if (f.family == "smoothers") return Shape::smoother;
  if (f.family == "weighted_price") return Shape::weighted;
  return f.name == "A11" ? Shape::shift : Shape::extreme;
}

bool is_smoother(const Step& step) {
  return step.operation == Operation::call && shape_of(*step.expression->function) == Shape::smoother;
}

// The call's numbers by argument (the series' slot unused), as the whole run passes them.
struct Numbers {
  float values[4] = {};
  explicit Numbers(const Expression& e) {
    for (size_t k = 0; k < e.arguments.size(); ++k) values[k] = e.arguments[k].number;
  }
};

int32_t period_of(const Expression& e) {
  const int k = period_argument(e.function->arguments);
  return k ? to_period(e.arguments[k - 1].number) : 0;
}

uint32_t bits_of(float v) { return std::bit_cast<uint32_t>(v); }

// What the host puts before a line's first valid index: its first valid value, NaN while there is none.
float fill_of(const std::vector<float>& values, int64_t first, size_t count) {
  return first < static_cast<int64_t>(count) ? values[static_cast<size_t>(first)] : nan;
}

// A smoother of period 1 takes +0 for the output before index 0, so no call of period 1 can be seeded.
// Its step is the step of A10 with N = 2 and M twice its weight, whose factors are its own doubled:
// (2M * X) / 2 and ((2 - 2M) * R) / 2 give the bits of M * X and (1 - M) * R, a product's rounding
// commuting with a factor of 2 (no double overflows or underflows here). A7's and A9's weight is 1.
// False where 2 - 2M would leave 32 bits.
bool doubled_weight(const Expression& e, float& weight) {
  if (e.function->name != "A10") {
    weight = 2;
    return true;
  }
  const int32_t m = to_period(e.arguments[2].number);
  if (m < -(1 << 29) || m > (1 << 29)) return false;
  weight = static_cast<float>(2 * m);
  return true;
}

}  // namespace

Engine::Engine(Library& library, const Plan& plan) : library_(library), plan_(plan), states_(plan.steps().size()) {
  resolve_exports(library_, plan_);
  library_.resolve(*find_function("A10"));
  const std::vector<Step>& steps = plan_.steps();
  for (size_t k = 0; k < steps.size(); ++k) {
    const Step& step = steps[k];
    Line& line = states_[k].line;
    line.first = 0;
    for (const int32_t operand : step.operands)
      if (operand >= 0) line.first = std::max(line.first, states_[operand].line.first);
    if (step.operation != Operation::call) continue;
    if (companion(step))
      throw Error(step.place + step.expression->text + " gives a count, not a line: it has no values to follow");
    // A first valid index depends on the arguments alone: a call on no bars returns it. A refusal is
    // the whole run's, with its message.
    const float no_series = nan;
    const bool series = step.operands[0] >= 0;
    const int64_t start = series ? states_[step.operands[0]].line.first : -1;
    const Numbers numbers(*step.expression);
    line.first = call_function(library_, *step.expression->function, numbers.values, 0, nullptr,
                               series ? &no_series : nullptr, start, nullptr);
    if (line.first < 0) {
      Bars one;
      one.bars.resize(1);
      const Line nans{{nan}, start};
      const Line* operands[1] = {&nans};
      compute_step(step, std::span(operands, step.operands[0] >= 0 ? 1 : 0), library_, one);
    }
  }
}

size_t Engine::append(std::span<const tagBARDATA> bars) {
  const size_t old_count = count();
  if (bars.empty()) return old_count;
  if (bars.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - old_count)
    throw Error("more bars than a record holds");
  bars_.bars.insert(bars_.bars.end(), bars.begin(), bars.end());
  return update(old_count, old_count);
}

size_t Engine::revise(const tagBARDATA& bar) {
  bars_.bars.back() = bar;
  return update(count() - 1, count());
}

size_t Engine::update(size_t from, size_t old_count) {
  for (size_t k = 0; k < states_.size(); ++k) compute(k, from, old_count);
  size_t lowest = from;
  for (const Output& output : plan_.outputs()) {
    const State& state = states_[output.step];
    lowest = std::min(lowest, std::max(state.changed, static_cast<size_t>(state.line.first)));
  }
  return lowest;
}

const std::vector<float>* Engine::series_of(const Step& step) const {
  return step.operands[0] >= 0 ? &states_[step.operands[0]].line.values : nullptr;
}

// Steps read their operands at earlier or equal indices only: an operand changed from index j (or a
// bar from `from`) changes the step from j on, or from its start where the fill before its first valid
// index changed.
void Engine::compute(size_t k, size_t from, size_t old_count) {
  const Step& step = plan_.steps()[k];
  State& state = states_[k];
  const size_t n = count();
  for (const int32_t operand : step.operands)
    if (operand >= 0) from = std::min(from, states_[operand].changed);
  std::vector<float>& values = state.line.values;
  const int64_t first = state.line.first;
  if (step.operation == Operation::number) {
    values.resize(n, step.expression->number);
    state.changed = old_count;
    return;
  }
  const uint32_t old_fill = bits_of(fill_of(values, first, old_count));
  values.resize(n);
  // The lowest index a step writes that the line keeps: a smoother's recursion starts at N - 1.
  const int64_t lowest = is_smoother(step) ? period_of(*step.expression) - 1 : first;
  const bool whole = static_cast<int64_t>(from) <= lowest;
  if (whole)
    compute_whole(k);
  else
    compute_tail(k, from);

  if (is_smoother(step))
    for (size_t i = std::max<int64_t>(from, first); i < n; ++i) values[i] = state.raw[i];
  const float fill = fill_of(values, first, n);
  const bool fill_changed = bits_of(fill) != old_fill;
  const size_t before = static_cast<size_t>(std::min<int64_t>(first, n));
  std::fill(values.begin() + (whole || fill_changed ? 0 : std::min(from, before)), values.begin() + before, fill);
  state.changed = fill_changed ? 0 : std::min(std::max(from, before), old_count);
}

void Engine::compute_whole(size_t k) {
  const Step& step = plan_.steps()[k];
  State& state = states_[k];
  if (!is_smoother(step)) {
    const Line* operands[3];
    size_t arity = 0;
    for (const int32_t operand : step.operands)
      if (operand >= 0) operands[arity++] = &states_[operand].line;
    state.line = compute_step(step, std::span(operands, arity), library_, bars_);
    return;
  }
  // The host's `result` before a call, the seed: argument 1's series as passed. The recursion is kept
  // apart from the line, whose elements before its first valid index are then filled.
  const Line& series = states_[step.operands[0]].line;
  state.raw = series.values;
  const Numbers numbers(*step.expression);
  call_function(library_, *step.expression->function, numbers.values, static_cast<int32_t>(count()), bars_.bars.data(),
                series.values.data(), series.first, state.raw.data());
}

void Engine::compute_tail(size_t k, size_t from) {
  const Step& step = plan_.steps()[k];
  if (step.operation == Operation::call) return continue_call(k, from);
  // Element-wise: each element from its operands' elements at the same index.
  Operand operands[3];
  size_t arity = 0;
  for (const int32_t operand : step.operands)
    if (operand >= 0) operands[arity++] = {states_[operand].line.values.data() + from, false};
  const DefaultFloatEnvironment environment;
  apply_elementwise(step.operation, std::span(operands, arity), states_[k].line.values.data() + from, count() - from);
}

// A call on the tail that the outputs from `from` on read: a record starting `back` bars earlier, the
// series valid in it from `start_in_tail`, so that the function's first write is the output at `from`.
void Engine::continue_call(size_t k, size_t from) {
  const Step& step = plan_.steps()[k];
  State& state = states_[k];
  const Expression& expression = *step.expression;
  const Shape shape = shape_of(*expression.function);
  if (shape == Shape::extreme) return continue_extreme(k, from);
  const int64_t n = period_of(expression);
  const Function* function = expression.function;
  Numbers numbers(expression);
  int64_t back = 0, start_in_tail = 0;
  switch (shape) {
    case Shape::average:
      back = n - 1;
      break;
    case Shape::smoother:
      state.raw.resize(count());
      back = n - 1;
      if (n == 1) {
        if (!doubled_weight(expression, numbers.values[2])) return compute_whole(k);
        function = find_function("A10"), numbers.values[1] = 2, back = 1;
      }
      break;
    case Shape::shift:
      back = n;
      break;
    case Shape::weighted:
      // The 19 elements before each output, or back to element 0, where the first outputs take fewer.
      back = std::min<int64_t>(std::max<int64_t>(19, n - 1), from);
      start_in_tail = back - n + 1;
      break;
    case Shape::bar_field:
    case Shape::extreme:
      break;
  }
  const size_t start = from - static_cast<size_t>(back);
  const std::vector<float>* series = series_of(step);
  float* result = shape == Shape::smoother ? state.raw.data() : state.line.values.data();
  call_function(library_, *function, numbers.values, static_cast<int32_t>(count() - start), bars_.bars.data() + start,
                series ? series->data() + start : nullptr, start_in_tail, result + start);
}

// A12 and A13 on a copy of what each output scans, in the order it scans it: with N = 0 the running
// extreme so far, then the new elements; with N above 0, per output, the element itself followed by the
// window's others in the order the function takes them (from a while the window is short, else from the
// newest back). Called with N = 0 on that copy, the function meets the same candidates in the same
// order, and its last output is the one sought.
void Engine::continue_extreme(size_t k, size_t from) {
  const Step& step = plan_.steps()[k];
  State& state = states_[k];
  const Line& series = states_[step.operands[0]].line;
  const std::vector<float>& x = series.values;
  const int64_t a = series.first, n = period_of(*step.expression);
  const float since_start[2] = {0, 0};
  const auto scan = [&] {
    scratch_result_.resize(scratch_.size());
    call_function(library_, *step.expression->function, since_start, static_cast<int32_t>(scratch_.size()), nullptr,
                  scratch_.data(), 0, scratch_result_.data());
  };
  if (n == 0) {
    scratch_.assign(1, state.line.values[from - 1]);
    scratch_.insert(scratch_.end(), x.begin() + static_cast<ptrdiff_t>(from), x.end());
    scan();
    std::copy(scratch_result_.begin() + 1, scratch_result_.end(),
              state.line.values.begin() + static_cast<ptrdiff_t>(from));
    return;
  }
  for (size_t i = from; i < count(); ++i) {
    const int64_t at = static_cast<int64_t>(i);
    scratch_.assign(1, x[i]);
    if (at - a < n)
      scratch_.insert(scratch_.end(), x.begin() + a, x.begin() + at);
    else
      for (int64_t j = at - 1; j > at - n; --j) scratch_.push_back(x[static_cast<size_t>(j)]);
    scan();
    state.line.values[i] = scratch_result_.back();
  }
}

}  // namespace barlines::cli::live
