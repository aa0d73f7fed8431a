// The outputs of a run, staged, then committed together or removed.
#include "platform/pending_files.h"

#include <string_view>

#include "common/error.h"
#include "common/quote.h"

namespace barlines::cli {

void PendingFiles::add(const std::string& path, const std::function<void(const TextSink&)>& produce) {
  const Destination destination = inspect_destination(path);
  if (destination.stream) {
    // Written only at the commit, when every output is ready: until then it waits here, in blocks.
    Stream stream{destination, {}};
    produce([&](std::string_view block) { stream.blocks.emplace_back(block); });
    std::lock_guard lock(mutex_);
    streams_.push_back(std::move(stream));
    return;
  }
  auto file = std::make_unique<TemporaryFile>(destination);
  produce([&](std::string_view block) { file->write(block); });
  file->finish();
  std::lock_guard lock(mutex_);
  files_.push_back(std::move(file));
}

std::vector<std::string> PendingFiles::commit() {
  std::lock_guard lock(mutex_);
  // Whatever could still be seen to fail is seen before anything is replaced: a destination that has
  // become a directory or read-only meanwhile, a temporary file that cannot be named.
  for (const auto& file : files_) inspect_destination(file->destination().given);
  for (const Stream& stream : streams_) inspect_destination(stream.destination.given);
  for (const auto& file : files_) file->stage();
  for (const Stream& stream : streams_) {
    std::vector<std::string_view> blocks(stream.blocks.begin(), stream.blocks.end());
    write_stream(stream.destination, blocks);
  }
  std::vector<std::string> notes;
  for (const auto& file : files_) {
    file->commit();
    const Destination& destination = file->destination();
    if (destination.links > 1)
      notes.push_back(printable(destination.given) + ": a file of " + std::to_string(destination.links) +
                      " hard links: replaced under this name only; its other names keep the earlier content");
  }
  files_.clear();
  streams_.clear();
  return notes;
}

void PendingFiles::discard() {
  std::lock_guard lock(mutex_);
  files_.clear();
  streams_.clear();
}

}  // namespace barlines::cli
