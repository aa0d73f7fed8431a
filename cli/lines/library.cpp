// The library loaded at run time, each function resolved by the symbol its build exports.
#include "lines/library.h"

#include <filesystem>

#include "common/error.h"
#include "platform/platform.h"

namespace barlines::cli {

namespace fs = std::filesystem;

#if defined(_WIN32)
// The names the DLL of this width exports: the decorated 32-bit ones, or the 64-bit ones (plain names for
// the C functions, the x64 encoding for the C++ ones).
std::string exported_symbol(const Function& function) {
  return std::string(sizeof(void*) == 8 ? function.windows64_name : function.windows_name);
}
#else
// Itanium C++ ABI: a function of C++ linkage taking a tagCALCINFO* is _Z<length><name>P11tagCALCINFO.
std::string exported_symbol(const Function& function) {
  if (function.linkage == Linkage::C) return std::string(function.name);
  return "_Z" + std::to_string(function.name.size()) + std::string(function.name) + "P11tagCALCINFO";
}
#endif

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
  // Through the generic function pointer type, to the one the export has.
  Entry found = reinterpret_cast<Entry>(find_symbol(handle_, exported_symbol(function)));
  if (!found)
    throw Error("the library " + path_ + " lacks the export " + std::string(function.name) + " (symbol " +
                exported_symbol(function) + ")");
  entries_[function.ordinal] = found;
}

}  // namespace barlines::cli
