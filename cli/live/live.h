// The live engine: a plan's lines kept up to date as bars arrive one at a time, or as the last bar is
// revised, each value the one the whole run on all the bars so far gives, bit for bit.
//
// Why a call on a short tail of the bars gives the whole call's bits: every function's output at bar i
// depends only on a bounded stretch of its inputs ending at i, and for the recursive smoothers on the
// output at i - 1, which the host puts in `result` just before the first index the call writes (the
// seed). So the engine calls each function on the stretch that the new outputs read, with the previous
// output as the seed: a few calls per new bar, each of O(N) work for an N-bar window. Element-wise steps
// read their operands at the same bar only.
//
// Where a line's first valid element is still ahead, the host fills the elements before it with that
// element once it exists: when it arrives (or the bar holding it is revised), the steps reading those
// filled elements are computed again from their start, once.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "calcinfo.h"
#include "lines/library.h"
#include "lines/line.h"
#include "lines/plan.h"
#include "reading/bars.h"

namespace barlines::cli::live {

class Engine {
 public:
  // Resolves the exports the plan calls (and A10, on which the smoothers of period 1 are continued). A
  // call the library refuses throws the Error the whole run gives, and so does a companion, which gives a
  // count, not a line. The plan must outlive the engine.
  Engine(Library& library, const Plan& plan);

  // Appends bars, oldest first, and brings every line up to date. Returns the lowest bar index at which
  // some output's valid part changed: the old bar count, unless a line's first valid element arrived and
  // changed valid outputs before it (an A8 of a line whose first valid index lay ahead).
  size_t append(std::span<const tagBARDATA> bars);
  // Replaces the last bar (there must be one); returns as append does, at most the last bar's index.
  size_t revise(const tagBARDATA& bar);

  size_t count() const { return bars_.bars.size(); }
  const std::vector<tagBARDATA>& bars() const { return bars_.bars; }
  // The line of the plan's output k, as the whole run gives it.
  const Line& line(size_t k) const { return states_[plan_.outputs()[k].step].line; }

 private:
  struct State {
    Line line;               // as the whole run gives it: the elements before `first` filled
    std::vector<float> raw;  // a smoother's result buffer before the fill: its recursion
    size_t changed = 0;      // the lowest index whose element the last update changed
  };

  size_t update(size_t from, size_t old_count);
  void compute(size_t k, size_t from, size_t old_count);
  void compute_whole(size_t k);
  void compute_tail(size_t k, size_t from);
  void continue_call(size_t k, size_t from);
  void continue_extreme(size_t k, size_t from);
  const std::vector<float>* series_of(const Step& step) const;

  Library& library_;
  const Plan& plan_;
  std::vector<State> states_;
  Bars bars_;
  std::vector<float> scratch_, scratch_result_;
};

}  // namespace barlines::cli::live
