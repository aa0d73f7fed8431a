// The live engine's cost per new bar and per revision of the last bar, for the eight default lines at
// several history lengths, beside what a stream without it pays per bar: the whole run of the lines
// again, and TA-Lib's functions of the same lines called on the whole history.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "lines/evaluate.h"
#include "live/live.h"
#if defined(BARLINES_BENCH_PEERS)
#include "peers.h"
#endif

using namespace barlines::cli;
using Clock = std::chrono::steady_clock;

namespace {

// The fixed seed repeats the same walk on every run, so timings can be compared. The close never
// falls below 1, which keeps the lowest price, close - 1, at zero or above.
std::vector<tagBARDATA> walk(size_t count) {
  std::mt19937 rng(42);
  std::normal_distribution<float> step(0, 1);
  std::vector<tagBARDATA> bars(count);
  float close = 100;
  for (size_t i = 0; i < count; ++i) {
    close = std::max(1.0f, close + step(rng));
    // The dates are only ascending integers, not calendar days: bar 31 gets 20000132.
    bars[i] = {
        static_cast<int32_t>(20000101 + i), close - 0.5f, close + 1, close - 1, close, 1e6f + step(rng), 1e8f, 0};
  }
  return bars;
}

// The clock is read once before and once after the whole loop, so its own cost is spread over all
// the calls. The body gets the index k so that each call can work on a different bar. The count
// must be above zero, since the total is divided by it.
template <class Body>
double microseconds_each(size_t times, Body&& body) {
  const auto start = Clock::now();
  for (size_t k = 0; k < times; ++k) body(k);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(times);
}

}  // namespace

int main() {
  Options options;
  const Plan plan = compile_lines(options);  // the default lines
  Library library = Library::load(BARLINES_LIBRARY);
  resolve_exports(library, plan);
  std::printf("%-10s %12s %12s %14s %14s %10s\n", "history", "append us", "revise us", "whole run us", "TA-Lib us",
              "whole/append");
  for (const size_t history : {size_t{1000}, size_t{100000}, size_t{1000000}}) {
    // Three runs time a third each, so the walk must be 3000 bars longer than the history.
    const size_t added = 3000;
    const std::vector<tagBARDATA> bars = walk(history + added);
    // The best of three stretches of appends: the fewest interruptions by the machine's other work.
    double append = 1e300, revise = 1e300;
    for (int run = 0; run < 3; ++run) {
      // Appending changes the engine, so each run starts a new one and loads the history before
      // the clock starts.
      live::Engine engine(library, plan);
      engine.append({bars.data(), history});
      const size_t each = added / 3;
      // With a history of 1000, run 1 has at = 2000: bars 1000 to 1999 are appended untimed, then
      // 2000 to 2999 are timed one by one. Run 0 has nothing to catch up on and appends an empty
      // span.
      const size_t at = history + static_cast<size_t>(run) * each;
      engine.append({bars.data() + history, at - history});
      append = std::min(append, microseconds_each(each, [&](size_t k) { engine.append({&bars[at + k], 1}); }));
      // Cycling through seven bars of the stretch gives successive revisions different bars, not
      // the same one again.
      revise = std::min(revise, microseconds_each(each, [&](size_t k) { engine.revise(bars[at + (k % 7)]); }));
    }
    Bars whole;
    whole.bars.assign(bars.begin(), bars.begin() + static_cast<ptrdiff_t>(history));
    // About three million bars are evaluated at each length: 3000 repeats for 1000 bars, 30 for
    // 100000 and 3 for 1000000.
    const size_t repeats = std::max<size_t>(3, 3000000 / history);
    const double again = microseconds_each(repeats, [&](size_t) { const Evaluation evaluation(plan, library, whole); });
    // Stays zero, and is printed so, when the peers are not built in.
    double talib = 0;
#if defined(BARLINES_BENCH_PEERS)
    using bench::peers::Line;
    bench::peers::initialize();
    bench::peers::Scratch scratch;
    scratch.in.resize(history), scratch.out.resize(history);
    std::vector<float> close(history), high(history), low(history), volume(history), out(history);
    // The fields are copied out before the clock starts, so the TA-Lib column does not include
    // this step.
    for (size_t i = 0; i < history; ++i)
      close[i] = whole.bars[i].close, high[i] = whole.bars[i].priceB, low[i] = whole.bars[i].priceC,
      volume[i] = whole.bars[i].extraA;
    const int64_t n = static_cast<int64_t>(history);
    talib = microseconds_each(repeats, [&](size_t) {
      bench::peers::talib(Line::average, close.data(), n, 5, out.data(), scratch);
      bench::peers::talib(Line::average, close.data(), n, 20, out.data(), scratch);
      bench::peers::talib(Line::exponential, close.data(), n, 12, out.data(), scratch);
      bench::peers::talib(Line::highest, high.data(), n, 20, out.data(), scratch);
      bench::peers::talib(Line::lowest, low.data(), n, 20, out.data(), scratch);
      bench::peers::talib(Line::weighted, close.data(), n, 20, out.data(), scratch);
      bench::peers::talib(Line::average, volume.data(), n, 20, out.data(), scratch);
    });
#endif
    std::printf("%-10zu %12.3f %12.3f %14.1f %14.1f %10.0f\n", history, append, revise, again, talib, again / append);
  }
}
