#include "lines/evaluate.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/error.h"
#include "common/numbers.h"
#include "period.h"

namespace barlines::cli {

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Why the library refused a record that the checker let through: the one thing left is the period.
std::string refusal(const Expression& expression) {
  const Function& f = *expression.function;
  const std::string refused = expression.text + ": " + std::string(f.name) + " refused the call";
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

}  // namespace

void resolve_exports(Library& library, const Expression& expression) {
  library.resolve(*expression.function);
  for (const Argument& argument : expression.arguments)
    if (argument.call) resolve_exports(library, *argument.call);
}

Evaluator::Evaluator(const Library& library, const Bars& bars) : library_(library), bars_(bars) {
  if (bars.bars.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw Error(bars.name + ": more bars than a record holds");
}

int Evaluator::call(const Expression& expression, const Line* series, std::vector<float>& result) {
  tagCALCINFO info{};
  info.barCount = static_cast<int32_t>(bars_.bars.size());
  info.bars = const_cast<tagBARDATA*>(bars_.bars.data());
  info.param1Start = -1;
  float numbers[4];
  float** params[4] = {&info.param1, &info.param2, &info.param3, &info.param4};
  for (size_t k = 0; k < expression.arguments.size(); ++k) {
    if (expression.arguments[k].call) {
      // The library only reads argument 1.
      *params[k] = const_cast<float*>(series->values.data());
      info.param1Start = static_cast<int32_t>(std::min<int64_t>(series->first, std::numeric_limits<int32_t>::max()));
    } else {
      numbers[k] = expression.arguments[k].number;
      *params[k] = &numbers[k];
    }
  }
  info.result = result.data();
  return library_.entry(*expression.function)(&info);
}

const Line& Evaluator::line(const Expression& expression) {
  if (auto found = lines_.find(expression.text); found != lines_.end()) return found->second;
  const Line* series = nullptr;
  if (!expression.arguments.empty() && expression.arguments[0].call) series = &line(*expression.arguments[0].call);

  Line line;
  line.values = series ? series->values : std::vector<float>(bars_.bars.size(), nan);
  const int first = call(expression, series, line.values);
  if (first < 0) throw Error(refusal(expression));
  line.first = first;
  const size_t before = std::min<size_t>(static_cast<size_t>(first), line.values.size());
  const float fill = before < line.values.size() ? line.values[before] : nan;
  std::fill_n(line.values.begin(), before, fill);
  return lines_.emplace(expression.text, std::move(line)).first->second;
}

int Evaluator::count(const Expression& expression) {
  const Line* series = nullptr;
  if (!expression.arguments.empty() && expression.arguments[0].call) series = &line(*expression.arguments[0].call);
  std::vector<float> result(bars_.bars.size(), nan);
  return call(expression, series, result);
}

}  // namespace barlines::cli
