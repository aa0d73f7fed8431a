// The outputs of a run, written whole or not at all. A file goes to a temporary file beside it, flushed
// to the disk; a stream (a device, a FIFO, a socket, "-" for standard output) is kept in memory. Only
// once every output of the run is ready, and every destination has been checked again, are the streams
// written and the files moved into place. Whatever is not committed is removed.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/text_sink.h"
#include "platform/platform.h"

namespace barlines::cli {

class PendingFiles {
 public:
  PendingFiles() = default;
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;
  ~PendingFiles() { discard(); }

  // Checks the destination `path`, then has `produce` write the text to its temporary file as it is
  // made (or into memory, for a stream); safe from several threads. An Error on failure.
  void add(const std::string& path, const std::function<void(const TextSink&)>& produce);
  // Checks every destination, writes the streams, then moves every file into place. Returns notes for
  // standard error (a file whose other hard links keep the earlier content). An Error on failure.
  std::vector<std::string> commit();
  void discard();

 private:
  struct Stream {
    Destination destination;
    std::vector<std::string> blocks;
  };
  std::mutex mutex_;
  std::vector<std::unique_ptr<TemporaryFile>> files_;
  std::vector<Stream> streams_;
};

}  // namespace barlines::cli
