// What the POSIX and Windows sides of platform.h share: output messages, temporary files' names.
#include "platform/shared.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

#include "common/error.h"
#include "common/quote.h"
#include "platform/platform.h"

namespace barlines::cli {

namespace {
#if defined(_WIN32)
constexpr std::string_view separators = "\\/";
#else
constexpr std::string_view separators = "/";
#endif
}  // namespace

Destination inspect_destination(const std::string& given) {
  if (given == "-") return Destination{given, given, true, 1};
  return inspect_path(given);
}

void cannot_write(const std::string& given, const std::string& why) {
  throw Error("cannot write " + (given == "-" ? std::string("standard output") : printable(given)) + ": " + why);
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of(separators);
  if (slash == std::string::npos) return ".";
  // "/" and "C:\" are directories as they stand; "C:" alone would be the drive's current directory.
  const bool root = slash == 0 || (slash == 2 && path[1] == ':' && separators.size() > 1);
  return path.substr(0, root ? slash + 1 : slash);
}

std::string temporary_beside(const std::string& target, unsigned long pid) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t start = static_cast<uint64_t>(std::random_device{}()) << 32 ^
                                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string name = ".";
  // The whole name within the file system's 255 bytes.
  name.append(target.substr(target.find_last_of(separators) + 1), 0, 160);
  char unique[64];
  std::snprintf(unique, sizeof unique, "%lu-%016llx", pid,
                static_cast<unsigned long long>(start + counter++ * 0x9E3779B97F4A7C15ull));
  name.append(temporary_marker).append(unique).append(temporary_suffix);
  return join_path(directory_of(target), name);
}

unsigned long temporary_owner(std::string_view name) {
  if (name.empty() || name.front() != '.' || !name.ends_with(temporary_suffix)) return 0;
  const size_t marker = name.rfind(temporary_marker);
  if (marker == std::string_view::npos) return 0;
  const std::string_view rest = name.substr(marker + temporary_marker.size());
  unsigned long pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc() || end == rest.data() || *end != '-') return 0;
  return pid;
}

void clean_once(const std::string& directory) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  // By the directory's identity: under two spellings ("sub", "./sub") the second sweep would find the
  // first one's temporary files under names it does not know. Under the lock to the end, so that no
  // thread puts a temporary file into a directory while it is being swept.
  const std::string key = input_identity(directory).key;
  std::lock_guard lock(mutex);
  if (cleaned.insert(key.empty() ? directory : key).second) remove_stale_temporaries(directory);
}

}  // namespace barlines::cli
