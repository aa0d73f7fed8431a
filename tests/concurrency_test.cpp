// Every export called from many threads at once, each call on a record of its own, gives what the same
// calls give one at a time: the library keeps no state that one call could leave for another. Under
// ThreadSanitizer this test also shows that no call writes anything that another call reads.
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "export_list.h"
#include "random_records.h"
#include "record.h"

namespace {

struct Call {
  const support::Export* e;
  support::Record record;
  support::Outcome expected;  // the call made alone
};

bool same(const support::Outcome& a, const support::Outcome& b) {
  return a.returned == b.returned && a.result.size() == b.result.size() &&
         (a.result.empty() || std::memcmp(a.result.data(), b.result.data(), a.result.size() * sizeof(float)) == 0);
}

// A record of `e`'s layout over a line long enough for a dispatching kernel to take its widest path,
// where it asks the processor what it supports.
support::Record long_record(const support::Export& e, support::RandomRecords& random) {
  const std::vector<float> x = random.series(33000);
  switch (e.arguments) {
    case support::Arguments::none: return support::bars_record(support::bars_with_close(x));
    case support::Arguments::number: return support::close_record(x, 3);
    case support::Arguments::series_number: return support::series_record(x, 5, {3});
    case support::Arguments::series_number_number: return support::series_record(x, 5, {3, 2});
  }
  return {};
}

TEST(Concurrency, EveryExportFromManyThreadsMatchesOneAtATime) {
  support::RandomRecords random(0xc0ffee);
  std::vector<Call> calls;
  const auto add = [&](const support::Export& e, support::Record record) {
    support::Outcome expected = support::run(e.library, record);
    calls.push_back({&e, std::move(record), std::move(expected)});
  };
  for (const support::Export& e : support::exports()) {
    for (int k = 0; k < 16; ++k) add(e, random.record(e));
    add(e, long_record(e, random));
  }

  // In each step all threads start together, four calls at a time, each on four threads (every thread
  // on its own copy of the record): calls that could disturb each other run side by side, however the
  // threads get scheduled.
  constexpr int threads = 16, groups = 4, rounds = 2;
  const size_t steps = rounds * calls.size();
  std::barrier step(threads);
  std::vector<std::vector<std::string>> mismatches(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (size_t k = 0; k < steps; ++k) {
        step.arrive_and_wait();
        const Call& call = calls[(k + t % groups * calls.size() / groups) % calls.size()];
        if (!same(support::run(call.e->library, call.record), call.expected))
          mismatches[t].push_back(std::string(call.e->name) + ", barCount " + std::to_string(call.record.barCount) +
                                  ", param1Start " + std::to_string(call.record.param1Start));
      }
    });
  for (std::thread& t : pool) t.join();
  for (int t = 0; t < threads; ++t)
    for (const std::string& m : mismatches[t]) ADD_FAILURE() << "thread " << t << ": " << m;
}

}  // namespace
