// The element-wise operations of formulas on float lines. Each element of the result is the exact
// result of the operation on the operands' elements, rounded once to float, which for + - * / and sqrt
// is what float arithmetic gives (round to nearest, denormals kept: run in the default environment).
//   - x        the sign bit flipped (-(+0) is -0, and a NaN's sign flips too)
//   comparisons < <= > >= == !=   1 or 0; 0 whenever an operand is NaN, != included
//   truth      nonzero and not NaN: and, or, not and if take it; not NaN is 1
//   abs        the sign bit cleared
//   max, min   NaN if an operand is NaN; max(+0, -0) = +0 and min(+0, -0) = -0 in either order
//   x / 0      the IEEE result: +-inf, or NaN for 0 / 0
#pragma once

#include <cstddef>
#include <span>

#include "lines/expression.h"

namespace barlines::cli {

struct Operand {
  const float* values;
  bool scalar;  // values[0] stands for every element
};

// result[i] = operation(operands[0][i], ...) for i in [0, count); `result` may be one of the operands'
// arrays. Operation::number, call and name are not element-wise.
void apply_elementwise(Operation operation, std::span<const Operand> operands, float* result, size_t count);

}  // namespace barlines::cli
