// Lines as written: NAME = FORMULA or a bare formula, on the command line or one a line in a formula
// file (--formulas FILE), with # comments and blank lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lines/expression.h"

namespace barlines::cli {

struct Formula {
  Place place;
  std::string name;         // the line's name: NAME, or for a bare formula its canonical text
  bool named = false;
  size_t name_column = 0;   // where NAME begins in place.text
  Expression expression;
};

// A name beginning with "_" marks an intermediate: usable by later lines, kept out of the output.
inline bool intermediate(const Formula& formula) { return formula.named && formula.name.starts_with('_'); }

// One line as typed on the command line: a formula, or NAME=FORMULA, which names the line's column, its
// JSON line and its chart legend (ma20=MYMACLOSE(20)) and lets later lines use it. NAME is a letter or
// "_" followed by letters, digits, "_", "." or "-" (only names of letters, digits and "_" can be used in
// a formula, where "-" subtracts); "date" names the date column and cannot name a line.
Formula parse_formula(Place place);

// Every formula of a file, in order; an Error names FILE:LINE:COLUMN. A file without formulas is one.
std::vector<Formula> read_formula_file(const std::string& path);

// The formulas of a formula file's text, read from `path`. With `bare`, a line may be a bare formula too.
std::vector<Formula> parse_formula_file(std::string_view text, const std::string& path, bool bare = false);

// Formulas given as one text (Python's): a text of one line is one formula, as a command-line argument
// is; a longer one holds one a line, named or bare, with # comments and blank lines, as a file named
// "formulas" does.
std::vector<Formula> parse_formula_text(std::string_view text);

}  // namespace barlines::cli
