// Named lines, formula files and plans: what a name refers to, what is written, the places every error
// names, and nesting that stays within the smallest stack a thread gets.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

#include "common/error.h"
#include "lines/formulas.h"
#include "lines/plan.h"

using namespace barlines::cli;

namespace {

std::vector<Formula> typed(const std::vector<std::string>& lines) {
  std::vector<Formula> formulas;
  for (const std::string& line : lines) {
    Place place;
    place.text = line;
    formulas.push_back(parse_formula(std::move(place)));
  }
  return formulas;
}

std::string error_of(const std::function<void()>& work) {
  try {
    work();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

std::string plan_error(const std::vector<std::string>& lines) {
  return error_of([&] { Plan plan(typed(lines)); });
}

std::vector<std::string> output_names(const Plan& plan) {
  std::vector<std::string> names;
  for (const Output& o : plan.outputs()) names.push_back(o.name);
  return names;
}

}  // namespace

TEST(Plan, NamesIntermediatesAndSharedSteps) {
  const Plan plan(typed({"_fast = A9(A1, 12)", "macd = _FAST - A9(A1, 26)", "signal = A9(Macd, 9)",
                         "A9(A1, 12) - A9(A1, 26)", "MACD * 2"}));
  EXPECT_EQ(output_names(plan), (std::vector<std::string>{"macd", "signal", "A9(A1, 12) - A9(A1, 26)", "MACD * 2"}));
  // A1, A9(A1, 12), A9(A1, 26), their difference, A9 of it, 2 and the product: the bare line computes
  // nothing again.
  EXPECT_EQ(plan.steps().size(), 7u);
  EXPECT_EQ(plan.outputs()[0].step, plan.outputs()[2].step);
  const std::vector<Step>& steps = plan.steps();
  for (size_t k = 0; k < steps.size(); ++k)
    for (const int32_t operand : steps[k].operands) EXPECT_LT(operand, static_cast<int32_t>(k));
  // A1 is read last by the two smoothers; the output of the product nowhere.
  EXPECT_EQ(plan.last_reader()[0], 2);
  EXPECT_EQ(plan.last_reader().back(), -1);
}

TEST(Plan, Errors) {
  for (const auto& [lines, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"a = A1", "b = a + c"}, "\"b = a + c\", column 9: unknown name c"},
           {{"dif = A1", "dfi * 2"}, "\"dfi * 2\", column 1: unknown name dfi: did you mean dif?"},
           {{"ma5 = MYMACLOSE(5)", "ma6 * 2"}, "\"ma6 * 2\", column 1: unknown name ma6: did you mean ma5?"},
           {{"x = x + 1"}, "\"x = x + 1\", column 5: x uses itself: a cycle"},
           {{"x = y", "y = x"}, "\"x = y\", column 5: y is defined later, at \"y = x\", column 1, and uses x: a cycle"},
           {{"x = z + 1", "z = A1"}, "\"x = z + 1\", column 5: z is used before its line, at \"z = A1\", column 1: put that line first"},
           {{"a = A1", "A = A2"}, "\"A = A2\", column 1: a second line named A, the first at \"a = A1\", column 1"},
           {{"a1 = A2"}, "\"a1 = A2\", column 1: a1 is the name of the function A1 (barlines list): give the line another name"},
           {{"Max = A2"}, "\"Max = A2\", column 1: Max is the name of the function max (barlines list): give the line another name"},
           {{"nan = A2"}, "\"nan = A2\", column 1: nan is a word of the formula language: give the line another name"},
           {{"A1", "A1 = A2"}, "\"A1 = A2\", column 1: A1 is the name of the function A1 (barlines list): give the line another name"},
           {{"ma = A1", "ma"}, "\"ma\", column 1: a second line named ma, the first at \"ma = A1\", column 1: name one of them, as NAME=ma"},
           {{"_a = A1", "_b = _a"}, "every line is an intermediate (its name begins with _): there is nothing to write"},
           {{"1x=A1"}, "\"1x=A1\", column 1: a line's name is a letter or _ followed by letters, digits, _, . or -"},
           {{" date = A1"}, "\" date = A1\", column 2: date names the date column, not a line"},
           {{"ma = A9(A1,"}, "\"ma = A9(A1,\", column 12: expected a formula, found nothing"},
       }) {
    EXPECT_EQ(plan_error(lines), message) << lines.back();
  }
  // The same bare line twice is two equal columns, as it always was.
  EXPECT_EQ(output_names(Plan(typed({"A1", "A1"}))), (std::vector<std::string>{"A1", "A1"}));
  // Comparisons name no line: a == b and a <= b are formulas, a = b a named line.
  EXPECT_EQ(output_names(Plan(typed({"A1 == A2", "A1<=A2", "x=A1!=A2"}))),
            (std::vector<std::string>{"A1 == A2", "A1 <= A2", "x"}));
}

TEST(FormulaFile, LinesCommentsAndPlaces) {
  const std::vector<Formula> formulas =
      parse_formula_file("# MACD\r\n\r\nmacd = A9(A1, 12) - A9(A1, 26)  # the difference\r\n  signal=A9(macd,9)\n", "m.formulas");
  ASSERT_EQ(formulas.size(), 2u);
  EXPECT_EQ(formulas[0].name, "macd");
  EXPECT_EQ(formulas[0].place.line, 3u);
  EXPECT_EQ(formulas[0].place.text, "macd = A9(A1, 12) - A9(A1, 26)");
  EXPECT_EQ(formulas[1].expression.text, "A9(macd, 9)");
  EXPECT_EQ(formulas[1].place.at(9), "m.formulas:4:10: \"  signal=A9(macd,9)\"");

  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"", "f: no formula in the file (each line NAME = FORMULA; # begins a comment)"},
           {"# only\n\n  \n", "f: no formula in the file (each line NAME = FORMULA; # begins a comment)"},
           {"a = A1\nA9(a, 3)\n", "f:2:1: \"A9(a, 3)\": a formula file's line is NAME = FORMULA, which names the line"},
           {"a = A1\n\nb = max(a)\n", "f:3:5: \"b = max(a)\": max takes 2 arguments, not 1"},
           {"a = A1\nb = (a + 1\n", "f:2:11: \"b = (a + 1\": missing \")\""},
           {"a = A1\nb = c\n", "f:2:5: \"b = c\": unknown name c"},
           {"a = b\nb = a\n", "f:1:5: \"a = b\": b is defined later, at f:2:1: \"b = a\", and uses a: a cycle"},
           {"a = A1\na = A2\n", "f:2:1: \"a = A2\": a second line named a, the first at f:1:1: \"a = A1\""},
       }) {
    const std::string& file = text;  // a structured binding cannot be captured before C++23
    EXPECT_EQ(error_of([&] { Plan plan(parse_formula_file(file, "f")); }), message) << text;
  }
}

TEST(FormulaFile, ReadFromDisk) {
  EXPECT_EQ(error_of([] { read_formula_file("/nonexistent/x.formulas"); }),
            "--formulas /nonexistent/x.formulas: cannot read the file");
  const std::string directory = testing::TempDir();
  EXPECT_EQ(error_of([&] { read_formula_file(directory); }), "--formulas " + directory + ": cannot read the file");
}

namespace {

// Runs `work` on a thread of `stack` bytes, the smallest a thread gets here, and returns its error.
std::string on_small_stack(const std::function<void()>& work, size_t stack = 512 * 1024) {
  struct Job {
    const std::function<void()>* work;
    std::string error;
  } job{&work, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack);
  pthread_t thread;
  const auto run = [](void* argument) -> void* {
    auto* j = static_cast<Job*>(argument);
    j->error = error_of(*j->work);
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return job.error;
}

std::string repeat(const std::string& text, int count) {
  std::string repeated;
  for (int k = 0; k < count; ++k) repeated += text;
  return repeated;
}

}  // namespace

// Each way a formula nests, at the limit and one beyond: parsed, compiled and freed within 512 KiB of
// stack (sanitizers included, whose frames are the largest), or refused with one error.
TEST(Nesting, StaysWithinTheStack) {
  struct Shape {
    std::function<std::string(int)> text;
    int limit;
    std::string refusal;
  };
  const std::string tree = "is nested more than " + std::to_string(max_nesting) + " deep";
  const std::string text = "is nested more than " + std::to_string(max_text_nesting) + " deep in its parentheses";
  const std::vector<Shape> shapes{
      {[](int k) { return repeat("A9(", k) + "A1" + repeat(", 2)", k); }, max_nesting, tree},
      {[](int k) { return repeat("max(A1, ", k) + "A1" + repeat(")", k); }, max_nesting, tree},
      {[](int k) { return repeat("not ", k) + "A1"; }, max_nesting, tree},
      {[](int k) { return repeat("-", k) + "A1"; }, max_nesting, tree},
      {[](int k) { return "A1" + repeat(" + A1", k); }, max_nesting, tree},
      {[](int k) { return repeat("A1 - (", k) + "A1" + repeat(")", k); }, max_nesting, tree},
      {[](int k) { return repeat("A1 < (", k) + "A1" + repeat(")", k); }, max_nesting, tree},
      // The text's own nesting: parentheses, signs folded into a number, and a call of a parenthesis
      // at every level, the most stack a level of the tree can take.
      {[](int k) { return repeat("(", k) + "A1" + repeat(")", k); }, max_text_nesting, text},
      {[](int k) { return repeat("-", k) + "3"; }, max_text_nesting, text},
      {[](int k) { return repeat("abs((", k / 2) + "A1" + repeat("))", k / 2); }, max_text_nesting, text},
  };
  for (const Shape& shape : shapes) {
    const std::string deepest = "x = " + shape.text(shape.limit - 1), beyond = "x = " + shape.text(shape.limit + 2);
    EXPECT_EQ(on_small_stack([&] { Plan plan(typed({deepest, "y = x * 2"})); }), "no error") << deepest.substr(0, 40);
    const std::string error = on_small_stack([&] { Plan plan(typed({beyond})); });
    EXPECT_NE(error.find(shape.refusal), std::string::npos) << error.substr(0, 200);
  }
  // Far beyond: refused as early, without the stack growing with the text.
  EXPECT_NE(on_small_stack([] { Plan plan(typed({repeat("(", 100000) + "A1" + repeat(")", 100000)})); }).find("nested"),
            std::string::npos);
}

// A formula's canonical text reads back as itself however deep the formula is within the bounds: the
// text's parentheses never take it beyond them.
TEST(Nesting, CanonicalTextReadsBack) {
  for (const std::string& typed_text : {repeat("-not ", max_nesting / 2 - 1) + "A1", repeat("-(not ", max_nesting / 2 - 1) + "A1" +
                                                                               repeat(")", max_nesting / 2 - 1),
                                        repeat("abs(-", max_nesting / 2 - 1) + "A1" + repeat(")", max_nesting / 2 - 1)}) {
    const std::string canonical = parse_expression(typed_text).text;
    EXPECT_EQ(parse_expression(canonical).text, canonical) << canonical.substr(0, 60);
  }
}
