// The outputs of a run, staged, then committed together or removed.
#include "platform/pending_files.h"

#include <string_view>

#include "common/error.h"
#include "common/quote.h"

namespace barlines::cli {

void PendingFiles::add(const std::string& path, const std::function<void(const TextSink&)>& produce) {
  const Destination destination = inspect_destination(path);
  if (destination.stream) {
    // Written as it is made, in order: a stream cannot be taken back, and holding it whole would cost
    // the whole text's memory.
    StreamWriter writer(destination);
    produce([&](std::string_view block) { writer.write(block); });
    writer.close();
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
  for (const auto& file : files_) file->stage();
  std::vector<std::string> notes;
  for (const auto& file : files_) {
    file->commit();
    const Destination& destination = file->destination();
    if (destination.links > 1)
      notes.push_back(printable(destination.given) + ": a file of " + std::to_string(destination.links) +
                      " hard links: replaced under this name only; its other names keep the earlier content");
  }
  files_.clear();
  return notes;
}

void PendingFiles::discard() {
  std::lock_guard lock(mutex_);
  files_.clear();
}

}  // namespace barlines::cli
