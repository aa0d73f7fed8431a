// No export reads or writes outside the record's arrays: every array lies right against an inaccessible
// page, after it and then before it, and each export runs on edge and random records in a child process.
// A fault fails the test, naming the record.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "export_list.h"
#include "guarded.h"
#include "random_records.h"

namespace {

using support::Export;
using support::Guard;
using support::Record;

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

// The record's arrays copied into guarded memory, each of exactly the length the host would give it:
// `barCount` bars and result elements, a series of `barCount` floats, one float for a number. The record
// itself ends against an inaccessible page: nothing after its last field is read.
class Placed {
 public:
  Placed(const Record& r, Guard guard) {
    const size_t n = static_cast<size_t>(std::max(r.barCount, 0));
    tagCALCINFO info = Record(r).info();
    info_ = static_cast<tagCALCINFO*>(put(&info, sizeof info, Guard::after));
    info_->bars = r.bars.empty() ? nullptr : static_cast<tagBARDATA*>(put(r.bars.data(), n * sizeof(tagBARDATA), guard));
    float** params[] = {&info_->param1, &info_->param2, &info_->param3, &info_->param4};
    for (int k = 0; k < 4; ++k) {
      if (r.params[k].empty()) continue;
      const size_t length = k == 0 && r.param1Start >= 0 ? n : 1;
      *params[k] = static_cast<float*>(put(r.params[k].data(), length * sizeof(float), guard));
    }
    info_->result = static_cast<float*>(put(r.result.data(), n * sizeof(float), guard));
  }

  tagCALCINFO* info() { return info_; }

 private:
  void* put(const void* source, size_t bytes, Guard guard) {
    arrays_.push_back(std::make_unique<support::GuardedBytes>(bytes, guard));
    if (bytes > 0) std::memcpy(arrays_.back()->data(), source, bytes);
    return arrays_.back()->data();
  }

  std::vector<std::unique_ptr<support::GuardedBytes>> arrays_;
  tagCALCINFO* info_;
};

std::string describe(const Record& r) {
  std::string s = "barCount " + std::to_string(r.barCount) + ", param1Start " + std::to_string(r.param1Start);
  for (int k = 0; k < 4; ++k)
    s += ", argument " + std::to_string(k + 1) + (r.params[k].empty() ? " absent" : " " + std::to_string(r.params[k][0]));
  return s;
}

// `count` bars, argument 1 (a series valid from `a`, or a number for MYMACLOSE) and the number `p` in the
// layout of `e`.
Record edge_record(const Export& e, int32_t count, int32_t a, float p) {
  const int32_t c = std::max(count, 0);
  Record r;
  r.barCount = count;
  r.bars.resize(c);
  for (int i = 0; i < c; ++i) r.bars[i] = {i, 1.0f + i, 2.0f + i, 3.0f + i, 4.0f + i, 0, 0, 0};
  r.result.assign(c, 7.0f);
  if (e.arguments == support::Arguments::number) {
    r.number(1, p);
  } else {
    r.series(std::vector<float>(std::max(c, 1), 5.0f), std::max(a, 0));
    r.number(2, p);
    if (e.arguments == support::Arguments::series_number_number) r.number(3, 1);
  }
  return r;
}

// Records at the edges of every loop, then random ones.
std::vector<Record> records(const Export& e) {
  std::vector<Record> list;
  const float periods[] = {1, 2, 3, 19, 20, 21, 0.5f, 2147483520.0f, -(0x1p31f + 256), 0x1p32f + 512};
  for (int32_t count : {0, -1, 1, 2, 25}) {
    const int32_t c = std::max(count, 0);
    for (int32_t a : {0, 1, c - 1, c, kMaxInt - 3, kMaxInt}) {
      for (float n : periods) {
        for (float p : {n, static_cast<float>(c), static_cast<float>(c + 1)}) {
          list.push_back(edge_record(e, count, a, p));
          if (p == n && n != periods[0]) break;  // the counts-as-period only once
        }
      }
    }
  }
  // Lines long enough for a dispatching kernel to take its widest path, of seventeen lengths in a row, so
  // that the tail of a vector loop meets the guard page at every length it can have (up to 16 floats).
  for (int32_t count = 33000; count <= 33016; ++count)
    for (const auto& [a, n] : {std::pair{0, 1.0f}, {5, 3.0f}, {1, 20.0f}}) list.push_back(edge_record(e, count, a, n));
  support::RandomRecords random(0xb0b0u + static_cast<uint64_t>(e.ordinal));
  for (int i = 0; i < 300; ++i) list.push_back(random.record(e));
  return list;
}

struct Pass {
  const char* who;
  reference::Function function;
  Guard guard;
};

class Bounds : public ::testing::TestWithParam<Export> {};

TEST_P(Bounds, NothingOutsideTheArrays) {
  const Export& e = GetParam();
  const std::vector<Record> list = records(e);
  // The child notes which record it is on, so that the parent can name the one that faulted.
  auto* current = static_cast<volatile int*>(mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(current, MAP_FAILED);
  for (const Pass& run : {Pass{"library", e.library, Guard::after}, Pass{"library", e.library, Guard::before},
                         Pass{"reference", e.reference, Guard::after}, Pass{"reference", e.reference, Guard::before}}) {
    const char* side = run.guard == Guard::after ? "after" : "before";
    *current = -1;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (size_t i = 0; i < list.size(); ++i) {
        *current = static_cast<int>(i);
        Placed placed(list[i], run.guard);
        run.function(placed.info());
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
      ADD_FAILURE() << run.who << " " << e.name << " with the inaccessible page " << side << " each array: signal "
                    << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ") on record " << *current << ": "
                    << (*current >= 0 ? describe(list[*current]) : "before the first call");
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << run.who << " " << side;
    }
  }
  munmap(const_cast<int*>(current), sizeof(int));
}

INSTANTIATE_TEST_SUITE_P(Exports, Bounds, ::testing::ValuesIn(support::exports().begin(), support::exports().end()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
