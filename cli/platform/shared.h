// What the POSIX and the Windows platform files share. About outputs: their messages, and the temporary
// files written beside them, named alike on every system, ".NAME.barlines-PID-RANDOM.tmp", so that a later
// run can tell whose they are; and the named ones of this process, which an interrupt removes. About
// inputs: the message of a failed read, and the bound on bytes held in memory.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace barlines::cli {

[[noreturn]] void cannot_write(const std::string& given, const std::string& why);
[[noreturn]] void cannot_read(const std::string& path, const std::string& why);

// Half the machine's memory, for bytes that only memory can hold; `why`: why no temporary file does.
void bound_by_memory(uint64_t memory, const std::string& why, uint64_t& bound, std::string& beyond);

// What inspect_destination says of anything but standard output; each platform's own.
Destination inspect_path(const std::string& given);

// The directory part of `path` ("." for a bare name; the root or drive root kept as it is written).
std::string directory_of(const std::string& path);

inline constexpr std::string_view temporary_marker = ".barlines-";
inline constexpr std::string_view temporary_suffix = ".tmp";

// A fresh path for a temporary file of process `pid` beside `target`.
std::string temporary_beside(const std::string& target, unsigned long pid);

// The process that made a temporary file of this name, 0 when the name is not one of these.
unsigned long temporary_owner(std::string_view name);

// Removes the stale temporary files of `directory` (remove_stale_temporaries), once per run, before the
// first temporary file goes into it.
void clean_once(const std::string& directory);

// The names of this process's temporary files, for the interrupt handler and for telling this run's
// files from those of a dead process that had the same id; under temporaries_mutex. Never destroyed: a
// signal may come while the process exits, and the handler's thread then still reads them.
inline std::mutex& temporaries_mutex = *new std::mutex;
inline std::set<std::string>& temporaries() {
  static auto* names = new std::set<std::string>;
  return *names;
}

}  // namespace barlines::cli
