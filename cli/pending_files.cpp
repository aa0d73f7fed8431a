/*
 * Gathers the outputs of a run in two phases. add() writes each one under a temporary name and
 * records the pair, then commit() renames them in the order recorded. discard(), which the
 * destructor also calls, deletes whatever is still recorded.
 */
#include "pending_files.h"

#include <filesystem>
#include <random>

#include "error.h"
#include "platform.h"

namespace barlines::cli {

namespace fs = std::filesystem;

void PendingFiles::add(const std::string& path, std::string_view data) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const fs::path destination(path);
  // A hidden name beside the destination, so that the rename stays within one file system.
  std::string name = ".";
  name += destination.filename().string();
  name += ".tmp";
  name += std::to_string(random() % 1000000007);
  const std::string temporary = (destination.parent_path() / name).string();
  std::string why;
  if (!write_file_durably(temporary, data, why)) {
    // Not recorded in files_ yet, so discard() would miss a partial file.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw Error("cannot write " + path + ": " + why);
  }
  // Taken only after the write, so threads write their files in parallel.
  std::lock_guard lock(mutex_);
  files_.push_back({temporary, path});
}

void PendingFiles::commit() {
  std::lock_guard lock(mutex_);
  for (size_t k = 0; k < files_.size(); ++k) {
    std::error_code error;
    fs::rename(files_[k].temporary, files_[k].path, error);
    if (error) {
      // The first k are already in place: dropping them puts the failed entry in front for the
      // message and leaves the rest to discard().
      files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(k));
      throw Error("cannot write " + files_.front().path + ": " + error.message());
    }
  }
  files_.clear();
}

void PendingFiles::discard() {
  std::lock_guard lock(mutex_);
  for (const File& file : files_) {
    std::error_code ignored;
    fs::remove(file.temporary, ignored);
  }
  files_.clear();
}

}  // namespace barlines::cli
