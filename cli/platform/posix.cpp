#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "common/error.h"
#include "common/quote.h"
#include "platform/shared.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace barlines::cli {

const char* const library_file_name = "libbarlines.so";

void* open_library(const std::string& path, std::string& why) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) why = dlerror();
  return library;
}

Symbol find_symbol(void* library, const std::string& symbol) {
  return reinterpret_cast<Symbol>(dlsym(library, symbol.c_str()));
}

std::string executable_directory() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || length == static_cast<ssize_t>(sizeof path)) return {};
  std::string text(path, static_cast<size_t>(length));
  return text.substr(0, text.rfind('/'));
}

// ---- Outputs ----

namespace {

std::string reason() { return std::strerror(errno); }

bool process_gone(pid_t pid, const std::string& path) {
  if (pid == getpid()) {
    std::lock_guard lock(temporaries_mutex);
    return !temporaries().count(path);
  }
  return kill(pid, 0) != 0 && errno == ESRCH;
}

// Follows a chain of symbolic links to the path that is to be replaced (which need not exist yet).
std::string final_target(const std::string& given) {
  std::string path = given;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return path;
      cannot_write(given, reason());
    }
    if (!S_ISLNK(status.st_mode)) return path;
    std::string link(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096), '\0');
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length < 0) cannot_write(given, reason());
    link.resize(static_cast<size_t>(length));
    path = link.starts_with('/') ? link : directory_of(path) + "/" + link;
  }
  cannot_write(given, std::strerror(ELOOP));
}

// Unnamed files held open until their commit; beyond this many, new ones get a name at once, so that
// a run over thousands of bar files stays within the limit of open files.
std::atomic<int> unnamed_open{0};
constexpr int max_unnamed_open = 256;

void write_all(int fd, std::string_view data, const std::string& given) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), std::min<size_t>(data.size(), size_t{1} << 30));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EPIPE && given == "-") throw OutputClosed("standard output closed");
    if (written <= 0) cannot_write(given, written < 0 ? reason() : "nothing written");
    data.remove_prefix(static_cast<size_t>(written));
  }
}

void close_checked(int fd, const std::string& given) {
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  if (close(fd) != 0 && errno != EINTR) cannot_write(given, reason());
}

int connect_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

Destination inspect_path(const std::string& given) {
  Destination destination{given, given};
  struct stat status;
  if (stat(given.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) cannot_write(given, "a directory");
    if (!S_ISREG(status.st_mode)) {
      // A device, a FIFO or a socket, possibly through a link: written as it is.
      destination.stream = true;
      if (!S_ISSOCK(status.st_mode) && access(given.c_str(), W_OK) != 0) cannot_write(given, reason());
      return destination;
    }
  }
  destination.target = final_target(given);
  if (lstat(destination.target.c_str(), &status) == 0) {
    destination.exists = true;
    destination.links = static_cast<unsigned>(status.st_nlink);
    // Even for root, whom access() lets write anywhere: a file without write permission is kept.
    if ((status.st_mode & 0222) == 0 || access(destination.target.c_str(), W_OK) != 0)
      cannot_write(given, "the file is read-only");
  }
  const std::string directory = directory_of(destination.target);
  if (stat(directory.c_str(), &status) != 0) cannot_write(given, reason());
  if (!S_ISDIR(status.st_mode)) cannot_write(given, std::strerror(ENOTDIR));
  if (access(directory.c_str(), W_OK | X_OK) != 0) cannot_write(given, reason());
  return destination;
}

TemporaryFile::TemporaryFile(const Destination& destination) : destination_(destination) {
  const std::string directory = directory_of(destination.target);
  clean_once(directory);
  int fd = -1;
#ifdef O_TMPFILE
  // Linked to a name only at the commit, through /proc, so that a kill leaves nothing behind.
  if (unnamed_open.fetch_add(1) < max_unnamed_open && access("/proc/self/fd", X_OK) == 0)
    fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) --unnamed_open;
#endif
  if (fd < 0) {
    std::lock_guard lock(temporaries_mutex);
    name_ = temporary_beside(destination.target, static_cast<unsigned long>(getpid()));
    fd = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      name_.clear();
      cannot_write(destination.given, reason());
    }
    temporaries().insert(name_);
  }
  handle_ = fd;
}

TemporaryFile::~TemporaryFile() {
  if (handle_ >= 0) {
    close(static_cast<int>(handle_));
    if (name_.empty()) --unnamed_open;
  }
  if (!name_.empty() && !committed_) {
    std::lock_guard lock(temporaries_mutex);
    unlink(name_.c_str());
    temporaries().erase(name_);
  }
}

void TemporaryFile::write(std::string_view data) {
  write_all(static_cast<int>(handle_), data, destination_.given);
#ifdef SYNC_FILE_RANGE_WRITE
  // The disk starts on what is written while the rest is being made, so that the flush at the end
  // waits for the last blocks only. A hint: the flush checks everything.
  sync_file_range(static_cast<int>(handle_), written_, static_cast<off_t>(data.size()), SYNC_FILE_RANGE_WRITE);
#endif
  written_ += static_cast<int64_t>(data.size());
}

void TemporaryFile::finish() {
  const int fd = static_cast<int>(handle_);
  struct stat status;
  if (destination_.exists && stat(destination_.target.c_str(), &status) == 0) {
    // The owner first: changing it may clear set-id bits, which the mode then restores. Only root may
    // give a file away; a member of the file's group may still keep the group.
    if (fchown(fd, status.st_uid, status.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), status.st_gid);
    if (fchmod(fd, status.st_mode & 07777) != 0) cannot_write(destination_.given, reason());
  }
  if (fsync(fd) != 0) cannot_write(destination_.given, reason());
  if (!name_.empty()) {
    handle_ = -1;
    close_checked(fd, destination_.given);
  }
}

void TemporaryFile::stage() {
  if (!name_.empty()) return;
  const int fd = static_cast<int>(handle_);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  {
    std::lock_guard lock(temporaries_mutex);
    std::string name = temporary_beside(destination_.target, static_cast<unsigned long>(getpid()));
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
      cannot_write(destination_.given, reason());
    name_ = std::move(name);
    temporaries().insert(name_);
  }
  handle_ = -1;
  --unnamed_open;
  close_checked(fd, destination_.given);
}

void TemporaryFile::commit() {
  stage();
  {
    std::lock_guard lock(temporaries_mutex);
    if (rename(name_.c_str(), destination_.target.c_str()) != 0) cannot_write(destination_.given, reason());
    temporaries().erase(name_);
    committed_ = true;
  }
  // The rename itself reaches the disk with the directory.
  const int directory = open(directory_of(destination_.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    const bool synced = fsync(directory) == 0 || errno == EINVAL;
    const int error = errno;
    close(directory);
    if (!synced) cannot_write(destination_.given, std::strerror(error));
  }
}

void write_stream(const Destination& destination, const std::vector<std::string_view>& blocks) {
  int fd = 1;
  if (destination.given != "-") {
    fd = open(destination.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) fd = connect_socket(destination.target);
    if (fd < 0) cannot_write(destination.given, reason());
  }
  try {
    for (std::string_view block : blocks) write_all(fd, block, destination.given);
  } catch (const Error&) {
    if (fd != 1) close(fd);
    throw;
  }
  if (fd != 1) close_checked(fd, destination.given);
}

void remove_stale_temporaries(const std::string& directory) {
  DIR* listing = opendir(directory.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    const pid_t owner = static_cast<pid_t>(temporary_owner(entry->d_name));
    const std::string path = directory + "/" + entry->d_name;
    if (owner != 0 && process_gone(owner, path)) unlink(path.c_str());
  }
  closedir(listing);
}

void interrupt_cleanup() {
  signal(SIGPIPE, SIG_IGN);
  sigset_t caught;
  sigemptyset(&caught);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current;
    // A signal the caller ignores (nohup) stays ignored.
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&caught, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &caught, nullptr);
  // Every thread started after this one inherits the mask, so these signals reach only this thread,
  // which removes the temporary files outside any signal handler, then ends the process by the signal.
  std::thread([caught] {
    int signal_number = 0;
    if (sigwait(&caught, &signal_number) != 0) return;
    {
      std::lock_guard lock(temporaries_mutex);
      for (const std::string& name : temporaries()) unlink(name.c_str());
      temporaries().clear();
      signal(signal_number, SIG_DFL);
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal_number);
      pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
      raise(signal_number);
    }
  }).detach();
}

bool standard_error_is_terminal() { return isatty(2); }
const char* clear_progress_line() { return "\r\033[K"; }

unsigned usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::filesystem::path to_path(const std::string& text) { return text; }
std::string path_text(const std::filesystem::path& path) { return path.string(); }
std::string join_path(const std::string& directory, const std::string& name) {
  return (std::filesystem::path(directory) / name).string();
}

std::string same_file_key(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

std::vector<std::string> command_line_arguments(int argc, char** argv) { return {argv, argv + argc}; }
void prepare_standard_streams() {}

}  // namespace barlines::cli
