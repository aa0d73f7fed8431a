// Arrays against an inaccessible page, so that a read or write just outside them faults.
#include "guarded.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

namespace support {

// Layout: inaccessible page, the array's pages, inaccessible page. The array lies against the end of its
// pages (Guard::after) or against their start (Guard::before).
GuardedBytes::GuardedBytes(size_t size, Guard guard) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = (size + page - 1) / page;
  mapping_size_ = (pages + 2) * page;
  mapping_ = mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::runtime_error("mmap failed");
  auto* base = static_cast<unsigned char*>(mapping_);
  if (mprotect(base, page, PROT_NONE) != 0 || mprotect(base + (pages + 1) * page, page, PROT_NONE) != 0)
    throw std::runtime_error("mprotect failed");
  data_ = guard == Guard::after ? base + (pages + 1) * page - size : base + page;
}

GuardedBytes::~GuardedBytes() { munmap(mapping_, mapping_size_); }

}  // namespace support
