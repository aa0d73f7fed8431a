// The live engine against the whole run: after every append and every revision of the last bar, each
// line equals the command's evaluation of all the bars so far, bit for bit, on every kernel path.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lines/evaluate.h"
#include "lines/formulas.h"
#include "lines/plan.h"
#include "live/live.h"
#include "pinned_library.h"

namespace barlines::cli {
namespace {

using testing_paths::bits;

// Every line function, periods at the edges of their loops (1, windows longer than the history, the
// smoothers' period 1 and A10's large weights), and nestings whose first valid index lies ahead while
// bars arrive, including the lines that read the elements the host fills before it.
const std::vector<std::string> line_texts = {
    "A1", "A2", "A3", "A4", "A5", "A6", "A22",
    "MYMACLOSE(1)", "MYMACLOSE(5)", "MYMACLOSE(20)", "MYMACLOSE(700)",
    "MYMAVAR(A6, 20)", "MYMAVAR(A1, 1)", "A8(A1, 3)", "A8(A4, 1)",
    "A9(A1, 12)", "A9(A1, 1)", "A9(A3, 2)", "A7(A1, 1)", "A7(A4, 2)", "A7(A2, 3)",
    "A10(A1, 3, 1)", "A10(A1, 1, 3)", "A10(A5, 1, -7)", "A10(A2, 1, 1e9)", "A10(A1, 4, 0)", "A10(A6, 2, 5)",
    "A11(A1, 1)", "A11(A3, 7)",
    "A12(A2, 20)", "A12(A1, 0)", "A12(A1, 1)", "A12(A4, 3)", "A13(A3, 20)", "A13(A1, 0)", "A13(A2, 3)",
    "TT(A1, 20)", "TT(A1, 1)", "TT(A4, 25)",
    "A8(MYMACLOSE(30), 3)", "A8(A8(MYMACLOSE(50), 2), 60)", "A9(MYMACLOSE(10), 2)", "A9(MYMACLOSE(3), 5)",
    "A7(A11(A1, 3), 1)", "A10(A12(A2, 0), 1, 1)", "TT(MYMAVAR(A1, 10), 5)", "MYMAVAR(TT(A1, 20), 3)",
    "A12(A11(A1, 40), 3)", "A13(A9(A1, 30), 0)", "A11(A8(MYMACLOSE(100), 5), 2)", "A13(A10(A8(A6, 4), 1, 2), 5)",
    "A11(A1, 4294967808)", "A12(A2, 0.5)", "A9(A1, 2147483520)", "TT(A1, 19)", "TT(MYMACLOSE(3), 21)",
    "A7(MYMACLOSE(4), 1)", "A10(MYMACLOSE(6), 1, 1)", "A12(MYMACLOSE(8), 0)", "A13(A8(MYMACLOSE(9), 4), 2)",
    // Formulas: element-wise steps between calls, numbers as series, named lines read by later ones.
    "dif=A9(A1, 12) - A9(A1, 26)", "dea=A9(dif, 9)", "A8(sqrt(abs(dif)), 3) + MYMACLOSE(30)",
    "if(A1 > A4, max(A2, A12(A1, 3)), -A4 / 2)", "A9(A1 * 0 + 5, 3)", "A12(A1 * 0 + MYMACLOSE(40), 0)",
    "A8(dea * 2, 40)",
};

// Whether a step's NaNs are computed, so that their payloads may differ: everything but copies of
// copies.
bool computed(const Plan& plan, int32_t step) {
  const Step& s = plan.steps()[step];
  if (s.operation == Operation::number) return false;
  if (s.operation != Operation::call || !copies_bits(s.expression->function->family)) return true;
  return s.operands[0] >= 0 && computed(plan, s.operands[0]);
}

Plan plan_of_texts() {
  std::vector<Formula> formulas;
  for (const std::string& text : line_texts) formulas.push_back(parse_formula(Place{"", 0, text}));
  return Plan(std::move(formulas));
}

::testing::AssertionResult same_lines(const Line& expected, const Line& actual, bool is_computed) {
  if (expected.first != actual.first)
    return ::testing::AssertionFailure() << "first valid index " << actual.first << ", expected " << expected.first;
  return testing_paths::same_bits(expected.values, actual.values, is_computed);
}

struct History {
  size_t length;
  size_t largest_chunk;  // bars appended at once: from 1 to this
  double revisions;      // the chance of a revision after each append
};

class LiveEngine : public testing_paths::FastPath {
 protected:
  void TearDown() override { testing_paths::pin_kernels(nullptr); }
};

// Fed as a live feed gives them: in chunks, the last bar revised now and then (to a bar of other
// values, or back to itself), compared after every step with the whole run on the bars so far; and
// every line's valid elements before the index an update reports stay as they were.
TEST_P(LiveEngine, EqualsTheWholeRunAfterEveryStep) {
  testing_paths::pin_kernels(&kernels());
  Library library = testing_paths::pinned_library();
  const Plan plan = plan_of_texts();
  const std::vector<Output>& outputs = plan.outputs();
  const History histories[] = {{0, 1, 0}, {1, 1, 0.9}, {3, 1, 0.5}, {25, 1, 0.5}, {150, 1, 0.3}, {800, 1, 0.2},
                               {2000, 40, 0.3}, {5000, 500, 0.3}};
  uint32_t seed = 1;
  for (const History& history : histories) {
    SCOPED_TRACE("history of " + std::to_string(history.length) + " bars");
    const std::vector<tagBARDATA> feed = testing_paths::mixed_bars(history.length, 0.03, seed);
    const std::vector<tagBARDATA> other = testing_paths::mixed_bars(history.length + 1, 0.2, seed + 100);
    std::mt19937 rng(seed++);
    live::Engine engine(library, plan);
    Bars so_far;
    std::vector<Line> before(outputs.size());
    auto check = [&](size_t reported) {
      ASSERT_EQ(engine.count(), so_far.bars.size());
      if (so_far.bars.empty()) {  // which the reader never gives the whole run
        for (size_t k = 0; k < outputs.size(); ++k) ASSERT_TRUE(engine.line(k).values.empty());
        return;
      }
      const Evaluation whole(plan, library, so_far);
      for (size_t k = 0; k < outputs.size(); ++k) {
        const Line& expected = whole.line(outputs[k].step);
        ASSERT_TRUE(same_lines(expected, engine.line(k), computed(plan, outputs[k].step)))
            << outputs[k].name << " after " << so_far.bars.size() << " bars";
        for (int64_t i = expected.first; i < static_cast<int64_t>(std::min(reported, before[k].values.size())); ++i)
          ASSERT_TRUE(bits(before[k].values[i]) == bits(expected.values[i]) ||
                      (std::isnan(before[k].values[i]) && std::isnan(expected.values[i])))
              << outputs[k].name << ": element " << i << " changed, below the reported " << reported;
        before[k] = expected;
      }
    };
    check(0);
    size_t at = 0;
    while (at < feed.size()) {
      const size_t chunk = std::min<size_t>(feed.size() - at, 1 + rng() % history.largest_chunk);
      so_far.bars.insert(so_far.bars.end(), feed.begin() + at, feed.begin() + at + chunk);
      check(engine.append({feed.data() + at, chunk}));
      at += chunk;
      while (std::uniform_real_distribution<>(0, 1)(rng) < history.revisions) {
        so_far.bars.back() = rng() % 4 ? other[rng() % other.size()] : so_far.bars.back();
        check(engine.revise(so_far.bars.back()));
      }
      if (HasFatalFailure()) return;
    }
  }
}

// The plain loops too, beside every fast path.
std::vector<testing_paths::Path> paths_and_plain() {
  std::vector<testing_paths::Path> paths = testing_paths::all_paths();
  paths.insert(paths.begin(), {InstructionSet::plain, false});
  return paths;
}

INSTANTIATE_TEST_SUITE_P(Paths, LiveEngine, ::testing::ValuesIn(paths_and_plain()), testing_paths::path_name);

}  // namespace
}  // namespace barlines::cli
