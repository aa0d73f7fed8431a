// Loading and unloading the library, from several threads at once and many times over, resolving every
// export by its symbol: each call gives what the linked library gives, and nothing carries over.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compare.h"
#include "export_list.h"
#include "linux_symbols.h"
#include "random_records.h"

namespace {

TEST(Loading, ManyThreadsManyTimes) {
  // A copy under a name of its own, so that the last dlclose really unloads it (the test itself links
  // the library under its own name).
  const std::filesystem::path copy = std::filesystem::path(::testing::TempDir()) / "barlines-loading-copy.so";
  std::filesystem::copy_file(BARLINES_LIBRARY, copy, std::filesystem::copy_options::overwrite_existing);

  const auto exports = support::exports();
  ASSERT_EQ(exports.size(), std::size(kLinuxSymbols));
  support::RandomRecords random(7);
  std::vector<support::Record> records;
  std::vector<support::Outcome> expected;
  for (const support::Export& e : exports) {
    records.push_back(random.record(e));
    expected.push_back(support::run(e.library, records.back()));
  }

  std::mutex mutex;
  std::vector<std::string> failures;
  auto fail = [&](std::string what) {
    std::lock_guard lock(mutex);
    failures.push_back(std::move(what));
  };
  auto load_and_call = [&] {
    for (int round = 0; round < 20; ++round) {
      void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) return fail(std::string("dlopen: ") + dlerror());
      for (size_t i = 0; i < exports.size(); ++i) {
        auto f = reinterpret_cast<reference::Function>(dlsym(handle, kLinuxSymbols[i]));
        if (!f) {
          fail(std::string("no symbol ") + kLinuxSymbols[i]);
          continue;
        }
        support::Record r = records[i];
        tagCALCINFO info = r.info();
        if (f(&info) != expected[i].returned ||
            !support::same_line(records[i].result, expected[i].result, r.result, true))
          fail(std::string(exports[i].name) + " differs when loaded anew");
      }
      if (dlclose(handle) != 0) return fail(std::string("dlclose: ") + dlerror());
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) threads.emplace_back(load_and_call);
  for (std::thread& t : threads) t.join();
  std::filesystem::remove(copy);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
