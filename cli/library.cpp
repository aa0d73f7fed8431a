#include "library.h"

#include <filesystem>

#include "error.h"

namespace barlines::cli {

namespace fs = std::filesystem;

Library Library::load(const std::string& chosen) {
  std::string path = chosen;
  if (path.empty()) {
    const std::string directory = executable_directory();
    const std::string beside = join_path(directory, library_file_name);
    std::error_code ignored;
    path = !directory.empty() && fs::is_regular_file(to_path(beside), ignored) ? beside : library_file_name;
  } else if (to_path(path).filename() == to_path(path)) {
    // A bare file name is meant in the current directory, not in the platform's search path.
    path = join_path(".", path);
  }
  std::string why;
  void* handle = open_library(path, why);
  if (!handle) {
    // dlerror() starts with the path already.
    if (why.starts_with(path + ": ")) why.erase(0, path.size() + 2);
    throw Error("cannot load the library " + path + ": " + why);
  }
  return Library(handle, path);
}

void Library::resolve(const Function& function) {
  if (entries_[function.ordinal]) return;
  Entry found = find_export(handle_, function);
  if (!found)
    throw Error("the library " + path_ + " lacks the export " + std::string(function.name) + " (symbol " +
                exported_symbol(function) + ")");
  entries_[function.ordinal] = found;
}

}  // namespace barlines::cli
