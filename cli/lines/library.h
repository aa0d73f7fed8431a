// The library loaded as a host loads it: opened at run time, each export resolved by its exported name.
#pragma once

#include <array>
#include <string>

#include "calcinfo.h"
#include "exports.h"
#include "lines/functions.h"

namespace barlines::cli {

using Entry = int(BARLINES_CALL*)(tagCALCINFO*);

// The symbol this platform's build of the library gives the function (signature-encoded or plain).
std::string exported_symbol(const Function& function);

class Library {
 public:
  // `chosen` is --lib (empty when not given); otherwise the library beside the executable, otherwise the
  // platform's search for its file name.
  static Library load(const std::string& chosen);
  // A library whose entries the caller gives, by ordinal (a test's, pinned to one kernel path).
  static Library of(const std::array<Entry, function_count + 1>& entries, std::string path) {
    Library library(nullptr, std::move(path));
    library.entries_ = entries;
    return library;
  }

  // Resolves the function's export; an Error names the library and the missing symbol.
  void resolve(const Function& function);
  // The resolved entry point (resolve first).
  Entry entry(const Function& function) const { return entries_[function.ordinal]; }
  const std::string& path() const { return path_; }

 private:
  Library(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
  std::array<Entry, function_count + 1> entries_{};  // by ordinal
};

}  // namespace barlines::cli
