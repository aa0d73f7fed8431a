// Formulas as a person types them: numbers, the library's calls, names of earlier lines, + - * /,
// comparisons, and/or/not and the element-wise functions, with the usual precedence. Names are
// case-insensitive. Parsing checks the form and every call's argument kinds; what a name refers to is
// decided when a set of lines is compiled (plan.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lines/functions.h"

namespace barlines::cli {

// What a node of a formula computes. Every operation gives a float line; the element-wise ones act
// element by element, in the semantics of docs and elementwise.h.
enum class Operation : uint8_t {
  call,       // one of the library's functions
  number,     // a number, the same in every element
  name,       // an earlier line, by its name
  negate,
  add,
  subtract,
  multiply,
  divide,
  less,
  less_equal,
  greater,
  greater_equal,
  equal,
  not_equal,
  logical_and,
  logical_or,
  logical_not,
  abs,
  max,
  min,
  choose,  // if(condition, then, else)
  sqrt,
};

struct Expression;

// An operand: a formula, or, in a call's number positions, a number.
struct Argument {
  std::unique_ptr<Expression> series;  // a formula: a line
  float number = 0;                    // otherwise a number
  std::string literal;                 // the number as typed
  size_t position = 0;                 // its column (from 0) in the text parsed
};

struct Expression {
  Operation operation = Operation::call;
  const Function* function = nullptr;  // a call's
  std::vector<Argument> arguments;     // a call's arguments, or an operator's operands (all formulas)
  float number = 0;                    // a number's value
  std::string literal;                 // a number as typed, or a name as typed
  size_t position = 0;                 // column (from 0) of the node in the text parsed
  int depth = 1;                       // of the deepest path from here
  std::string text;  // canonical: upper-case calls, ", " between arguments, " + " around operators, numbers in shortest form
};

// The element-wise functions, by name: abs(x), max(x, y), ...
struct ElementwiseFunction {
  std::string_view name;
  Operation operation;
  int arguments;
  std::string_view description;
};
std::span<const ElementwiseFunction> elementwise_functions();

// Names are case-insensitive: a name's folded form (lower case) is the one compared.
std::string fold_case(std::string_view name);

// The words a formula reserves besides the functions: and, or, not, nan, inf, infinity.
bool reserved_word(std::string_view word);

// The known name nearest to `word` (case ignored) when one is near enough to be a slip, else "".
std::string nearest_name(std::string_view word, const std::vector<std::string>& known);

// How deep a formula may nest: its tree (calls and operators one inside another, a chain of operators
// too) at most `max_nesting` levels, and its text (parentheses, calls and signs, each a level of the
// parser's recursion) at most twice that, which its canonical text never needs more than (a parenthesis
// at most for each node). Every pass over a formula recurses once per level; these bounds keep the
// deepest formula within a 512 KiB stack, the smallest a thread gets here, with room to spare under the
// address sanitizer, whose frames are the largest (tested there).
inline constexpr int max_nesting = 80;
inline constexpr int max_text_nesting = 2 * max_nesting;

// Where a formula was written, for its messages: an argument of the command line or a line of a file.
struct Place {
  std::string file;  // empty: the command line
  size_t line = 0;   // the file's line, from 1
  std::string text;  // the whole argument, or the file's line
  // `"TEXT", column N` for an argument, `FILE:LINE:N: "TEXT"` for a file's line (N from 1).
  std::string at(size_t column) const;
};

// Parses and checks one formula, `text`, which begins at column `offset` of `place.text`. An Error
// names the place and the column at fault. A companion is accepted at the top only: it gives a count,
// not a line.
Expression parse_expression(std::string_view text, const Place& place, size_t offset);
// A formula on its own: its place is its text.
Expression parse_expression(std::string_view text);

}  // namespace barlines::cli
