#include "platform.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace barlines::cli {

#if defined(_WIN32)

const char* const library_file_name = "barlines.dll";

namespace {
std::string last_error_text() {
  char buffer[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, buffer,
                 sizeof buffer, nullptr);
  std::string text = buffer;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  return text;
}
}  // namespace

void* open_library(const std::string& path, std::string& why) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) why = last_error_text();
  return reinterpret_cast<void*>(module);
}

// The 32-bit DLL exports the decorated names of the export table.
std::string exported_symbol(const Function& function) { return std::string(function.windows_name); }

Entry find_export(void* library, const Function& function) {
  // Through void (*)(), the generic function pointer type, as FARPROC declares no arguments.
  FARPROC found = GetProcAddress(static_cast<HMODULE>(library), exported_symbol(function).c_str());
  return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(found));
}

std::string executable_directory() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return {};
  std::string text(path, length);
  return text.substr(0, text.find_last_of("\\/"));
}

bool write_file_durably(const std::string& path, std::string_view data, std::string& why) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = last_error_text();
    return false;
  }
  bool ok = true;
  while (ok && !data.empty()) {
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size()), written = 0;
    ok = WriteFile(file, data.data(), chunk, &written, nullptr);
    data.remove_prefix(written);
  }
  ok = ok && FlushFileBuffers(file);
  if (!ok) why = last_error_text();
  CloseHandle(file);
  return ok;
}

bool standard_error_is_terminal() { return _isatty(2); }

#else

const char* const library_file_name = "libbarlines.so";

void* open_library(const std::string& path, std::string& why) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) why = dlerror();
  return library;
}

// Itanium C++ ABI: a function of C++ linkage taking a tagCALCINFO* is _Z<length><name>P11tagCALCINFO.
std::string exported_symbol(const Function& function) {
  if (function.linkage == Linkage::C) return std::string(function.name);
  return "_Z" + std::to_string(function.name.size()) + std::string(function.name) + "P11tagCALCINFO";
}

Entry find_export(void* library, const Function& function) {
  return reinterpret_cast<Entry>(dlsym(library, exported_symbol(function).c_str()));
}

std::string executable_directory() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || length == static_cast<ssize_t>(sizeof path)) return {};
  std::string text(path, static_cast<size_t>(length));
  return text.substr(0, text.rfind('/'));
}

bool write_file_durably(const std::string& path, std::string_view data, std::string& why) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = true;
  while (ok && !data.empty()) {
    ssize_t written = write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) data.remove_prefix(static_cast<size_t>(written));
  }
  ok = ok && fsync(fd) == 0;
  if (!ok) why = std::strerror(errno);
  if (close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  return ok;
}

bool standard_error_is_terminal() { return isatty(2); }

#endif

}  // namespace barlines::cli
