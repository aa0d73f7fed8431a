// Every export called from many threads at once, each thread on records of its own over shared
// read-only inputs, gives what the same calls give one at a time: the library keeps no state that one
// call could leave for another. Under ThreadSanitizer this test also shows that no call writes anything
// that another call reads.
#include <gtest/gtest.h>

#include <cstring>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "exports.h"

namespace {

enum class Arguments { none, number, series_number, series_number_number };

struct Export {
  const char* name;
  int (*function)(tagCALCINFO*);
  Arguments arguments;
};

#define BARLINES_EXPORT_ROW(ordinal, name, linkage, windows_name, kind, arguments, ...) \
  {#name, name, Arguments::arguments},
const Export exports[] = {BARLINES_EXPORT_TABLE(BARLINES_EXPORT_ROW)};
#undef BARLINES_EXPORT_ROW

constexpr int bar_count = 600;

// One call: which export, with which arguments over the shared inputs.
struct Call {
  const Export* target;
  int32_t param1_start;
  float period;
  float factor;  // argument 3, for the three-argument layout
};

struct Inputs {
  std::vector<tagBARDATA> bars;
  std::vector<float> series;
  std::vector<float> seed;  // what `result` holds before each call: the smoothers read it
};

Inputs make_inputs() {
  Inputs in{std::vector<tagBARDATA>(bar_count), std::vector<float>(bar_count), std::vector<float>(bar_count)};
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  auto price = [&] { return 100.0f + float(next() >> 8) / float(1 << 20); };
  for (int i = 0; i < bar_count; ++i) {
    tagBARDATA& bar = in.bars[i];
    bar.stamp = int32_t(next());
    bar.priceA = price();
    bar.priceB = price();
    bar.priceC = price();
    bar.close = price();
    bar.extraA = price() * 1000.0f;
    bar.extraB = price() * 100000.0f;
    in.series[i] = price() - 100.0f;
    in.seed[i] = -float(i);
  }
  return in;
}

std::vector<Call> make_calls() {
  std::vector<Call> calls;
  for (const Export& e : exports) {
    if (e.arguments == Arguments::none) {
      calls.push_back({&e, -1, 0, 0});
      continue;
    }
    for (float period : {0.0f, 1.0f, 2.0f, 7.5f, 20.0f, 64.0f, 700.0f})
      for (int32_t start : {0, 3, 45}) {
        const int32_t param1_start = e.arguments == Arguments::number ? -1 - start : start;
        for (float factor : {1.0f, -3.0f, 5.0f}) {
          calls.push_back({&e, param1_start, period, factor});
          if (e.arguments != Arguments::series_number_number) break;
        }
      }
  }
  return calls;
}

struct Outcome {
  int returned;
  std::vector<float> result;
};

// Runs one call on a record of its own, with its numeric arguments and its result buffer its own too:
// the threads share only what no call writes.
Outcome run(const Inputs& in, const Call& call) {
  Outcome out{0, in.seed};
  float period = call.period, factor = call.factor;
  tagCALCINFO info{};
  info.barCount = bar_count;
  info.bars = const_cast<tagBARDATA*>(in.bars.data());
  info.param1Start = call.param1_start;
  info.result = out.result.data();
  float* series = const_cast<float*>(in.series.data());
  switch (call.target->arguments) {
    case Arguments::none: break;
    case Arguments::number: info.param1 = &period; break;
    case Arguments::series_number_number: info.param3 = &factor; [[fallthrough]];
    case Arguments::series_number: info.param1 = series; info.param2 = &period; break;
  }
  out.returned = call.target->function(&info);
  return out;
}

bool same(const Outcome& a, const Outcome& b) {
  return a.returned == b.returned &&
         std::memcmp(a.result.data(), b.result.data(), a.result.size() * sizeof(float)) == 0;
}

TEST(Concurrency, EveryExportFromManyThreadsMatchesOneAtATime) {
  const Inputs in = make_inputs();
  const std::vector<Call> calls = make_calls();
  std::vector<Outcome> expected;
  for (const Call& call : calls) expected.push_back(run(in, call));

  // In each step all threads start together, four calls at a time, each on four threads: calls that
  // could disturb each other run side by side, however the threads get scheduled.
  constexpr int threads = 16, groups = 4, rounds = 3;
  const size_t steps = rounds * calls.size();
  std::barrier step(threads);
  std::vector<std::vector<std::string>> mismatches(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (size_t k = 0; k < steps; ++k) {
        step.arrive_and_wait();
        const size_t c = (k + t % groups * calls.size() / groups) % calls.size();
        if (!same(run(in, calls[c]), expected[c]))
          mismatches[t].push_back(std::string(calls[c].target->name) + " start " +
                                  std::to_string(calls[c].param1_start) + " period " +
                                  std::to_string(calls[c].period) + " factor " + std::to_string(calls[c].factor));
      }
    });
  for (std::thread& t : pool) t.join();
  for (int t = 0; t < threads; ++t)
    for (const std::string& m : mismatches[t]) ADD_FAILURE() << "thread " << t << ": " << m;
}

}  // namespace
