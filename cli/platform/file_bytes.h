// The bytes of an input held for reading without copies: a regular file is mapped into memory (read in
// one sized read where it cannot be); standard input that is no regular file, and text inflated from an
// archive, are written to an unnamed temporary file that is then mapped in turn. So an input is never
// held in a growing copy, and its pages are the file system's to drop, not the process's memory.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace barlines::cli {

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string buffer);
  Bytes(Bytes&& other) noexcept;
  Bytes& operator=(Bytes&& other) noexcept;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes();

  std::string_view view() const { return mapped_ ? std::string_view(mapped_, size_) : std::string_view(buffer_); }

  // A mapping of `size` bytes at `address`, unmapped with the object; of the file `path` ("-": standard
  // input), `device` and `inode`, which check_intact watches, or of a file private to the run (no path).
  static Bytes mapping(const char* address, size_t size, std::string path = {}, uint64_t device = 0, uint64_t inode = 0);

  // An Error "cannot read NAME: the file shrank while it was read" when the mapped file did (another
  // program truncating it in place): the pages it lost read as zeros, where a plain mapping would kill
  // the process with SIGBUS, and what the reader made of them is not to be trusted.
  void check_intact(const std::string& name) const;

  // Gives the pages of a mapping before `position` (a point in the view) back to the file system: a
  // reader done with them keeps the process's memory to what it builds. Read again, they come back from
  // the file. Nothing for bytes that are no mapping.
  void release_before(const char* position) const;

 private:
  void release();
  const char* mapped_ = nullptr;
  size_t size_ = 0;
  mutable size_t released_ = 0;
  int guard_ = -1;           // the mapping's place among those whose lost pages become zeros
  std::string path_;         // the mapped file's, to see it shrink ("-": standard input); empty: private
  uint64_t device_ = 0, inode_ = 0;
  std::string buffer_;
};

// What `read()` returns, or, should the file of `bytes` have shrunk meanwhile, the Error saying so in
// place of whatever the lost bytes made `read` return or throw.
template <typename Read>
auto read_intact(const Bytes& bytes, const std::string& name, Read&& read) -> decltype(read()) {
  try {
    auto result = read();
    bytes.check_intact(name);
    return result;
  } catch (const std::exception&) {
    bytes.check_intact(name);
    throw;
  }
}

// A size for people: "350 kB", "12 MB", "2.5 GB".
std::string size_text(uint64_t bytes);

// Looks at bytes as they come in, before they are stored; throws to stop there.
using Inspect = std::function<void(std::string_view)>;

// The bytes of the file at `path`, or of standard input for "-". An Error "cannot read PATH: why".
// `inspect` sees the bytes of a stream (a pipe, a terminal, a device) as they are read.
Bytes read_bytes(const std::string& path, const Inspect& inspect = {});

// Bytes appended piece by piece, then held as one input; `inspect` sees each piece first. They are held
// in an unnamed temporary file in TMPDIR (/tmp by default), to at most half the free space its file
// system had when the sink was made, so that an archive that inflates without end (a gzip bomb) fills
// no disk; where no temporary file can be made, in memory, to at most half the machine's.
class BytesSink {
 public:
  explicit BytesSink(Inspect inspect = {});
  BytesSink(const BytesSink&) = delete;
  BytesSink& operator=(const BytesSink&) = delete;
  ~BytesSink();
  // False when the bytes cannot be stored (the disk full, the bound reached), with the reason.
  bool append(std::string_view data, std::string& why);
  Bytes finish();

 private:
  bool over_bound(size_t more, std::string& why);  // counts `more` in; true, with the reason, beyond the bound
  Inspect inspect_;
  int file_ = -1;  // the unnamed temporary file; -1 where there is none, and the bytes go to `buffer_`
  std::string buffer_;
  uint64_t held_ = 0, bound_ = 0;
  std::string beyond_;  // what holding more than `bound_` would take, for the message
};

}  // namespace barlines::cli
