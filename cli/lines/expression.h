// Lines written as the calls a person types: NAME or NAME(ARG, ...), where an argument is a number or,
// in the series position, another call. Names are case-insensitive. Each call is checked against the
// function's argument kinds, so "A9(12, A1)" is refused before the library is called.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lines/functions.h"

namespace barlines::cli {

struct Expression;

struct Argument {
  std::unique_ptr<Expression> call;  // a series: the line of this call
  float number = 0;                  // otherwise a number
  std::string literal;               // the number as typed
};

struct Expression {
  const Function* function = nullptr;
  std::vector<Argument> arguments;
  std::string text;  // canonical: upper-case names, ", " between arguments, numbers in shortest form
  std::string name;  // what the outputs call the line: the NAME of NAME=LINE, else the text
};

// Parses and checks one expression. An Error quotes the text and names the column at fault. A companion
// is accepted at the top only: it gives a count, not a line.
Expression parse_expression(std::string_view text);

// A line as typed on the command line: an expression, or NAME=EXPRESSION, which names the line's column,
// its JSON line and its chart legend (ma20=MYMACLOSE(20)). NAME is a letter or "_" followed by letters,
// digits, "_", "." or "-"; "date" names the date column and cannot name a line.
Expression parse_line(std::string_view text);

}  // namespace barlines::cli
