#include "platform.h"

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

#include "error.h"
#include "quote.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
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
#endif

namespace barlines::cli {

namespace {

[[noreturn]] void cannot_write(const std::string& given, const std::string& why) {
  throw Error("cannot write " + (given == "-" ? std::string("standard output") : printable(given)) + ": " + why);
}

#if defined(_WIN32)
constexpr std::string_view separators = "\\/";
#else
constexpr std::string_view separators = "/";
#endif

std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of(separators);
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

// The names of this process's temporary files, for the interrupt handler and for telling this run's
// files from those of a dead process that had the same id. Never destroyed: a signal may come while
// the process exits, and the handler's thread then still reads them.
std::mutex& temporaries_mutex = *new std::mutex;
std::set<std::string>& temporaries() {
  static auto* names = new std::set<std::string>;
  return *names;
}

// Recognisable by a later run: ".NAME.barlines-PID-RANDOM.tmp" beside the destination.
constexpr std::string_view temporary_marker = ".barlines-";
constexpr std::string_view temporary_suffix = ".tmp";

std::string temporary_beside(const std::string& target, unsigned long pid) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t start = static_cast<uint64_t>(std::random_device{}()) << 32 ^
                                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string base = target.substr(target.find_last_of(separators) + 1);
  base.resize(std::min<size_t>(base.size(), 160));  // the whole name within the file system's 255 bytes
  char unique[64];
  std::snprintf(unique, sizeof unique, "%lu-%016llx", pid,
                static_cast<unsigned long long>(start + counter++ * 0x9E3779B97F4A7C15ull));
  return directory_of(target) + separators[0] + "." + base + std::string(temporary_marker) + unique +
         std::string(temporary_suffix);
}

}  // namespace

#if defined(_WIN32)

const char* const library_file_name = "barlines.dll";

namespace {
std::string last_error_text() {
  char buffer[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, buffer,
                 sizeof buffer, nullptr);
  std::string text = buffer;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  return text;
}
}  // namespace

void* open_library(const std::string& path, std::string& why) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) why = last_error_text();
  return reinterpret_cast<void*>(module);
}

// The 32-bit DLL exports the decorated names of the export table.
std::string exported_symbol(const Function& function) { return std::string(function.windows_name); }

Entry find_export(void* library, const Function& function) {
  // Through void (*)(), the generic function pointer type, as FARPROC declares no arguments.
  FARPROC found = GetProcAddress(static_cast<HMODULE>(library), exported_symbol(function).c_str());
  return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(found));
}

std::string executable_directory() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return {};
  std::string text(path, length);
  return text.substr(0, text.find_last_of("\\/"));
}

// ---- Outputs ----
// Named temporary files beside the destination, moved over it with MoveFileEx.

namespace {

void write_all(HANDLE file, std::string_view data, const std::string& given) {
  while (!data.empty()) {
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size()), written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) cannot_write(given, last_error_text());
    data.remove_prefix(written);
  }
}

BOOL WINAPI on_console_event(DWORD) {
  std::lock_guard lock(temporaries_mutex);
  for (const std::string& name : temporaries()) DeleteFileA(name.c_str());
  temporaries().clear();
  return FALSE;  // the default handler then ends the process
}

}  // namespace

// A path: what inspect_destination says of anything but standard output.
static Destination inspect_path(const std::string& given) {
  Destination destination{given, given};
  const DWORD attributes = GetFileAttributesA(given.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) cannot_write(given, "a directory");
    if (attributes & FILE_ATTRIBUTE_READONLY) cannot_write(given, "the file is read-only");
    destination.exists = true;
    destination.links = 1;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
    // Devices such as NUL have no attributes to read: written as they are.
    destination.stream = true;
  }
  return destination;
}

TemporaryFile::TemporaryFile(const Destination& destination) : destination_(destination) {
  std::lock_guard lock(temporaries_mutex);
  name_ = temporary_beside(destination.target, GetCurrentProcessId());
  HANDLE file = CreateFileA(name_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    name_.clear();
    cannot_write(destination.given, last_error_text());
  }
  temporaries().insert(name_);
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

TemporaryFile::~TemporaryFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  if (!name_.empty() && !committed_) {
    std::lock_guard lock(temporaries_mutex);
    DeleteFileA(name_.c_str());
    temporaries().erase(name_);
  }
}

void TemporaryFile::write(std::string_view data) { write_all(reinterpret_cast<HANDLE>(handle_), data, destination_.given); }

void TemporaryFile::finish() {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  const bool flushed = FlushFileBuffers(file);
  const std::string why = flushed ? "" : last_error_text();
  CloseHandle(file);
  handle_ = -1;
  if (!flushed) cannot_write(destination_.given, why);
}

void TemporaryFile::stage() {}

void TemporaryFile::commit() {
  std::lock_guard lock(temporaries_mutex);
  if (!MoveFileExA(name_.c_str(), destination_.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    cannot_write(destination_.given, last_error_text());
  temporaries().erase(name_);
  committed_ = true;
}

void write_stream(const Destination& destination, const std::vector<std::string_view>& blocks) {
  const bool standard = destination.given == "-";
  HANDLE file = standard ? GetStdHandle(STD_OUTPUT_HANDLE)
                         : CreateFileA(destination.target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) cannot_write(destination.given, last_error_text());
  try {
    for (std::string_view block : blocks) write_all(file, block, destination.given);
  } catch (const Error&) {
    if (!standard) CloseHandle(file);
    throw;
  }
  if (!standard && !CloseHandle(file)) cannot_write(destination.given, last_error_text());
}

void remove_stale_temporaries(const std::string& directory) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\.*" + std::string(temporary_marker) + "*" + std::string(temporary_suffix)).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string_view name = found.cFileName;
    const size_t marker = name.rfind(temporary_marker);
    const unsigned long pid = std::strtoul(found.cFileName + marker + temporary_marker.size(), nullptr, 10);
    HANDLE process = pid ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : nullptr;
    if (process) CloseHandle(process);
    else if (pid && GetLastError() == ERROR_INVALID_PARAMETER) DeleteFileA((directory + "\\" + found.cFileName).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

void interrupt_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

bool standard_error_is_terminal() { return _isatty(2); }

unsigned usable_cores() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
    return std::max(1u, std::thread::hardware_concurrency());
  unsigned count = 0;
  for (; process; process &= process - 1) ++count;
  return count;
}

#else

const char* const library_file_name = "libbarlines.so";

void* open_library(const std::string& path, std::string& why) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) why = dlerror();
  return library;
}

// Itanium C++ ABI: a function of C++ linkage taking a tagCALCINFO* is _Z<length><name>P11tagCALCINFO.
std::string exported_symbol(const Function& function) {
  if (function.linkage == Linkage::C) return std::string(function.name);
  return "_Z" + std::to_string(function.name.size()) + std::string(function.name) + "P11tagCALCINFO";
}

Entry find_export(void* library, const Function& function) {
  return reinterpret_cast<Entry>(dlsym(library, exported_symbol(function).c_str()));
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

// The process that made a temporary file of this name, 0 when the name is not one of ours.
pid_t temporary_owner(std::string_view name) {
  if (name.empty() || name.front() != '.' || !name.ends_with(temporary_suffix)) return 0;
  const size_t marker = name.rfind(temporary_marker);
  if (marker == std::string_view::npos) return 0;
  const std::string_view rest = name.substr(marker + temporary_marker.size());
  long pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc() || end == rest.data() || *end != '-' || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

bool process_gone(pid_t pid, const std::string& path) {
  if (pid == getpid()) {
    std::lock_guard lock(temporaries_mutex);
    return !temporaries().count(path);
  }
  return kill(pid, 0) != 0 && errno == ESRCH;
}

// A directory is cleaned once per run, before the first temporary file goes into it.
void clean_once(const std::string& directory) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  {
    std::lock_guard lock(mutex);
    if (!cleaned.insert(directory).second) return;
  }
  remove_stale_temporaries(directory);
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

// A path: what inspect_destination says of anything but standard output.
static Destination inspect_path(const std::string& given) {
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
    const pid_t owner = temporary_owner(entry->d_name);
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

unsigned usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

#endif

Destination inspect_destination(const std::string& given) {
  if (given == "-") return Destination{given, given, true};
  return inspect_path(given);
}

}  // namespace barlines::cli
