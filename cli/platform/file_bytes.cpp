// Inputs' bytes held for reading: a mapped file, one sized read, or an unnamed temporary file.
#include "platform/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "common/error.h"
#include "platform/platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace barlines::cli {

Bytes::Bytes(std::string buffer) : buffer_(std::move(buffer)) {}

Bytes::Bytes(Bytes&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      released_(std::exchange(other.released_, 0)),
      buffer_(std::move(other.buffer_)) {}

Bytes& Bytes::operator=(Bytes&& other) noexcept {
  if (this != &other) {
    release();
    mapped_ = std::exchange(other.mapped_, nullptr);
    size_ = std::exchange(other.size_, 0);
    released_ = std::exchange(other.released_, 0);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

Bytes::~Bytes() { release(); }

Bytes Bytes::mapping(const char* address, size_t size) {
  Bytes bytes;
  bytes.mapped_ = address;
  bytes.size_ = size;
  return bytes;
}

namespace {

[[noreturn]] void cannot_read(const std::string& path, const std::string& why) {
  throw Error("cannot read " + path + ": " + why);
}

}  // namespace

#if defined(_WIN32)

void Bytes::release() {}

void Bytes::release_before(const char*) const {}

Bytes read_bytes(const std::string& path, const Inspect& inspect) {
  if (path == "-") {
    _setmode(_fileno(stdin), _O_BINARY);
    BytesSink sink(inspect);
    char chunk[1 << 16];
    std::string why;
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) sink.append({chunk, got}, why);
    if (std::ferror(stdin)) cannot_read(path, std::strerror(errno));
    return sink.finish();
  }
  std::ifstream in(to_path(path), std::ios::binary | std::ios::ate);
  if (!in) cannot_read(path, std::strerror(errno));
  std::string buffer(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) cannot_read(path, std::strerror(errno));
  return Bytes(std::move(buffer));
}

BytesSink::BytesSink(Inspect inspect) : inspect_(std::move(inspect)) {}
BytesSink::~BytesSink() = default;

bool BytesSink::append(std::string_view data, std::string&) {
  if (inspect_) inspect_(data);
  buffer_.append(data);
  return true;
}

Bytes BytesSink::finish() { return Bytes(std::move(buffer_)); }

#else

void Bytes::release() {
  if (mapped_) munmap(const_cast<char*>(mapped_), size_);
  mapped_ = nullptr;
}

void Bytes::release_before(const char* position) const {
  if (!mapped_ || position < mapped_ || position > mapped_ + size_) return;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t end = static_cast<size_t>(position - mapped_) / page * page;
  if (end <= released_) return;
  madvise(const_cast<char*>(mapped_) + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

namespace {

// The whole of an open regular file, mapped; read in one sized read where it cannot be.
Bytes map_file(int fd, size_t size, const std::string& path) {
  if (size == 0) return {};
  void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (address != MAP_FAILED) {
    madvise(address, size, MADV_SEQUENTIAL);
    return Bytes::mapping(static_cast<const char*>(address), size);
  }
  std::string buffer(size, '\0');
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, buffer.data() + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) cannot_read(path, got < 0 ? std::strerror(errno) : "the file shrank while it was read");
    done += static_cast<size_t>(got);
  }
  return Bytes(std::move(buffer));
}

int unnamed_temporary_file() {
  const char* directory = std::getenv("TMPDIR");
  if (!directory || !*directory) directory = "/tmp";
#ifdef O_TMPFILE
  const int fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = std::string(directory) + "/.barlines-input-XXXXXX";
  const int named = mkstemp(name.data());
  if (named >= 0) unlink(name.c_str());
  return named;
}

}  // namespace

Bytes read_bytes(const std::string& path, const Inspect& inspect) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) cannot_read(path, std::strerror(errno));
  struct FileCloser {
    int fd;
    bool owned;
    ~FileCloser() {
      if (owned) close(fd);
    }
  } closer{fd, !standard_input};
  struct stat status{};
  if (fstat(fd, &status) != 0) cannot_read(path, std::strerror(errno));
  if (S_ISDIR(status.st_mode)) cannot_read(path, "a directory");
  // Standard input read from a file is mapped too, unless something has read part of it already.
  if (S_ISREG(status.st_mode) && (!standard_input || lseek(fd, 0, SEEK_CUR) == 0))
    return map_file(fd, static_cast<size_t>(status.st_size), path);
  // A pipe or a terminal: copied as it comes.
  BytesSink sink(inspect);
  char chunk[1 << 16];
  std::string why;
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) cannot_read(path, std::strerror(errno));
    if (got == 0) break;
    if (!sink.append({chunk, static_cast<size_t>(got)}, why)) cannot_read(path, why);
  }
  return sink.finish();
}

BytesSink::BytesSink(Inspect inspect) : inspect_(std::move(inspect)), file_(unnamed_temporary_file()) {}

BytesSink::~BytesSink() {
  if (file_ >= 0) close(file_);
}

bool BytesSink::append(std::string_view data, std::string& why) {
  if (inspect_) inspect_(data);
  if (file_ < 0) {
    buffer_.append(data);
    return true;
  }
  while (!data.empty()) {
    const ssize_t written = write(file_, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      why = "cannot hold it in a temporary file: " + std::string(std::strerror(errno));
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

Bytes BytesSink::finish() {
  if (file_ < 0) return Bytes(std::move(buffer_));
  struct stat status{};
  fstat(file_, &status);
  Bytes bytes = map_file(file_, static_cast<size_t>(status.st_size), "a temporary file");
  close(file_);
  file_ = -1;
  return bytes;
}

#endif

}  // namespace barlines::cli
