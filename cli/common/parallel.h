// One parallel-for for the command's pools: the reader's parts, the writers' blocks, the bar files of a
// run. Items are handed out in increasing order, each to one thread, the calling thread among them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace barlines::cli {

// `work(item, worker)` for item 0 ... count - 1; `worker` (below the number of threads) tells which
// thread runs it, for state that a thread reuses from item to item. Returns once every item handed out
// is done. An item that throws stops the handing out, and the first exception is thrown again here.
using ItemWork = std::function<void(size_t item, unsigned worker)>;

// Threads started once and kept for several for_each calls (a file read window by window), so that no
// call starts threads of its own.
class Workers {
 public:
  // Up to `threads` threads, this one included; where the system cannot start one, fewer.
  explicit Workers(unsigned threads);
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers();

  unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }
  void for_each(size_t count, const ItemWork& work);

 private:
  void serve(unsigned worker);
  void take_items(unsigned worker);

  std::mutex mutex_;
  std::condition_variable started_, finished_;
  std::vector<std::thread> threads_;
  const ItemWork* work_ = nullptr;
  size_t count_ = 0, next_ = 0;
  size_t round_ = 0;     // for_each calls begun, so that a thread joins each once
  unsigned busy_ = 0;    // threads still in the current call
  bool closing_ = false;
  std::exception_ptr failure_;
};

// One for_each on threads started for it: min(threads, count) of them.
void parallel_for(size_t count, unsigned threads, const ItemWork& work);

}  // namespace barlines::cli
