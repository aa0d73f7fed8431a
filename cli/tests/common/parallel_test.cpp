// The parallel-for: every item once, handed out in order, on reused threads; the first failure thrown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/parallel.h"

namespace {

using namespace barlines::cli;

TEST(Parallel, EveryItemOnceInOrderOfHandingOut) {
  for (const unsigned threads : {1u, 4u, 64u})
    for (const size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
      std::vector<std::atomic<int>> runs(count);
      std::mutex mutex;
      std::vector<std::vector<size_t>> by_worker(threads);
      parallel_for(count, threads, [&](size_t item, unsigned worker) {
        ASSERT_LT(worker, threads);
        ++runs[item];
        std::lock_guard lock(mutex);
        by_worker[worker].push_back(item);
      });
      for (size_t k = 0; k < count; ++k) EXPECT_EQ(runs[k], 1) << k;
      for (const auto& items : by_worker) EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    }
}

TEST(Parallel, WorkersKeepTheirThreadsFromCallToCall) {
  Workers workers(4);
  std::set<std::thread::id> seen;  // over three calls: no more threads than the pool's
  std::mutex mutex;
  for (int call = 0; call < 3; ++call)
    workers.for_each(400, [&](size_t, unsigned) {
      std::this_thread::yield();
      std::lock_guard lock(mutex);
      seen.insert(std::this_thread::get_id());
    });
  EXPECT_LE(seen.size(), workers.size());
  EXPECT_EQ(workers.size(), 4u);
}

TEST(Parallel, AFailureStopsTheHandingOutAndIsThrownOnce) {
  Workers workers(8);
  std::atomic<int> thrown{0};
  // So many items that only the stop ends the call.
  EXPECT_THROW(workers.for_each(size_t{1} << 50, [&](size_t item, unsigned) {
    if (item == 10) {
      ++thrown;
      throw std::runtime_error("item 10");
    }
  }), std::runtime_error);
  EXPECT_EQ(thrown.load(), 1);
  // The pool serves the next call as before.
  std::atomic<size_t> done{0};
  workers.for_each(50, [&](size_t, unsigned) { ++done; });
  EXPECT_EQ(done.load(), 50u);
}

}  // namespace
