// The formula parser and checker: what a person types, what it means (precedence, associativity, unary
// minus, numbers), and one clear error when the formula cannot be computed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/error.h"
#include "lines/expression.h"

using namespace barlines::cli;

namespace {

// Turns the parser's failure into a value the error table can compare. The parsed formula is
// thrown away, since only the exception matters here, and an exception of a type other than Error
// passes through and fails the test.
std::string error_of(const std::string& text) {
  try {
    parse_expression(text);
  } catch (const Error& e) {
    // The message is copied into the returned string while the exception still exists; a pointer
    // from what() kept past the handler could dangle.
    return e.what();
  }
  // A formula that parses when it should be refused yields this text, which no expected message
  // equals, so the row fails and shows why.
  return "no error";
}

}  // namespace

// Compares the text that parsing rebuilds, so each row checks grouping, letter case, spacing and
// number form at once. Parentheses survive only where dropping them would regroup the formula:
// A1-(A2-A3) keeps them, while (A1-A2)-A3 loses them because subtraction already groups from the
// left.
TEST(Expression, CanonicalText) {
  // Several numbers sit where float rounding shows. 16777217 is 2^24 + 1, halfway between two
  // floats, and goes to the even one, 16777216. 4294967808 is 2^32 + 512, exactly one float step
  // above 2^32, so it must come back unchanged.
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
           // Precedence: * / over + -, over comparisons, over not, over and, over or.
           {"A1+A2*A3", "A1 + A2 * A3"},
           {"(A1+A2)*A3", "(A1 + A2) * A3"},
           {"A1-A2-A3", "A1 - A2 - A3"},
           {"A1-(A2-A3)", "A1 - (A2 - A3)"},
           {"(A1-A2)-A3", "A1 - A2 - A3"},
           {"A1/(A2*A3)", "A1 / (A2 * A3)"},
           {"A1/A2*A3", "A1 / A2 * A3"},
           {"A1 < A2 + 1", "A1 < A2 + 1"},
           {"(A1 < A2) + 1", "(A1 < A2) + 1"},
           {"not A1 == A2 and A3 or A4", "not A1 == A2 and A3 or A4"},
           {"not (A1 and A2)", "not (A1 and A2)"},
           {"A1 and (A2 or A3)", "A1 and (A2 or A3)"},
           {"NOT a1 AnD A2 oR a3", "not A1 and A2 or A3"},
           {"A1<=A2", "A1 <= A2"}, {"A1>=A2", "A1 >= A2"}, {"A1!=A2", "A1 != A2"}, {"A1==A2", "A1 == A2"},
           // Unary minus binds tighter than * and may repeat; on a number it makes a negative number.
           {"-A1*2", "-A1 * 2"},
           {"-(A1*2)", "-(A1 * 2)"},
           {"- -A1", "--A1"},
           {"2*-3", "2 * -3"},
           {"A1 - -3", "A1 - -3"},
           {"+A1", "A1"},
           {"-(3)", "-3"},
           {"(-3) * A1", "-3 * A1"},
           {"-0", "-0"},
           // Numbers in every form the command reads, rounded once to the nearest float.
           {"A1 * 1e1", "A1 * 10"}, {"A1 * .5", "A1 * 0.5"}, {"A1 * 5.", "A1 * 5"}, {"A1 * 2.5E-3", "A1 * 0.0025"},
           {"A1 * 0.1", "A1 * 0.1"}, {"A1 + NaN", "A1 + nan"}, {"A1 + INF", "A1 + inf"}, {"A1 - Infinity", "A1 - inf"},
           {"A1 * 1e-45", "A1 * 1e-45"}, {"A1 * 16777217", "A1 * 16777216"}, {"A1 * 3.4028235e38", "A1 * 3.4028235e+38"},
           // Functions nest in any position a series goes; element-wise ones are lower case.
           {"A9(A1 - A4, 5)", "A9(A1 - A4, 5)"},
           {"Max(A1, -A2)", "max(A1, -A2)"},
           {"IF(A1 > A2, A1, sqrt(abs(A2)))", "if(A1 > A2, A1, sqrt(abs(A2)))"},
           {"min(A9(A1,3),2)/MYMACLOSE(5)", "min(A9(A1, 3), 2) / MYMACLOSE(5)"},
           {"dif - A9(dif, 9)", "dif - A9(dif, 9)"},
           {"(((A1)))", "A1"},
           {"7", "7"},
       }) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the typed text
    // tells which row failed.
    EXPECT_EQ(parse_expression(typed).text, canonical) << typed;
  }
}

// Walks a nested call through its arguments: one that is a series carries its own expression, and
// one that is a number carries a value and its text instead.
TEST(Expression, Structure) {
  const Expression e = parse_expression("A10(A9(A1, 12), 3, 0.1)");
  EXPECT_EQ(e.function->name, "A10");
  // This and the next check stop the test on failure, because the lines after them index the
  // arguments and dereference the series.
  ASSERT_EQ(e.arguments.size(), 3u);
  ASSERT_TRUE(e.arguments[0].series);
  // A nested call has a canonical text of its own, without the rest of the formula around it.
  EXPECT_EQ(e.arguments[0].series->text, "A9(A1, 12)");
  EXPECT_EQ(e.arguments[0].series->arguments[0].series->function->name, "A1");
  // In a call's number position the 3 is held directly and has no series, unlike a number that is
  // an operand of an operator.
  EXPECT_FALSE(e.arguments[1].series);
  EXPECT_EQ(e.arguments[1].number, 3.0f);
  // A number is the float nearest to what was typed, as the command passes it.
  const float tenth = 0.1f;
  // Comparing the four bytes asks for the very same float, with no tolerance. The float literal
  // matters: 0.1 as a double has another value and would not match.
  EXPECT_EQ(std::memcmp(&e.arguments[2].number, &tenth, 4), 0);
  EXPECT_EQ(e.arguments[2].literal, "0.1");
}

// The tree, not only its text: operators group as the precedence says.
TEST(Expression, OperatorStructure) {
  // Groups as ((A1 + ((-A2) * 3)) < 4) or (not A3). The checks go down from the loosest operator,
  // the root, to the tightest; the references taken on the way point into the tree that e holds,
  // so e has to stay alive through the test.
  const Expression e = parse_expression("A1 + -A2 * 3 < 4 or not A3");
  EXPECT_EQ(e.operation, Operation::logical_or);
  const Expression& less = *e.arguments[0].series;
  EXPECT_EQ(less.operation, Operation::less);
  const Expression& sum = *less.arguments[0].series;
  EXPECT_EQ(sum.operation, Operation::add);
  // Operand 1 of the sum is the whole product, which shows that * was grouped before +.
  const Expression& product = *sum.arguments[1].series;
  EXPECT_EQ(product.operation, Operation::multiply);
  // The minus belongs to A2 alone: were it looser than *, the negation would stand above the
  // product instead of being its first operand.
  EXPECT_EQ(product.arguments[0].series->operation, Operation::negate);
  // As an operand of an operator the 3 is an expression of its own, reached through series,
  // whereas A10's 3 in the test above is a plain number argument.
  EXPECT_EQ(product.arguments[1].series->number, 3.0f);
  EXPECT_EQ(e.arguments[1].series->operation, Operation::logical_not);
  // A name is left for the plan to resolve; a negative number is a number, sign bit and all.
  const Expression named = parse_expression("dif");
  // A lone unknown name parses without error, while an unknown name followed by parentheses, such
  // as FOO(3), is refused at once.
  EXPECT_EQ(named.operation, Operation::name);
  EXPECT_EQ(named.literal, "dif");
  const Expression negative = parse_expression("-0");
  // The minus is folded into the literal, so the root is a number and not a negation of 0.
  ASSERT_EQ(negative.operation, Operation::number);
  // The sign bit is tested because -0 and 0 compare equal, so an equality check would pass even if
  // the sign were lost.
  EXPECT_TRUE(std::signbit(negative.number));
  // Columns point at the operator and operand at fault.
  EXPECT_EQ(e.arguments[1].series->position, 20u);
  EXPECT_EQ(less.position, 13u);
}

// Whole messages are compared, so any change of wording, quoting or column in the parser has to be
// made here too.
TEST(Expression, Errors) {
  // The column depends on the kind of error. A wrong count of arguments points at the function's
  // name, a wrong kind at the argument itself: A9(A1) gives column 1, A9(12, A1) column 4. When
  // the text ends too soon, the column is one past its last character, so "A1 + ", five characters
  // long, gives column 6. A number too small for a float, such as 1e-400, is refused instead of
  // becoming 0, though 1e-45, which still rounds to a nonzero float, is accepted above.
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"", "\"\", column 1: expected a formula, found nothing"},
           {"  ", "\"  \", column 3: expected a formula, found nothing"},
           {"FOO(3)", "\"FOO(3)\", column 1: unknown function FOO (barlines list shows them)"},
           {"mymaclos(5)", "\"mymaclos(5)\", column 1: unknown function mymaclos: did you mean MYMACLOSE? (barlines list shows them)"},
           {"A9(A1, BAR)", "\"A9(A1, BAR)\", column 8: A9 takes a series and a number: argument 2 is a series, not a number"},
           {"A9(A1, 2 * 6)", "\"A9(A1, 2 * 6)\", column 8: A9 takes a series and a number: argument 2 is a series, not a number"},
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
           {"A9(A1, )", "\"A9(A1, )\", column 8: expected a formula"},
           {"A9(A1,, 3)", "\"A9(A1,, 3)\", column 7: expected a formula"},
           {"(A1 + A2", "\"(A1 + A2\", column 9: missing \")\""},
           {"(A1 + A2 A3)", "\"(A1 + A2 A3)\", column 10: expected \")\""},
           {"A1 + ", "\"A1 + \", column 6: expected a formula, found nothing"},
           {"A1 * * A2", "\"A1 * * A2\", column 6: expected a formula"},
           {"A1 < A2 < A3", "\"A1 < A2 < A3\", column 9: comparisons do not chain: write a < b and b < c"},
           {"A1 and", "\"A1 and\", column 7: expected a formula, found nothing"},
           {"or A1", "\"or A1\", column 1: \"or\" is a word of the formula language, not a line"},
           {"max(A1)", "\"max(A1)\", column 1: max takes 2 arguments, not 1"},
           {"if(A1, A2)", "\"if(A1, A2)\", column 1: if takes 3 arguments, not 2"},
           {"sqrt", "\"sqrt\", column 1: sqrt takes 1 argument, not 0"},
           {"A1 + 1.2.3", "\"A1 + 1.2.3\", column 6: \"1.2.3\" is not a number"},
           {"A1 # 2", "\"A1 # 2\", column 4: unexpected \"# 2\" after A1"},
           {"MYMACLOSE_CALC_PREV(5) + 1",
            "\"MYMACLOSE_CALC_PREV(5) + 1\", column 1: MYMACLOSE_CALC_PREV is a companion: it gives a count, not a line"},
           {"abs(MYMAVAR_CALC_PREV(A1, 3))",
            "\"abs(MYMAVAR_CALC_PREV(A1, 3))\", column 5: MYMAVAR_CALC_PREV is a companion: it gives a count, not a line"},
           {"A9(A1, 1x)", "\"A9(A1, 1x)\", column 8: \"1x\" is not a number"},
           {"A9(A1, 1e40)", "\"A9(A1, 1e40)\", column 8: 1e40 is beyond the float range"},
           {"A9(A1, 1e-400)", "\"A9(A1, 1e-400)\", column 8: 1e-400 is too small for a float, where it would be 0"},
           {"A9(A1, 12) A1", "\"A9(A1, 12) A1\", column 12: unexpected \"A1\" after A9(A1, 12)"},
           {"A9(MYMACLOSE_CALC_PREV(5), 3)",
            "\"A9(MYMACLOSE_CALC_PREV(5), 3)\", column 4: MYMACLOSE_CALC_PREV is a companion: it gives a count, not a "
            "line, so it cannot be a series"},
       }) {
    // The formula is printed on failure because a message of "no error" alone would not say which
    // row was accepted.
    EXPECT_EQ(error_of(text), message) << text;
  }
}
