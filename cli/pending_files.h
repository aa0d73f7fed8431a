// Output files written whole or not at all: each is written and flushed to a temporary file beside its
// destination, and all of them are renamed into place only once every output of the run is ready.
// Whatever is not committed is removed.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace barlines::cli {

class PendingFiles {
 public:
  PendingFiles() = default;
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;
  ~PendingFiles() { discard(); }

  // Writes `data` to a temporary file beside `path`; safe from several threads. An Error on failure.
  void add(const std::string& path, std::string_view data);
  // Renames every temporary file to its destination.
  void commit();
  void discard();

 private:
  struct File {
    std::string temporary;
    std::string path;
  };
  std::mutex mutex_;
  std::vector<File> files_;
};

}  // namespace barlines::cli
