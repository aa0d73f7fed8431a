// Every kernel family from 100 to 10^6 bars and several periods, in ns per output: the fast entry (the
// path this processor gets), the SSE2 path, the plain reference and, where there is one, a peer-style
// comparator, the same function of TA-Lib and of Tulip Indicators (where tools/bench has fetched them),
// or a floor. After the runs a table gives the ratios and checks the goals, from
// the fastest of each benchmark's repetitions (--benchmark_repetitions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bar_fields.h"
#if defined(BARLINES_BENCH_PEERS)
#include "peers.h"
#endif
#include "comparators.h"
#include "moving_average.h"
#include "paths.h"
#include "shift_extremes.h"
#include "smoothers.h"
#include "weighted_price.h"
#include "wrapping.h"

namespace {

using namespace barlines;

// Counts reach 10^6, so the smallest calls show the fixed cost of a call and the largest read 32
// MB of bars, at 32 bytes a bar.
const int64_t kBarCounts[] = {100, 1000, 10'000, 100'000, 1'000'000};
const int32_t kPeriods[] = {5, 20, 250};
// The window kernels get a period of 1000 as well; the combinations too long for a size are
// skipped where they are registered.
const int32_t kWindowPeriods[] = {5, 20, 250, 1000};

// The inputs of one size: a random walk, a steadily falling and a steadily rising series, and bars around
// the walk.
struct Inputs {
  std::vector<float> walk, falling, rising;
  std::vector<tagBARDATA> bars;
};

// Builds the data of a size on first request and returns the same object afterwards. Registered
// benchmarks keep raw pointers into these vectors, which stay valid because a std::map doesn't
// move its nodes when other sizes are added and the vectors aren't resized again.
const Inputs& inputs(int64_t count) {
  static std::map<int64_t, Inputs> cache;
  auto [it, added] = cache.try_emplace(count);
  Inputs& in = it->second;
  if (added) {
    // Seeding with the count makes the walk of a given size the same from run to run, so the
    // variants of a row, and separate runs, work on equal numbers.
    std::mt19937 rng(static_cast<uint32_t>(count));
    std::normal_distribution<float> step(0.0f, 1.0f);
    float level = 1000.0f;
    in.walk.resize(count);
    in.falling.resize(count);
    in.rising.resize(count);
    in.bars.resize(count);
    for (int64_t i = 0; i < count; ++i) {
      level += step(rng);
      in.walk[i] = level;
      // Whole numbers up to 10^6 are exact in a float (exact up to 2^24), so both series are
      // strictly monotonic with no equal neighbours: at 10^6 bars this one goes from 1000000 down
      // to 1.
      in.falling[i] = 1e6f - static_cast<float>(i);
      in.rising[i] = static_cast<float>(i);
      // The first value is just a number that rises by one per bar, not a calendar date: bar 31
      // gets 20000132. The fifth value is level itself, so the bars carry the same numbers as
      // walk.
      in.bars[i] = {20000101 + static_cast<int32_t>(i),
                    level - 0.5f,
                    level + 1.0f,
                    level - 1.0f,
                    level,
                    1e5f + static_cast<float>(i % 977),
                    1e7f + static_cast<float>(i % 613),
                    0};
    }
  }
  return in;
}

// A benchmark computes one line of `count` bars into `out` per iteration.
using Line = std::function<void(int64_t count, float* out)>;

// Registers one benchmark under the name family/series/variant/count/N. RatioReporter splits that
// name at the slashes to find the table's row and column, so the order of the parts must match
// there, and no part may contain a slash itself.
void add(const std::string& family, const std::string& series, const std::string& variant, int64_t count, int32_t n,
         int64_t outputs, Line line) {
  // Some callers rely on this instead of checking themselves: register_copies asks for a shift by
  // 250 on 100 bars, which gives 100 - 250 = -150 outputs and so registers nothing.
  if (outputs <= 0) return;
  const std::string name =
      family + "/" + series + "/" + variant + "/" + std::to_string(count) + "/" + std::to_string(n);
  // The closure outlives this call, hence the capture by value: line, with whatever it owns, is
  // copied into the benchmark and runs later from main.
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    // Allocated and filled before the timing loop, so the first writes to fresh memory pages
    // aren't charged to the kernel.
    std::vector<float> out(count, 0.5f);
    for (auto _ : state) {
      line(count, out.data());
      // Makes the compiler assume that memory is read here, so the stores to out can't be dropped
      // although nothing in the program reads them.
      benchmark::ClobberMemory();
    }
    // RatioReporter divides by this counter, so a benchmark registered without it would make its
    // lookup throw.
    state.counters["outputs"] = static_cast<double>(outputs);
    // Inverting the rate gives seconds per output: 1000 outputs in 500 ns is a rate of 2e9 per
    // second, inverted 0.5e-9, which the console prints with an SI prefix.
    state.counters["ns_per_output"] = benchmark::Counter(
        static_cast<double>(outputs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  })->Unit(benchmark::kMicrosecond);
}

// The plain, fast and (on x86) SSE2 variants of a kernel taking (count, n, out).
template <class Kernel>
void add_paths(const std::string& family, const std::string& series, int64_t count, int32_t n, int64_t outputs,
               Kernel plain_kernel, Kernel fast, Kernel sse2) {
  // The three kernels are deduced as one template type, so callers wrap them in the same
  // std::function. The period n is bound here and handed back to the wrapper on each call.
  add(family, series, "plain", count, n, outputs, [=](int64_t c, float* out) { plain_kernel(c, n, out); });
  add(family, series, "fast", count, n, outputs, [=](int64_t c, float* out) { fast(c, n, out); });
#if BARLINES_X86
  // Off x86 the caller passes the plain kernel in this place, which would only time the plain
  // variant a second time, so no sse2 variant is registered and its column shows a dash.
  add(family, series, "sse2", count, n, outputs, [=](int64_t c, float* out) { sse2(c, n, out); });
#else
  (void)sse2;
#endif
}

using Kernel = std::function<void(int64_t, int32_t, float*)>;

// The SSE2 path's kernels; off x86, the plain ones.
const Kernels& sse2_or_plain() {
  const Kernels* sse2 = kernels_of(InstructionSet::sse2);
  return sse2 ? *sse2 : plain_kernels;
}
// A macro because the argument is the name of a member of Kernels, which a function couldn't take;
// it lets the call sites name the SSE2 kernel just as they name the fast one.
#define SSE2_OR_PLAIN(function) sse2_or_plain().function

#if defined(BARLINES_BENCH_PEERS)
// TA-Lib's and Tulip's `line` over x, or over the closes of the bars where bars is given, of period n or
// the period given.
void add_peers(const std::string& family, const std::string& series, int64_t count, int32_t n, int64_t outputs,
               bench::peers::Line line, const float* x, const tagBARDATA* bars = nullptr, int32_t period = 0) {
  // The period handed to the peers can differ from the n in the name: the weighted price passes 20
  // here while n still selects the row, so the peers land beside the kernel they are compared
  // with.
  const int32_t p = period ? period : n;
  // Shared by the two closures below and by their copies inside std::function, so the buffers are
  // allocated once, at registration, and live as long as the benchmarks do.
  auto scratch = std::make_shared<bench::peers::Scratch>();
  scratch->in.resize(count);
  scratch->out.resize(count);
  scratch->closes.resize(count);
  // Called inside the timed closure, not here, so for bars the work of closes counts in the peers'
  // time, as the kernels also start from the bars.
  const auto source = [=]() { return bars ? bench::peers::closes(bars, count, *scratch) : x; };
  add(family, series, "talib", count, n, outputs,
      [=](int64_t c, float* out) { bench::peers::talib(line, source(), c, p, out, *scratch); });
  add(family, series, "tulip", count, n, outputs,
      [=](int64_t c, float* out) { bench::peers::tulip(line, source(), c, p, out, *scratch); });
}
#define ADD_PEERS(...) add_peers(__VA_ARGS__)
#else
// The arguments vanish with the call, so the names from bench::peers needn't exist in this build.
// The talib and tulip columns then show dashes.
#define ADD_PEERS(...)
#endif

void register_averages() {
  for (int64_t count : kBarCounts)
    for (int32_t n : kWindowPeriods) {
      const float* x = inputs(count).walk.data();
      const float* close = close_series(inputs(count).bars.data());
      // The first full window ends at bar n - 1: 100 bars with N = 20 give 81 outputs, at bars 19
      // to 99.
      const int64_t outputs = count - n + 1;
      // At 1000 bars this keeps N = 250 and drops N = 1000, which would have a single output.
      if (count < 2 * n) continue;  // a handful of outputs: the call, not the kernel
      // Adapts a kernel to the common signature: the 1 is the step between elements in floats and
      // n - 1 the first bar to compute. The generic parameter lets the plain, fast and SSE2
      // functions share the adapter.
      const auto series_average = [x](auto kernel) {
        return Kernel([=](int64_t c, int32_t n, float* out) { kernel(x, 1, n - 1, c, n, out); });
      };
      // The same kernels run over the closes in place, without a copy: a bar is 32 bytes, so the
      // next close is 8 floats further on.
      const auto close_average = [close](auto kernel) {
        return Kernel([=](int64_t c, int32_t n, float* out) { kernel(close, 8, n - 1, c, n, out); });
      };
      add_paths("average", "walk", count, n, outputs, series_average(plain::window_average),
                series_average(window_average), series_average(SSE2_OR_PLAIN(window_average)));
      add("average", "walk", "peer", count, n, outputs,
          [=](int64_t c, float* out) { bench::running_sum_average(x, c, n, out); });
      ADD_PEERS("average", "walk", count, n, outputs, bench::peers::Line::average, x);
      const bench::Additions additions = bench::additions();
      // Takes the number of outputs rather than of bars, and doesn't touch out. DoNotOptimize
      // keeps the returned sum alive, without which the compiler could remove the additions.
      add("average", "walk", "floor", count, n, outputs,
          [=](int64_t c, float*) { benchmark::DoNotOptimize(additions(c - n + 1, n)); });
      add_paths("average_close", "bars", count, n, outputs, close_average(plain::window_average),
                close_average(window_average), close_average(SSE2_OR_PLAIN(window_average)));
      const tagBARDATA* bars = inputs(count).bars.data();
      ADD_PEERS("average_close", "bars", count, n, outputs, bench::peers::Line::average, nullptr, bars);
      const bench::BarReader read = bench::bar_reader();
      // Reads all c bars, though the time is divided by the outputs, as for the kernels of this
      // row; with a common divisor, fast/floor is the ratio of the two whole calls.
      add("average_close", "bars", "floor", count, n, outputs,
          [=](int64_t c, float*) { benchmark::DoNotOptimize(read(bars, c)); });
      const bench::Traffic traffic = bench::traffic();
      add("average_close", "bars", "traffic", count, n, outputs,
          [=](int64_t c, float* out) { traffic(bars, nullptr, c, out); });
    }
}

void register_extremes() {
  for (int64_t count : kBarCounts)
    for (int32_t n : kWindowPeriods)
      for (const std::string series : {"walk", "falling", "rising"}) {
        // Equal is excluded too, so 1000 bars with N = 1000 is left out.
        if (n >= count) continue;  // no full window: the peers write nothing
        const Inputs& in = inputs(count);
        // The monotonic series are the two extremes for the deque. For the highest over a falling
        // series nothing is popped from the back, so it fills up to N indices; over a rising one
        // each bar pops its predecessor and a single index remains. For the lowest it is the other
        // way round.
        const float* x = series == "walk" ? in.walk.data() : series == "falling" ? in.falling.data() : in.rising.data();
        // These kernels start at bar 0 and are counted with one output per bar, so the divisor is
        // count and not count - n + 1.
        const auto extreme = [x](auto kernel) {
          return Kernel([=](int64_t c, int32_t n, float* out) { kernel(x, 0, c, n, out); });
        };
        add_paths("highest", series, count, n, count, extreme(plain::window_highest), extreme(window_highest),
                  extreme(SSE2_OR_PLAIN(window_highest)));
        add_paths("lowest", series, count, n, count, extreme(plain::window_lowest), extreme(window_lowest),
                  extreme(SSE2_OR_PLAIN(window_lowest)));
        // The two comparators below can share one ring because deque_extreme starts with an empty
        // deque on every call and reads no index it hasn't written. For N = 20 the ring has 32
        // places, the first power of two above 20.
        auto ring = std::make_shared<std::vector<int64_t>>(bench::deque_ring(n));
        add("highest", series, "peer", count, n, count,
            [=](int64_t c, float* out) { bench::deque_extreme<false>(x, c, n, out, *ring); });
        add("lowest", series, "peer", count, n, count,
            [=](int64_t c, float* out) { bench::deque_extreme<true>(x, c, n, out, *ring); });
        ADD_PEERS("highest", series, count, n, count, bench::peers::Line::highest, x);
        ADD_PEERS("lowest", series, count, n, count, bench::peers::Line::lowest, x);
      }
}

void register_weighted_price() {
  for (int64_t count : kBarCounts)
    for (int32_t n : kPeriods) {
      const tagBARDATA* bars = inputs(count).bars.data();
      const float* x = inputs(count).walk.data();
      // With N = 20 the first output is at bar 38, so 100 bars give 62 outputs; with N = 250 it is
      // at bar 268, and the 100-bar case is skipped below.
      const int64_t first = 19 + n - 1;  // a = 19
      // The period parameter is left unnamed because N reaches this kernel only through first.
      const auto line = [=](auto kernel) {
        return Kernel([=](int64_t c, int32_t, float* out) { kernel(bars, x, first, c, out); });
      };
      if (first >= count) continue;
      add_paths("weighted_price", "bars", count, n, count - first, line(plain::weighted_price_line),
                line(weighted_price_line), line(SSE2_OR_PLAIN(weighted_price_line)));
      // The peers' 20-term weighted average of the closes, the nearest they have.
      ADD_PEERS("weighted_price", "bars", count, n, count - first, bench::peers::Line::weighted, nullptr, bars, 20);
      const bench::BarReader read = bench::bar_reader();
      add("weighted_price", "bars", "floor", count, n, count - first,
          [=](int64_t c, float*) { benchmark::DoNotOptimize(read(bars, c)); });
      const bench::Traffic traffic = bench::traffic();
      // Unlike the traffic of the averages this one passes x, since the kernel reads the series as
      // well as the bars.
      add("weighted_price", "bars", "traffic", count, n, count - first,
          [=](int64_t c, float* out) { traffic(bars, x, c, out); });
    }
}

// Each smoother with its floor: for the integer weight, the chain of its step alone, over terms computed
// beforehand; for the others, whose lanes run side by side, their two true divisions per output.
void register_smoothers() {
  for (int64_t count : kBarCounts)
    for (int32_t n : kPeriods) {
      const float* x = inputs(count).walk.data();
      const int64_t outputs = count - n + 1;
      if (outputs <= 0) continue;
      const int32_t m = 2;
      // Filled below, before any timing, and kept alive by the closure that captures it. At eight
      // bytes per term it takes 8 MB for 10^6 bars.
      auto terms = std::make_shared<std::vector<double>>(count);
      const auto smoother = [x](auto kernel) {
        return Kernel([=](int64_t c, int32_t n, float* out) { kernel(x, c, n, out); });
      };
      add_paths("exponential", "walk", count, n, outputs, smoother(plain::smooth_exponential),
                smoother(smooth_exponential), smoother(SSE2_OR_PLAIN(smooth_exponential)));
      add_paths("integer_weight", "walk", count, n, outputs, smoother(plain::smooth_integer_weight),
                smoother(smooth_integer_weight), smoother(SSE2_OR_PLAIN(smooth_integer_weight)));
      // A separate adapter because this kernel takes one more argument, the weight m, fixed at 2;
      // the names and the table show only N.
      const auto m_of_n = [x, m](auto kernel) {
        return Kernel([=](int64_t c, int32_t n, float* out) { kernel(x, c, n, m, out); });
      };
      add_paths("weight_m_of_n", "walk", count, n, outputs, m_of_n(plain::smooth_weight_m_of_n),
                m_of_n(smooth_weight_m_of_n), m_of_n(SSE2_OR_PLAIN(smooth_weight_m_of_n)));
      add("exponential", "walk", "peer", count, n, outputs,
          [=](int64_t c, float* out) { bench::recursive_exponential(x, c, n, out); });
      ADD_PEERS("exponential", "walk", count, n, outputs, bench::peers::Line::exponential, x);

      // The factor of the previous output. For N = 20 it is -19, so a step of the chain is 20 * x
      // - 19 * previous.
      const double int_carry = wrapping_sub(1, n);
      for (int64_t i = 0; i < count; ++i) (*terms)[i] = n * static_cast<double>(x[i]);
      add("integer_weight", "walk", "floor", count, n, outputs, [=](int64_t c, float* out) {
        // Terms and outputs are both offset by n - 1, so the chain makes exactly the counted
        // number of steps: for 100 bars and N = 20, 81 steps from term 19, writing out[19] to
        // out[99].
        bench::chain_only(terms->data() + n - 1, c - n + 1, 1.0f, out + n - 1,
                          [=](double t, double p) { return t + int_carry * p; });
      });
      // The exponential's chain with the multiplication of a guess in place of the multiplication and
      // the division: what a single chain of rounded outputs costs at least.
      auto exponential_terms = std::make_shared<std::vector<double>>(count);
      for (int64_t i = 0; i < count; ++i) (*exponential_terms)[i] = (2.0 * x[i]) / (n + 1.0);
      // The two weights add up to one: for N = 20 the term holds 2/21 of x and the factor keeps
      // 19/21 of the previous output.
      const double factor = (n - 1.0) / (n + 1.0);
      // Registered as "chain", apart from the "floor" below, because the two bound different
      // things: this one a single dependent chain, the other the divisions when several lanes run
      // side by side.
      add("exponential", "walk", "chain", count, n, outputs, [=](int64_t c, float* out) {
        bench::chain_only(exponential_terms->data() + n - 1, c - n + 1, 1.0f, out + n - 1,
                          [=](double t, double p) { return t + factor * p; });
      });
      const bench::Divisions divisions = bench::divisions();
      for (const char* family : {"exponential", "weight_m_of_n"})
        add(family, "walk", "floor", count, n, outputs,
            [=](int64_t c, float*) { benchmark::DoNotOptimize(divisions(c - n + 1)); });
    }
}

void register_copies() {
  // The copies have no period, so they are registered with N = 0, which also stands in their table
  // rows. The stamps and shift rows are printed but no goal reads them.
  for (int64_t count : kBarCounts) {
    const tagBARDATA* bars = inputs(count).bars.data();
    const float* x = inputs(count).walk.data();
    const auto field = [bars](auto kernel) {
      return Kernel([=](int64_t c, int32_t, float* out) { kernel(bars, c, offsetof(tagBARDATA, close), out); });
    };
    const auto stamps = [bars](auto kernel) {
      return Kernel([=](int64_t c, int32_t, float* out) { kernel(bars, c, out); });
    };
    add_paths("bar_field", "bars", count, 0, count, field(plain::copy_bar_field), field(copy_bar_field),
              field(SSE2_OR_PLAIN(copy_bar_field)));
    add_paths("stamps", "bars", count, 0, count, stamps(plain::convert_stamps), stamps(convert_stamps),
              stamps(SSE2_OR_PLAIN(convert_stamps)));
    const bench::BarReader read = bench::bar_reader();
    for (const char* family : {"bar_field", "stamps"})
      add(family, "bars", "floor", count, 0, count,
          [=](int64_t c, float*) { benchmark::DoNotOptimize(read(bars, c)); });
    const auto shifted = [x](auto kernel) {
      // The first n is the first bar written and the second the distance of the shift; bars before
      // n have no source, which leaves count - n outputs.
      return Kernel([=](int64_t c, int32_t n, float* out) { kernel(x, n, c, n, out); });
    };
    for (int32_t n : kPeriods)
      add_paths("shift", "walk", count, n, count - n, shifted(plain::shift), shifted(shift),
                shifted(SSE2_OR_PLAIN(shift)));
  }
}

// The console output, and after it the table of ratios and the goals.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Receives finished runs from the library, folds them into table_ and then prints them as usual.
  // The ratios must wait for Finalize, because the variants of a row arrive as separate
  // benchmarks.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Skips the mean, median and similar aggregates that repetitions add; they carry the same
      // name and would otherwise enter the table as if they were runs.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      std::vector<std::string> parts;
      size_t start = 0;
      for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1)
        parts.push_back(name.substr(start, slash - start));
      parts.push_back(name.substr(start));
      if (parts.size() < 5) continue;
      const double outputs = run.counters.at("outputs");
      // The accumulated time is in seconds over all iterations: 0.2 s for 400000 iterations of
      // 1000 outputs is 500 ns per call and 0.5 ns per output. This is wall time, whereas the
      // ns_per_output counter on the console is based on CPU time, so the two can differ a little.
      const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) / outputs;
      Key key{parts[0], parts[1], std::stoll(parts[3]), std::stoi(parts[4])};
      // Must come before the next statement, whose table_[key] creates the row; after it the key
      // would always be found and order_ would stay empty.
      if (table_.find(key) == table_.end()) order_.push_back(key);
      // Of repeated runs the fastest: other work on the machine only ever adds time.
      auto [it, added] = table_[key].try_emplace(parts[2], ns);
      if (!added && ns < it->second) it->second = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Runs once the benchmarks are done: derives the best peer of each row, prints the rows in the
  // order they were first reported, then checks the goals.
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (auto& [key, v] : table_) {
      double best = NAN;
      for (const char* peer : {"peer", "talib", "tulip"})
        if (v.count(peer) && !(v[peer] >= best)) best = v[peer];
      // Stored as one more variant, so that cell, ratio and worst can use it by name; without a
      // peer it stays absent and is treated as not measured.
      if (!std::isnan(best)) v["best"] = best;
    }
    std::printf(
        "\nns per output (the fastest of the repetitions), and ratios (plain/f: speed-up over the plain "
        "reference; best/f: the fastest of peer, talib and tulip over fast; fast/floor)\n");
    std::printf("%-15s %-8s %8s %5s %8s %8s %9s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "family", "series", "bars",
                "N", "fast", "sse2", "plain", "peer", "talib", "tulip", "floor", "traffic", "chain", "plain/f", "best/f",
                "fast/fl", "fast/tr");
    for (const Key& key : order_) {
      const auto& v = table_[key];
      std::printf("%-15s %-8s %8lld %5d %8s %8s %9s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", key.family.c_str(),
                  key.series.c_str(), static_cast<long long>(key.bars), key.n, cell(v, "fast").c_str(),
                  cell(v, "sse2").c_str(), cell(v, "plain").c_str(), cell(v, "peer").c_str(),
                  cell(v, "talib").c_str(), cell(v, "tulip").c_str(), cell(v, "floor").c_str(),
                  cell(v, "traffic").c_str(), cell(v, "chain").c_str(), ratio(v, "plain", "fast").c_str(),
                  ratio(v, "best", "fast").c_str(), ratio(v, "fast", "floor").c_str(),
                  ratio(v, "fast", "traffic").c_str());
    }
    goals();
  }

 private:
  struct Key {
    std::string family, series;
    long long bars;
    int n;
    // Compares the counts as numbers, not as text, and needs all four fields: a field left out
    // would merge different rows into one.
    bool operator<(const Key& o) const {
      return std::tie(family, series, bars, n) < std::tie(o.family, o.series, o.bars, o.n);
    }
  };
  using Row = std::map<std::string, double>;

  static std::string cell(const Row& v, const char* variant) {
    const auto it = v.find(variant);
    if (it == v.end()) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", it->second);
    return text;
  }
  static double value(const Row& v, const char* variant) {
    const auto it = v.find(variant);
    // NaN for a variant that didn't run carries through the division, so ratio and worst need a
    // single check on the result.
    return it == v.end() ? NAN : it->second;
  }
  static std::string ratio(const Row& v, const char* num, const char* den) {
    const double r = value(v, num) / value(v, den);
    if (std::isnan(r)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", r);
    return text;
  }

  // The worst case of `num / den` over the rows that `select` picks; NaN when none has both.
  template <class Select>
  double worst(Select select, const char* num, const char* den, bool smallest) const {
    double result = NAN;
    for (const auto& [key, v] : table_) {
      if (!select(key)) continue;
      // Each row gives its own ratio, and the worst of those is kept: for a cost, 1.05 and 1.30
      // give 1.30; for a speed-up, where smallest is set, 1.8 and 1.1 give 1.1.
      const double r = value(v, num) / value(v, den);
      if (std::isnan(r)) continue;
      if (std::isnan(result) || (smallest ? r < result : r > result)) result = r;
    }
    return result;
  }

  static void goal(const char* text, double measured, double target, bool at_least) {
    // A NaN measurement, as when a filter left the benchmarks out, is reported as not measured
    // instead of as a missed goal.
    const bool reached = !std::isnan(measured) && (at_least ? measured >= target : measured <= target);
    std::printf("  %-78s %8.2f  %s\n", text, measured,
                std::isnan(measured) ? "not measured"
                : reached            ? "reached"
                                     : "NOT reached");
  }

  // The worst fast time itself over the rows that `select` picks.
  template <class Select>
  double slowest(Select select) const {
    double result = NAN;
    // The negated comparison accepts the first row while result is NaN, then only slower ones.
    for (const auto& [key, v] : table_)
      if (select(key) && v.count("fast") && !(v.at("fast") <= result)) result = v.at("fast");
    return result;
  }

  void goals() const {
    std::printf("\nGoals (worst case over the sizes and series named, in this run):\n");
    // Builds a predicate on rows, with both bar limits inclusive. The inner lambda copies the
    // family list, since the parameter is gone by the time worst or slowest calls it.
    const auto rows = [](std::vector<std::string> families, long long from_bars, long long to_bars, int min_n = 0) {
      return [=](const Key& k) {
        bool named = false;
        for (const auto& f : families) named = named || k.family == f;
        return named && k.bars >= from_bars && k.bars <= to_bars && k.n >= min_n;
      };
    };
    // 2^40, far above the largest bar count, so it serves as no upper limit.
    const long long all = 1LL << 40;
    goal("exponential and weight_m_of_n smoothers, ns per output from 10^5 bars (at most 1)",
         slowest(rows({"exponential", "weight_m_of_n"}, 100000, all)), 1.0, false);
    goal("integer_weight smoother, fast/floor of its chain (at most 1.10)",
         worst(rows({"integer_weight"}, 10000, all), "fast", "floor", false), 1.10, false);
    goal("average of a series, fast/its additions (N/16 cycles with AVX2), N >= 20 (at most 1.2)",
         worst(rows({"average"}, 10000, all, 20), "fast", "floor", false), 1.2, false);
    // Written out because rows can set a smallest N but not a largest one.
    const auto closes_at_10_6 = [](const Key& k) {
      return k.family == "average_close" && k.bars == 1000000 && k.n <= 20;
    };
    goal("average of closes, fast/reading the bars once at 10^6, N <= 20 (at most 1.2)",
         worst(closes_at_10_6, "fast", "floor", false), 1.2, false);
    goal("weighted bar-price line TT, fast/reading the bars once at 10^6 (at most 1.2)",
         worst(rows({"weighted_price"}, 1000000, all), "fast", "floor", false), 1.2, false);
    goal("average of closes, fast/its memory traffic (the bars read, the line written) at 10^6, N <= 20",
         worst(closes_at_10_6, "fast", "traffic", false), 1.2, false);
    goal("weighted bar-price line TT, fast/its memory traffic (the bars and x read, the line written) at 10^6",
         worst(rows({"weighted_price"}, 1000000, all), "fast", "traffic", false), 1.2, false);
    goal("weighted bar-price line TT, the peers' 20-term WMA/fast (above 1)",
         worst(rows({"weighted_price"}, 10000, all), "best", "fast", true), 1, true);
    goal("bar-field copy, fast/reading the bars once at 10^6 (at most 1.2)",
         worst(rows({"bar_field"}, 1000000, all), "fast", "floor", false), 1.2, false);
    goal("highest/lowest, ns per output at N >= 20 from 10^4 bars (at most 0.4)",
         slowest(rows({"highest", "lowest"}, 10000, all, 20)), 0.4, false);
    // Beyond N = 20 the peers' running sums do two operations per output, the definition N.
    const auto small_n = [](std::vector<std::string> families, long long from_bars, long long to_bars) {
      return [=](const Key& k) {
        bool named = false;
        for (const auto& f : families) named = named || k.family == f;
        const bool average = k.family == "average" || k.family == "average_close";
        return named && k.bars >= from_bars && k.bars <= to_bars && (!average || k.n <= 20);
      };
    };
    // Compares with TA-Lib alone, not with the fastest peer. A speed-up is worst where it is
    // smallest, hence the two true arguments: worst looks for the minimum and goal wants at least
    // the target.
    goal("small calls (100 and 1000 bars), TA-Lib's same function/fast (at least 1)",
         worst(small_n({"average", "average_close", "highest", "lowest", "exponential"}, 0, 1000), "talib", "fast", true),
         1, true);
    goal("100-bar calls of the exponential smoother, the fastest peer/fast (at least 1)",
         worst(rows({"exponential"}, 100, 100), "best", "fast", true), 1, true);
    goal("100-bar calls of the exponential smoother, fast/a single chain of rounded outputs",
         worst(rows({"exponential"}, 100, 100), "fast", "chain", false), 1, false);
    goal("100-bar calls of TT, the peers' 20-term WMA/fast (at least 1)",
         worst(rows({"weighted_price"}, 100, 100), "best", "fast", true), 1, true);
    goal("every line but averages beyond N = 20, the fastest peer/fast from 10^4 bars (above 1)",
         worst(small_n({"average", "average_close", "highest", "lowest", "exponential"}, 10000, all), "best", "fast",
               true),
         1, true);
  }

  std::map<Key, Row> table_;
  // Keys in the order of their first run, because iterating table_ would sort the families by
  // name.
  std::vector<Key> order_;
};

}  // namespace

int main(int argc, char** argv) {
  // Registration builds the inputs and the smoothers' terms for all sizes, even when a filter then
  // selects few benchmarks. It must precede RunSpecifiedBenchmarks, which runs only what is
  // registered by then.
  register_averages();
  register_extremes();
  register_weighted_price();
  register_smoothers();
  register_copies();
#if defined(BARLINES_BENCH_PEERS)
  bench::peers::initialize();
#endif
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows, so whatever is left is a mistyped option; stopping here
  // avoids a long run with the wrong settings.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The exit status doesn't depend on the goals: a run that misses some still returns 0, so a
  // script has to read the printed list.
  return 0;
}
