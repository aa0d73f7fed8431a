// Inputs' bytes on POSIX systems: a file mapped, its lost pages read as zeros should it shrink; a stream
// spooled to an unnamed temporary file that is mapped in turn.
#include "platform/file_bytes.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/error.h"
#include "platform/platform.h"
#include "platform/shared.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace barlines::cli {

// ---- Mappings whose file shrinks ----
//
// A page of a mapping beyond the end of its file, which another program has truncated since it was
// mapped, faults with SIGBUS. The handler puts a page of zeros in its place and marks the mapping, whose
// reader then goes on to its end, and check_intact says what happened. Reading the file instead of
// mapping it would take 5 to 20 times as long to get its bytes from the page cache (bench/
// file_bytes_bench), into memory the process cannot give back. A fault anywhere else is the crash it is.

namespace {

struct GuardedMapping {
  std::atomic<uintptr_t> begin{0}, end{0};
  std::atomic<bool> shrank{false};
};
// At most this many mappings at once (one per input being read, so as many as -j asks for); beyond,
// a mapping goes unguarded.
constexpr int max_guarded = 4096;
GuardedMapping guarded[max_guarded];
struct sigaction default_bus_error;
uintptr_t page_size = 4096;

void on_bus_error(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (GuardedMapping& mapping : guarded) {
    const uintptr_t begin = mapping.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= mapping.end.load(std::memory_order_acquire)) continue;
    void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
    if (mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
    mapping.shrank.store(true);
    return;
  }
  // No mapping of ours: the fault comes again, to the handler there was before (by default, the end).
  sigaction(SIGBUS, &default_bus_error, nullptr);
}

// The place of a new mapping among the guarded ones, -1 when all are taken.
int guard(const char* address, size_t size) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action{};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &default_bus_error);
  });
  const auto begin = reinterpret_cast<uintptr_t>(address);
  for (int k = 0; k < max_guarded; ++k) {
    uintptr_t free = 0;
    if (!guarded[k].end.compare_exchange_strong(free, begin + size)) continue;
    guarded[k].shrank.store(false);
    guarded[k].begin.store(begin, std::memory_order_release);
    return k;
  }
  return -1;
}

void unguard(int place) {
  guarded[place].begin.store(0, std::memory_order_release);
  guarded[place].end.store(0, std::memory_order_release);
}

}  // namespace

Bytes Bytes::mapping(const char* address, size_t size, std::string path, uint64_t device, uint64_t inode) {
  Bytes bytes;
  bytes.mapped_ = address;
  bytes.size_ = size;
  bytes.guard_ = guard(address, size);
  bytes.path_ = std::move(path);
  bytes.device_ = device;
  bytes.inode_ = inode;
  return bytes;
}

void Bytes::check_intact(const std::string& name) const {
  if (!mapped_) return;
  bool shrank = guard_ >= 0 && guarded[guard_].shrank.load();
  // Shrunk within the last page, the file faults nowhere: its size says so, if it is still the same file.
  struct stat status{};
  if (!shrank && !path_.empty() && (path_ == "-" ? fstat(0, &status) : stat(path_.c_str(), &status)) == 0)
    shrank = static_cast<uint64_t>(status.st_dev) == device_ && static_cast<uint64_t>(status.st_ino) == inode_ &&
             static_cast<size_t>(status.st_size) < size_;
  if (shrank)
    throw Error("cannot read " + name + ": the file shrank while it was read (another program changed it): nothing was "
                "written");
}

void Bytes::release() {
  if (mapped_) munmap(const_cast<char*>(mapped_), size_);
  if (guard_ >= 0) unguard(guard_);
  mapped_ = nullptr;
  guard_ = -1;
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

// The whole of an open regular file, mapped; read in one sized read where it cannot be. `status`: the
// file's, watched for shrinking; null for a file private to the run.
Bytes map_file(int fd, size_t size, const std::string& path, const struct stat* status) {
  if (size == 0) return {};
  void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (address != MAP_FAILED) {
    madvise(address, size, MADV_SEQUENTIAL);
    if (!status) return Bytes::mapping(static_cast<const char*>(address), size);
    return Bytes::mapping(static_cast<const char*>(address), size, path, status->st_dev, status->st_ino);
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

// In TMPDIR (/tmp by default), whose name goes to `directory`; -1 (errno saying why) when none can be made.
int unnamed_temporary_file(std::string& directory) {
  const char* variable = std::getenv("TMPDIR");
  directory = variable && *variable ? variable : "/tmp";
#ifdef O_TMPFILE
  const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = directory + "/.barlines-input-XXXXXX";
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
  // Standard input read from a file is mapped too, unless something has read part of it already. A file
  // whose size says 0 is read as it comes: the files of /proc, say, are made as they are read.
  if (S_ISREG(status.st_mode) && status.st_size > 0 && (!standard_input || lseek(fd, 0, SEEK_CUR) == 0))
    return map_file(fd, static_cast<size_t>(status.st_size), path, &status);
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

BytesSink::BytesSink(Inspect inspect) : inspect_(std::move(inspect)) {
  std::string directory;
  file_ = unnamed_temporary_file(directory);
  struct statvfs disk{};
  if (file_ >= 0 && fstatvfs(file_, &disk) == 0) {
    const uint64_t free = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    bound_ = free / 2;
    beyond_ = "more than half the free space of " + directory + " (" + size_text(free) + " free)";
    return;
  }
  const std::string why = std::strerror(errno);
  if (file_ >= 0) close(file_);
  file_ = -1;
  const uint64_t memory = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  bound_by_memory(memory, ", with no temporary file in " + directory + " (" + why + ")", bound_, beyond_);
}

BytesSink::~BytesSink() {
  if (file_ >= 0) close(file_);
}

bool BytesSink::append(std::string_view data, std::string& why) {
  if (inspect_) inspect_(data);
  if (over_bound(data.size(), why)) return false;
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
  Bytes bytes = map_file(file_, static_cast<size_t>(status.st_size), "a temporary file", nullptr);
  close(file_);
  file_ = -1;
  return bytes;
}

}  // namespace barlines::cli
