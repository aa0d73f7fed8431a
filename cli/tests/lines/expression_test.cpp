// The expression parser and checker: what a person types, what it means, and one clear error when the
// call cannot be made.
#include <gtest/gtest.h>

#include <cstring>

#include "common/error.h"
#include "lines/expression.h"

using namespace barlines::cli;

namespace {

std::string error_of(const std::string& text) {
  try {
    parse_expression(text);
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(Expression, CanonicalText) {
  for (const auto& [typed, canonical] : std::vector<std::pair<std::string, std::string>>{
           {"MYMACLOSE(5)", "MYMACLOSE(5)"},
           {"  mymaclose ( 5.0 ) ", "MYMACLOSE(5)"},
           {"A9(A1,12)", "A9(A1, 12)"},
           {"a1()", "A1"},
           {"MYMAVAR(TT(A1, 20), 3)", "MYMAVAR(TT(A1, 20), 3)"},
           {"A10(A9(A2, +1e1), 3, -0.5)", "A10(A9(A2, 10), 3, -0.5)"},
           {"A12(A1, nan)", "A12(A1, nan)"},
           {"A11(A1, 4294967808)", "A11(A1, 4294967808)"},
           {"MYMAVAR_CALC_PREV(A1, 10)", "MYMAVAR_CALC_PREV(A1, 10)"},
       }) {
    EXPECT_EQ(parse_expression(typed).text, canonical) << typed;
  }
}

TEST(Expression, Structure) {
  const Expression e = parse_expression("A10(A9(A1, 12), 3, 0.1)");
  EXPECT_EQ(e.function->name, "A10");
  ASSERT_EQ(e.arguments.size(), 3u);
  ASSERT_TRUE(e.arguments[0].call);
  EXPECT_EQ(e.arguments[0].call->text, "A9(A1, 12)");
  EXPECT_EQ(e.arguments[0].call->arguments[0].call->function->name, "A1");
  EXPECT_FALSE(e.arguments[1].call);
  EXPECT_EQ(e.arguments[1].number, 3.0f);
  // A number is the float nearest to what was typed, as the host passes it.
  const float tenth = 0.1f;
  EXPECT_EQ(std::memcmp(&e.arguments[2].number, &tenth, 4), 0);
  EXPECT_EQ(e.arguments[2].literal, "0.1");
}

TEST(Expression, Errors) {
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"", "\"\", column 1: expected a function name, found nothing"},
           {"(5)", "\"(5)\", column 1: expected a function name"},
           {"FOO(3)", "\"FOO(3)\", column 1: unknown function FOO (barlines list shows them)"},
           {"A9(A1, BAR)", "\"A9(A1, BAR)\", column 8: unknown function BAR (barlines list shows them)"},
           {"A9(12, A1)", "\"A9(12, A1)\", column 4: A9 takes a series and a number: argument 1 is a number, not a series"},
           {"A9(A1, A2)", "\"A9(A1, A2)\", column 8: A9 takes a series and a number: argument 2 is a series, not a number"},
           {"A9(A1)", "\"A9(A1)\", column 1: A9 takes a series and a number, not 1 argument"},
           {"A9", "\"A9\", column 1: A9 takes a series and a number, not 0 arguments"},
           {"A10(A1, 3)", "\"A10(A1, 3)\", column 1: A10 takes a series and two numbers, not 2 arguments"},
           {"MYMACLOSE(A1)", "\"MYMACLOSE(A1)\", column 11: MYMACLOSE takes a number: argument 1 is a series, not a number"},
           {"MYMACLOSE(5, 6)", "\"MYMACLOSE(5, 6)\", column 1: MYMACLOSE takes a number, not 2 arguments"},
           {"A1(5)", "\"A1(5)\", column 1: A1 takes no arguments, not 1 argument"},
           {"A9(A1, 12", "\"A9(A1, 12\", column 10: missing \")\""},
           {"A9(A1 12)", "\"A9(A1 12)\", column 7: expected \",\" or \")\""},
           {"A9(A1, )", "\"A9(A1, )\", column 8: expected a number or a function"},
           {"A9(A1, 1x)", "\"A9(A1, 1x)\", column 8: \"1x\" is not a number"},
           {"A9(A1, 1e40)", "\"A9(A1, 1e40)\", column 8: 1e40 is beyond the float range"},
           {"A9(A1, 1e-400)", "\"A9(A1, 1e-400)\", column 8: 1e-400 is too small for a float, where it would be 0"},
           {"A9(A1, 12) A1", "\"A9(A1, 12) A1\", column 12: unexpected \"A1\" after A9(A1, 12)"},
           {"A9(MYMACLOSE_CALC_PREV(5), 3)",
            "\"A9(MYMACLOSE_CALC_PREV(5), 3)\", column 4: MYMACLOSE_CALC_PREV is a companion: it gives a count, not a "
            "line, so it cannot be a series"},
       }) {
    EXPECT_EQ(error_of(text), message) << text;
  }
}
