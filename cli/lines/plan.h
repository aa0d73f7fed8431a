// A set of lines compiled for computing: every distinct computation once, as a flat list of steps in
// which each step's operands come before it. The command, the Python engine and the live engine walk the
// same plan; parsing is done before (formulas.h) and computing after (evaluate.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lines/formulas.h"

namespace barlines::cli {

struct Step {
  Operation operation = Operation::number;
  // What the step computes: a call's function and numbers, a number's value (never Operation::name:
  // a name is the step of the line it names).
  const Expression* expression = nullptr;
  // Earlier steps: a call's series (when its function takes one), an operator's operands; -1 unused.
  std::array<int32_t, 3> operands{-1, -1, -1};
  // Where it was first written, for messages about it: `"TEXT", column N: ` for a command-line
  // argument, `FILE:LINE:N: "TEXT": ` for a file's line; `whole` when it is that formula entire, not a
  // part whose own text a message adds.
  std::string place;
  bool whole = false;
};

struct Output {
  std::string name;
  int32_t step;
};

class Plan {
 public:
  // Resolves every name; an Error names the formula, its place and, for a name defined twice, used
  // before its line or in a cycle, the other place too.
  explicit Plan(std::vector<Formula> formulas);
  Plan(Plan&&) = default;
  Plan& operator=(Plan&&) = default;

  const std::vector<Step>& steps() const { return steps_; }
  // The lines written, in the order given; intermediates are left out.
  const std::vector<Output>& outputs() const { return outputs_; }
  const std::vector<Formula>& formulas() const { return formulas_; }
  // For each step, the last step that reads it (-1: none), so that an evaluation can free what no later
  // step needs.
  const std::vector<int32_t>& last_reader() const { return last_reader_; }

 private:
  std::vector<Formula> formulas_;  // owns the expressions that steps point into
  std::vector<Step> steps_;
  std::vector<Output> outputs_;
  std::vector<int32_t> last_reader_;
};

// Whether a step is a call of a companion (which gives a count, not a line).
bool companion(const Step& step);

}  // namespace barlines::cli
