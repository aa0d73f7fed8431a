// The pool: threads wait for a call, take items one at a time under a lock, and report when done.
#include "common/parallel.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace barlines::cli {

Workers::Workers(unsigned threads) {
  for (unsigned k = 1; k < threads; ++k) {
    try {
      threads_.emplace_back([this, k] { serve(k); });
    } catch (const std::system_error&) {
      break;  // no more threads (a memory or process limit): the work runs on those there are
    }
  }
}

Workers::~Workers() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  started_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Workers::take_items(unsigned worker) {
  for (;;) {
    size_t item;
    {
      std::lock_guard lock(mutex_);
      if (failure_ || next_ >= count_) return;
      item = next_++;
    }
    try {
      (*work_)(item, worker);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }
}

void Workers::serve(unsigned worker) {
  size_t served = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      started_.wait(lock, [&] { return closing_ || round_ != served; });
      if (closing_) return;
      served = round_;
    }
    take_items(worker);
    std::lock_guard lock(mutex_);
    if (--busy_ == 0) finished_.notify_all();
  }
}

void Workers::for_each(size_t count, const ItemWork& work) {
  {
    std::lock_guard lock(mutex_);
    work_ = &work;
    count_ = count;
    next_ = 0;
    failure_ = nullptr;
    busy_ = static_cast<unsigned>(threads_.size());
    ++round_;
  }
  started_.notify_all();
  take_items(0);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return busy_ == 0; });
  work_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void parallel_for(size_t count, unsigned threads, const ItemWork& work) {
  Workers workers(static_cast<unsigned>(std::clamp<size_t>(count, 1, std::max(threads, 1u))));
  workers.for_each(count, work);
}

}  // namespace barlines::cli
