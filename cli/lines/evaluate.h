// Computing lines the way a host does: one record per call, nested calls first, each series and `result`
// filled as docs/library.md ("What a host puts in the record") says a host fills them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lines/expression.h"
#include "lines/library.h"
#include "lines/line.h"
#include "reading/bars.h"

namespace barlines::cli {

// Resolves the exports that the expression calls (before any thread computes with the library).
void resolve_exports(Library& library, const Expression& expression);

class Evaluator {
 public:
  Evaluator(const Library& library, const Bars& bars);

  // The line of a line function's expression; computed once per distinct call. A refused call throws
  // an Error that says why.
  const Line& line(const Expression& expression);
  // What a companion returns.
  int count(const Expression& expression);

 private:
  int call(const Expression& expression, const Line* series, std::vector<float>& result);

  const Library& library_;
  const Bars& bars_;
  std::map<std::string, Line> lines_;
};

}  // namespace barlines::cli
