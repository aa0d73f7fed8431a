// The cost of the floating-point environment guard that every export runs in (host/float_environment.h):
// a small line called directly, and the same line called through the guard, from a caller in the default
// environment (MXCSR is only read) and from one with another environment (MXCSR is written each way);
// then one read of MXCSR alone and a whole export on one bar, for scale. After the runs, the guard's
// cost in ns per call.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cstdio>
#include <map>
#include <string>

#include "exports.h"
#include "float_environment.h"

namespace {

tagBARDATA bar = {20240102, 1.5f, 2.5f, 0.5f, 2.0f, 1000.0f, 2000.0f, 0};
float output = 0;

tagCALCINFO one_bar() {
  tagCALCINFO info{};
  info.barCount = 1;
  info.bars = &bar;
  info.param1Start = -1;
  info.result = &output;
  return info;
}

// The smallest line: the close of the one bar, computed in double. Out of line, like every line behind
// an export.
[[gnu::noinline]] int close_line(tagCALCINFO* info) {
  info->result[0] = static_cast<float>(static_cast<double>(info->bars[0].close) * 1.0);
  return 0;
}

// Runs the benchmark with MXCSR set to `mxcsr` around it (the caller's environment).
template <class Call>
void in_caller_environment(benchmark::State& state, uint32_t mxcsr, Call call) {
  tagCALCINFO info = one_bar();
  const uint32_t saved = _mm_getcsr();
  _mm_setcsr(mxcsr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(&info));
    benchmark::ClobberMemory();
  }
  _mm_setcsr(saved);
}

constexpr uint32_t kDefault = 0x1f80;
constexpr uint32_t kHostile = 0x1f80 | 0x4000 | 0x8040;  // round up, flush-to-zero, denormals-are-zero

int direct(tagCALCINFO* info) { return close_line(info); }
int guarded(tagCALCINFO* info) { return barlines::in_default_environment(close_line, info); }

void BM_Direct(benchmark::State& state) { in_caller_environment(state, kDefault, direct); }
// What the guard cannot do without: reading MXCSR once.
void BM_ReadMxcsrAlone(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(barlines::read_mxcsr());
}
void BM_GuardedDefaultCaller(benchmark::State& state) { in_caller_environment(state, kDefault, guarded); }
void BM_GuardedOtherCaller(benchmark::State& state) { in_caller_environment(state, kHostile, guarded); }
void BM_ExportA1OneBar(benchmark::State& state) { in_caller_environment(state, kDefault, A1); }
void BM_ExportMYMACLOSEOneBar(benchmark::State& state) {
  float period = 1;
  in_caller_environment(state, kDefault, [&](tagCALCINFO* info) {
    info->param1 = &period;
    return MYMACLOSE(info);
  });
}

BENCHMARK(BM_Direct);
BENCHMARK(BM_ReadMxcsrAlone);
BENCHMARK(BM_GuardedDefaultCaller);
BENCHMARK(BM_GuardedOtherCaller);
BENCHMARK(BM_ExportA1OneBar);
BENCHMARK(BM_ExportMYMACLOSEOneBar);

// Keeps the fastest repetition of each benchmark, for the summary.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
      const double ns = run.GetAdjustedRealTime();
      auto [it, added] = fastest.try_emplace(name, ns);
      if (!added && ns < it->second) it->second = ns;
    }
  }
  std::map<std::string, double> fastest;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  const auto& f = summary.fastest;
  if (f.count("BM_Direct") && f.count("BM_GuardedDefaultCaller") && f.count("BM_GuardedOtherCaller")) {
    const double direct = f.at("BM_Direct");
    std::printf("\nguard cost per call (fastest repetition): %.2f ns from a caller in the default environment "
                "(%.2fx the direct call), %.2f ns from one in another (%.2fx)\n",
                f.at("BM_GuardedDefaultCaller") - direct, f.at("BM_GuardedDefaultCaller") / direct,
                f.at("BM_GuardedOtherCaller") - direct, f.at("BM_GuardedOtherCaller") / direct);
  }
  benchmark::Shutdown();
  return 0;
}
