// The POSIX side of platform.h: dlopen, paths, destinations, temporary files, signals, terminal.
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "common/error.h"
#include "common/quote.h"
#include "platform/shared.h"

#include <dirent.h>
#include <dlfcn.h>
#include <iconv.h>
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

// The descriptor of this process that `path` names as /proc/PID/fd/N (or a thread's
// /proc/PID/task/TID/fd/N, where /proc/self, /dev/fd and /dev/stdout lead), -1 for any other path. Such
// a name is no link to follow: it stands for the descriptor, whatever that is open to.
int descriptor_named(const std::string& path, const std::string& given) {
  char real[PATH_MAX];
  if (!realpath(directory_of(path).c_str(), real)) return -1;
  std::string_view directory(real);
  const auto number = [](std::string_view& text) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return -1L;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return static_cast<long>(value);
  };
  if (!directory.starts_with("/proc/")) return -1;
  directory.remove_prefix(6);
  const long pid = number(directory);
  if (pid < 0) return -1;
  if (directory.starts_with("/task/")) {
    directory.remove_prefix(6);
    if (number(directory) < 0) return -1;
  }
  if (directory != "/fd") return -1;
  std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  const long descriptor = number(name);
  if (descriptor < 0 || !name.empty() || descriptor > INT_MAX) return -1;
  if (pid != getpid()) cannot_write(given, "a descriptor of another process");
  return static_cast<int>(descriptor);
}

// Where a chain of symbolic links leads: the path to be replaced (which need not exist yet), or the
// descriptor of this process it ends in.
struct LinkEnd {
  std::string path;
  int descriptor = -1;
};

LinkEnd follow_links(const std::string& given) {
  std::string path = given;
  for (int hops = 0; hops < 40; ++hops) {
    if (const int descriptor = descriptor_named(path, given); descriptor >= 0) return {path, descriptor};
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return {path};
      cannot_write(given, reason());
    }
    if (!S_ISLNK(status.st_mode)) return {path};
    std::string link(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096), '\0');
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length < 0) cannot_write(given, reason());
    link.resize(static_cast<size_t>(length));
    path = link.starts_with('/') ? link : directory_of(path) + "/" + link;
  }
  cannot_write(given, std::strerror(ELOOP));
}

FileIdentity identity_of(const struct stat& status) {
  return {std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino), S_ISREG(status.st_mode)};
}

// The key of what `path` names: the file there, or, for one still to be made, the nearest directory
// that exists and the names below it (which are made as directories, so that ".." among them is only
// a step back). Empty when no part of it can be reached.
std::string path_key(const std::filesystem::path& path) {
  std::filesystem::path existing = path, rest;
  struct stat status;
  while (stat(existing.c_str(), &status) != 0) {
    if (errno != ENOENT || existing == "." || !existing.has_relative_path()) return {};
    rest = existing.filename() / rest;
    existing = existing.parent_path();
    if (existing.empty()) existing = ".";
  }
  const std::filesystem::path below = rest.lexically_normal();
  if (below.empty() || below == ".") return identity_of(status).key;
  if (*below.begin() == "..") {
    char real[PATH_MAX];
    if (!realpath(existing.c_str(), real)) return {};
    return path_key((std::filesystem::path(real) / below).lexically_normal());
  }
  return identity_of(status).key + "/" + below.string();
}
// Unnamed files held open until their commit; beyond this many, new ones get a name at once, so that
// a run over thousands of bar files stays within the limit of open files.
std::atomic<int> unnamed_open{0};
constexpr int max_unnamed_open = 256;

void write_all(int fd, std::string_view data, const std::string& given) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), std::min<size_t>(data.size(), size_t{1} << 30));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EPIPE && fd == 1) throw OutputClosed("standard output closed");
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

FileIdentity output_identity(const std::string& given) {
  const LinkEnd end = given == "-" ? LinkEnd{given, 1} : follow_links(given);
  struct stat status;
  if (end.descriptor >= 0) {
    if (fstat(end.descriptor, &status) != 0) cannot_write(given, reason());
    return identity_of(status);
  }
  if (stat(end.path.c_str(), &status) == 0) return identity_of(status);
  if (errno != ENOENT) cannot_write(given, reason());
  return {path_key(end.path), true};
}

FileIdentity input_identity(const std::string& given) {
  struct stat status;
  if (given == "-" ? fstat(0, &status) != 0 : stat(given.c_str(), &status) != 0) return {};
  return identity_of(status);
}

Destination inspect_path(const std::string& given) {
  Destination destination{given, given};
  const LinkEnd end = follow_links(given);
  if (end.descriptor >= 0) {
    const int flags = fcntl(end.descriptor, F_GETFL);
    if (flags == -1) cannot_write(given, reason());
    if ((flags & O_ACCMODE) == O_RDONLY) cannot_write(given, "a descriptor open for reading only");
    destination.stream = true;
    destination.descriptor = end.descriptor;
    return destination;
  }
  struct stat status;
  if (stat(end.path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) cannot_write(given, "a directory");
    if (!S_ISREG(status.st_mode)) {
      // A device, a FIFO or a socket, possibly through a link: written as it is.
      destination.stream = true;
      if (!S_ISSOCK(status.st_mode) && access(given.c_str(), W_OK) != 0) cannot_write(given, reason());
      return destination;
    }
  }
  destination.target = end.path;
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

StreamWriter::StreamWriter(const Destination& destination) : destination_(destination) {
  int fd = destination.descriptor;
  if (fd < 0) {
    fd = open(destination.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) fd = connect_socket(destination.target);
    if (fd < 0) cannot_write(destination.given, reason());
    opened_ = true;
  }
  handle_ = fd;
}

StreamWriter::~StreamWriter() {
  if (opened_) ::close(static_cast<int>(handle_));
}

void StreamWriter::write(std::string_view block) { write_all(static_cast<int>(handle_), block, destination_.given); }

void StreamWriter::close() {
  if (!opened_) return;
  opened_ = false;
  close_checked(static_cast<int>(handle_), destination_.given);
}

void write_stream(const Destination& destination, const std::vector<std::string_view>& blocks) {
  StreamWriter writer(destination);
  for (std::string_view block : blocks) writer.write(block);
  writer.close();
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

namespace {

// The thread that waits for `caught` and removes the temporary files first.
void start_signal_waiter(sigset_t caught) {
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

}  // namespace

void interrupt_cleanup() {
  signal(SIGPIPE, SIG_IGN);
  // A file-size limit (`ulimit -f`) then fails the write with EFBIG, an error like a full disk.
  signal(SIGXFSZ, SIG_IGN);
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
  try {
    start_signal_waiter(caught);
  } catch (const std::system_error&) {
    // No thread for it (a limit on threads or memory): the signals end the run at once, as they would,
    // and a later run removes the temporary files it had named.
    pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
  }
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

std::vector<std::string> command_line_arguments(int argc, char** argv) { return {argv, argv + argc}; }
void prepare_standard_streams() {
  // A descriptor among 0-2 that the caller closed (`2>&-`) would be the next file opened, an output's
  // temporary file say, and every message would then go into it: each is held open to /dev/null. (In
  // order: the lower ones open, the open takes the number that is missing.)
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) (void)!open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

bool decode_code_page(std::string_view bytes, CodePage code_page, std::string& utf8) {
  static constexpr const char* names[] = {"GB18030", "CP1251", "CP1252"};
  const iconv_t converter = iconv_open("UTF-8", names[static_cast<int>(code_page)]);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  utf8.assign(bytes.size() * 2 + 16, '\0');  // UTF-8 takes at most 3 bytes for a GB18030 pair, 2 for the others
  char* in = const_cast<char*>(bytes.data());
  char* out = utf8.data();
  size_t in_left = bytes.size(), out_left = utf8.size();
  bool done = true;
  while (in_left > 0 && done) {
    if (iconv(converter, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      const size_t written = static_cast<size_t>(out - utf8.data());
      utf8.resize(utf8.size() * 2);
      out = utf8.data() + written;
      out_left = utf8.size() - written;
    } else {
      done = false;
    }
  }
  utf8.resize(static_cast<size_t>(out - utf8.data()));
  iconv_close(converter);
  return done;
}

}  // namespace barlines::cli
