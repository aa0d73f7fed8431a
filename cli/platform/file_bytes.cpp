// Inputs' bytes held for reading, what both sides share: file_bytes_posix.cpp maps files and spools
// streams to an unnamed temporary file, file_bytes_windows.cpp reads them whole.
#include "platform/file_bytes.h"

#include <cstdio>
#include <utility>

#include "common/error.h"
#include "platform/shared.h"

namespace barlines::cli {

Bytes::Bytes(std::string buffer) : buffer_(std::move(buffer)) {}

// The member initialisers first make this an empty object, so the release() inside the assignment
// has no earlier mapping to give up.
Bytes::Bytes(Bytes&& other) noexcept { *this = std::move(other); }

Bytes& Bytes::operator=(Bytes&& other) noexcept {
  if (this != &other) {
    release();
    // The source is left with no mapping and guard -1, so its destructor cannot release what this
    // object now owns.
    mapped_ = std::exchange(other.mapped_, nullptr);
    size_ = std::exchange(other.size_, 0);
    released_ = std::exchange(other.released_, 0);
    guard_ = std::exchange(other.guard_, -1);
    path_ = std::move(other.path_);
    device_ = other.device_;
    inode_ = other.inode_;
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

Bytes::~Bytes() { release(); }

// Decimal units: 350000 gives "350 kB", 2500000000 gives "2.5 GB".
std::string size_text(uint64_t bytes) {
  const double size = static_cast<double>(bytes);
  char text[32];
  if (size < 1e6)
    std::snprintf(text, sizeof text, "%.0f kB", size / 1e3);
  else if (size < 1e9)
    std::snprintf(text, sizeof text, "%.0f MB", size / 1e6);
  else
    std::snprintf(text, sizeof text, "%.1f GB", size / 1e9);
  return text;
}

void cannot_read(const std::string& path, const std::string& why) {
  throw Error("cannot read " + path + ": " + why);
}

// For 16000000000 bytes the bound is 8000000000, while the text names the whole, "16.0 GB". `why`
// follows directly, so it must bring its own leading space or punctuation.
void bound_by_memory(uint64_t memory, const std::string& why, uint64_t& bound, std::string& beyond) {
  bound = memory / 2;
  beyond = "more than half the memory (" + size_text(memory) + ")" + why;
}

bool BytesSink::over_bound(size_t more, std::string& why) {
  // Counted before the check, and still counted after a refusal. Reaching the bound exactly is
  // allowed: with 90 held of 100, 10 more pass and 11 do not.
  held_ += more;
  if (held_ <= bound_) return false;
  why = "holding it would take " + beyond_ + ": point TMPDIR at a file system with more room";
  return true;
}

}  // namespace barlines::cli
