// Computing a plan's lines over bars: one record per call, each series and `result` filled as
// docs/library.md ("What a host puts in the record") says a host fills them. Every step's line is filled
// so before its first valid index, an element-wise one too, so that any line can be a call's series. An
// element-wise step's first valid index is the largest of its operands' (a number's is 0).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "reading/bars.h"
#include "lines/library.h"
#include "lines/line.h"
#include "lines/plan.h"

namespace barlines::cli {

// Resolves the exports that the plan calls (before any thread computes with the library).
void resolve_exports(Library& library, const Plan& plan);

// One record, one call: `count` bars from `bars`, argument 1 the series `series` valid from
// `series_start` where the function takes one and it is given (else numbers[0]), the other arguments
// numbers[k], writing `result`. Returns what the function returns.
int call_function(const Library& library, const Function& function, const float* numbers, int32_t count,
                  const tagBARDATA* bars, const float* series, int64_t series_start, float* result);

// The line of one step from its operands' lines (in the order of step.operands); a refused call throws
// an Error that says why. A number's line is the number in every element.
Line compute_step(const Step& step, std::span<const Line* const> operands, const Library& library, const Bars& bars);

// What a companion's step returns.
int count_step(const Step& step, const Library& library, const Bars& bars);

// Every line the plan writes; lines that no output is and no later step reads are freed on the way.
// On `threads` threads the steps are computed level by level, each level's steps (whose operands are
// all of earlier levels) at once; a step that fails has the whole plan computed again in order, so the
// error is the one the first failing step gives.
class Evaluation {
 public:
  Evaluation(const Plan& plan, const Library& library, const Bars& bars, unsigned threads = 1);
  const Line& line(int32_t step) const { return lines_[step]; }

 private:
  void compute(const Plan& plan, const Library& library, const Bars& bars, const std::vector<size_t>& order,
               const std::vector<size_t>& level_ends, unsigned threads);
  std::vector<Line> lines_;  // by step
};

}  // namespace barlines::cli
