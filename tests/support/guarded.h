// Arrays placed against an inaccessible page, so that a read or write just outside them faults.
#pragma once

#include <cstddef>

namespace support {

enum class Guard { after, before };  // where the inaccessible page lies, right against the array

class GuardedBytes {
 public:
  // `size` bytes (0 allowed: the pointer then lies right at the inaccessible page). Every byte outside
  // the array on the guarded side faults; the other side lies at least a page away from the array.
  GuardedBytes(size_t size, Guard guard);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  void* data() const { return data_; }

 private:
  void* mapping_;
  size_t mapping_size_;
  void* data_;
};

}  // namespace support
