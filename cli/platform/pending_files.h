// The outputs of a run. A file is written whole or not at all: to a temporary file beside it, flushed to
// the disk, and moved into place only once every output of the run is ready and every file destination
// has been checked again; whatever is not committed is removed. A stream (a device, a FIFO, a socket,
// "-" for standard output) is written as its text is made, in order, so it holds no more than a few
// blocks in memory; a run that fails has written what it had made to it.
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

  // Checks the destination `path`, then has `produce` write the text to its temporary file (or to the
  // stream) as it is made; safe from several threads. An Error on failure.
  void add(const std::string& path, const std::function<void(const TextSink&)>& produce);
  // Checks every file's destination, then moves every file into place. Returns notes for
  // standard error (a file whose other hard links keep the earlier content). An Error on failure.
  std::vector<std::string> commit();
  void discard();

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<TemporaryFile>> files_;
};

}  // namespace barlines::cli
