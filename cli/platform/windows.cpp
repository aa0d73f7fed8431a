// The platform layer on Windows. The program keeps every text in UTF-8; file names cross into Windows
// through the wide-character API, converted at the call, so that any Unicode name works whatever the
// system's ANSI code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "common/error.h"
#include "common/quote.h"
#include "platform/platform.h"
#include "platform/shared.h"

namespace barlines::cli {

const char* const library_file_name = "barlines.dll";

namespace {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string error_text(DWORD code) {
  // In English, as the rest of the message, where Windows has its English texts; else in its own language.
  std::string text = "error " + std::to_string(code);
  for (const DWORD language : {static_cast<DWORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT)), DWORD{0}}) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length) text = narrow(std::wstring_view(buffer, length));
    LocalFree(buffer);
    if (length) break;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  return text;
}

std::string last_error_text() { return error_text(GetLastError()); }

struct Handle {
  HANDLE value;
  explicit Handle(HANDLE h) : value(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
  explicit operator bool() const { return value != INVALID_HANDLE_VALUE; }
};

// Why a file cannot be replaced, from the error of opening it for deletion or of the replace.
std::string replace_refused(DWORD code) {
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return "the file is open in another program";
  return error_text(code);
}

bool is_console(HANDLE file) {
  DWORD mode = 0;
  return GetConsoleMode(file, &mode);
}

// Opened for nothing but its attributes, shared with everyone, following links.
Handle open_for_attributes(const std::wstring& path) {
  return Handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// What a Windows call that fills a buffer of wide characters gives: `call(buffer, size)` returns the
// length written, or the size needed (null included) when the buffer is too small, or 0 on failure.
template <typename Call>
std::wstring filled_by(Call call) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
    if (length == 0) return {};
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(length);
  }
}

// The absolute form of `path`; `path` itself when Windows cannot make one.
std::wstring full_path(const std::wstring& path) {
  std::wstring full = filled_by([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
  return full.empty() ? path : full;
}

}  // namespace

std::filesystem::path to_path(const std::string& text) { return std::filesystem::path(widen(text)); }
std::string path_text(const std::filesystem::path& path) { return narrow(path.native()); }

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  if (last == '/' || last == '\\' || (directory.size() == 2 && last == ':')) return directory + name;
  // The separator the directory is written with; '/' (which Windows takes as well) when it has none.
  const bool backslash = directory.find('\\') != directory.npos && directory.find('/') == directory.npos;
  return directory + (backslash ? '\\' : '/') + name;
}

std::vector<std::string> command_line_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int k = 0; k < count; ++k) arguments.push_back(narrow(wide[k]));
  LocalFree(wide);
  return arguments;
}

namespace {
UINT console_output_code_page = 0;
void restore_console_code_page() {
  if (console_output_code_page) SetConsoleOutputCP(console_output_code_page);
}
}  // namespace

void prepare_standard_streams() {
  // Bytes as they are: the CSV's line ends are LF on every platform, so its files are the same everywhere.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A console shows what the program writes, UTF-8, as text; its own code page comes back at exit.
  if (is_console(GetStdHandle(STD_OUTPUT_HANDLE)) || is_console(GetStdHandle(STD_ERROR_HANDLE))) {
    console_output_code_page = GetConsoleOutputCP();
    if (console_output_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(restore_console_code_page);
  }
}

void* open_library(const std::string& path, std::string& why) {
  HMODULE module = LoadLibraryW(widen(path).c_str());
  if (!module) why = last_error_text();
  return reinterpret_cast<void*>(module);
}

Symbol find_symbol(void* library, const std::string& symbol) {
  // Through void (*)(), the generic function pointer type, as FARPROC declares no arguments.
  return reinterpret_cast<Symbol>(GetProcAddress(static_cast<HMODULE>(library), symbol.c_str()));
}

std::string executable_directory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::string text = narrow(path);
  return text.substr(0, text.find_last_of("\\/"));
}

// ---- Outputs ----
// A temporary file beside the destination, ".NAME.barlines-PID-RANDOM.tmp", deleted when its handle
// closes: should the process die before the commit, killed or not, Windows removes the file with the
// process's handles. Staging gives it a second name that outlives the handle, for the move at the commit.
// What a power loss leaves, a later run removes.

namespace {

// A copy of the open file `from` at the new file `path`, flushed to the disk, for a file system without
// hard links (FAT).
bool copy_to(HANDLE from, const std::string& path) {
  Handle to(CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER start{};
  if (!to || !SetFilePointerEx(from, start, nullptr, FILE_BEGIN)) return false;
  std::string buffer(1 << 20, '\0');
  for (DWORD read = 0;;) {
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return false;
    if (read == 0) break;
    DWORD written = 0;
    if (!WriteFile(to.value, buffer.data(), read, &written, nullptr) || written != read) return false;
  }
  return FlushFileBuffers(to.value);
}

void write_all(HANDLE file, std::string_view data, const std::string& given) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) {
      const DWORD code = GetLastError();
      if (given == "-" && (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED))
        throw OutputClosed("standard output closed");
      cannot_write(given, error_text(code));
    }
    data.remove_prefix(written);
  }
}

// A console takes text, not bytes: what is written to one goes as UTF-16, whatever its code page. (The
// writers' blocks end at line ends, so no character is split between two.)
void write_console(HANDLE console, std::string_view data, const std::string& given) {
  const std::wstring text = widen(data);
  for (size_t done = 0; done < text.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 14));
    if (!WriteConsoleW(console, text.data() + done, chunk, &written, nullptr) || written == 0)
      cannot_write(given, last_error_text());
    done += written;
  }
}

BOOL WINAPI on_console_event(DWORD) {
  restore_console_code_page();  // which the process's exit, by the default handler, does not
  std::lock_guard lock(temporaries_mutex);
  for (const std::string& name : temporaries()) DeleteFileW(widen(name).c_str());
  temporaries().clear();
  return FALSE;  // the default handler then ends the process, whose unstaged files go with its handles
}

}  // namespace

Destination inspect_path(const std::string& given) {
  Destination destination{given, given};
  const std::wstring wide = widen(given);
  // Devices (NUL, CON, COM1 and their kin, in whatever directory they are named, which Windows makes
  // \\.\NUL; a pipe \\.\pipe\NAME) are written as they are.
  if (full_path(wide).starts_with(L"\\\\.\\")) {
    destination.stream = true;
    return destination;
  }
  // A device by another name (under Wine, /dev/null is one), whose attributes Windows may not give.
  if (Handle device = open_for_attributes(wide); device && GetFileType(device.value) == FILE_TYPE_CHAR) {
    destination.stream = true;
    return destination;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) cannot_write(given, "a directory");
    // What the replace needs, the right to delete the file, is what another program holding it open
    // without sharing it refuses.
    Handle existing(CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (!existing) cannot_write(given, replace_refused(GetLastError()));
    // The file itself, by its final name: a symbolic link stays a link, and the file it leads to is
    // replaced.
    const std::wstring final_path = filled_by(
        [&](wchar_t* buffer, DWORD size) { return GetFinalPathNameByHandleW(existing.value, buffer, size, 0); });
    BY_HANDLE_FILE_INFORMATION information;
    if (final_path.empty() || !GetFileInformationByHandle(existing.value, &information))
      cannot_write(given, last_error_text());
    if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) cannot_write(given, "the file is read-only");
    destination.target = narrow(final_path);
    destination.exists = true;
    destination.links = information.nNumberOfLinks;
    return destination;
  }
  if (GetLastError() != ERROR_FILE_NOT_FOUND) cannot_write(given, last_error_text());
  const DWORD directory = GetFileAttributesW(widen(directory_of(destination.target)).c_str());
  if (directory == INVALID_FILE_ATTRIBUTES) cannot_write(given, last_error_text());
  if (!(directory & FILE_ATTRIBUTE_DIRECTORY)) cannot_write(given, error_text(ERROR_DIRECTORY));
  return destination;
}

TemporaryFile::TemporaryFile(const Destination& destination) : destination_(destination) {
  clean_once(directory_of(destination.target));
  name_ = temporary_beside(destination.target, GetCurrentProcessId());
  // Deleted when its handle closes, from the instant it exists: however the process ends before the
  // commit, the file goes with it.
  HANDLE file = CreateFileW(widen(name_).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    name_.clear();
    cannot_write(destination.given, last_error_text());
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

TemporaryFile::~TemporaryFile() {
  // An unstaged file goes with its handle; a staged one has a name to remove.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  else if (!name_.empty() && !committed_) {
    std::lock_guard lock(temporaries_mutex);
    DeleteFileW(widen(name_).c_str());
    temporaries().erase(name_);
  }
}

void TemporaryFile::write(std::string_view data) {
  write_all(reinterpret_cast<HANDLE>(handle_), data, destination_.given);
}

// The replaced file's attributes, security and creation time come over at the commit (ReplaceFileW).
void TemporaryFile::finish() {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) cannot_write(destination_.given, last_error_text());
}

void TemporaryFile::stage() {
  if (handle_ == -1) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  std::lock_guard lock(temporaries_mutex);
  // A second name that outlives the handle, whose name then goes: a hard link, or a copy where the file
  // system has none.
  const std::string staged = temporary_beside(destination_.target, GetCurrentProcessId());
  if (!CreateHardLinkW(widen(staged).c_str(), widen(name_).c_str(), nullptr) && !copy_to(file, staged)) {
    const std::string why = last_error_text();
    DeleteFileW(widen(staged).c_str());
    cannot_write(destination_.given, why);
  }
  name_ = staged;
  temporaries().insert(name_);
  handle_ = -1;
  if (!CloseHandle(file)) cannot_write(destination_.given, last_error_text());
}

void TemporaryFile::commit() {
  stage();
  std::lock_guard lock(temporaries_mutex);
  // Full paths: a bare file name has no directory part, which ReplaceFileW under Wine takes for "".
  const std::wstring from = full_path(widen(name_)), to = full_path(widen(destination_.target));
  // An existing file is replaced the way Windows saves documents: the new file takes over the old one's
  // attributes, security and creation time, in one step.
  bool moved = destination_.exists &&
               ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  if (!moved) {
    const DWORD code = destination_.exists ? GetLastError() : ERROR_FILE_NOT_FOUND;
    // No file to replace (any longer), or, without a backup name, the old one already gone: the
    // temporary file is moved into place.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_UNABLE_TO_MOVE_REPLACEMENT)
      cannot_write(destination_.given, replace_refused(code));
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      cannot_write(destination_.given, last_error_text());
  }
  temporaries().erase(name_);
  committed_ = true;
}

StreamWriter::StreamWriter(const Destination& destination) : destination_(destination) {
  opened_ = destination.given != "-";
  HANDLE file = opened_ ? CreateFileW(widen(destination.target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr)
                        : GetStdHandle(STD_OUTPUT_HANDLE);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) {
    opened_ = false;
    cannot_write(destination.given, last_error_text());
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  console_ = is_console(file);
}

StreamWriter::~StreamWriter() {
  if (opened_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void StreamWriter::write(std::string_view block) {
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  console_ ? write_console(file, block, destination_.given) : write_all(file, block, destination_.given);
}

void StreamWriter::close() {
  if (!opened_) return;
  opened_ = false;
  if (!CloseHandle(reinterpret_cast<HANDLE>(handle_))) cannot_write(destination_.given, last_error_text());
}

void write_stream(const Destination& destination, const std::vector<std::string_view>& blocks) {
  StreamWriter writer(destination);
  for (std::string_view block : blocks) writer.write(block);
  writer.close();
}

void remove_stale_temporaries(const std::string& directory) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = widen(join_path(directory, ".*" + std::string(temporary_marker) + "*" +
                                                          std::string(temporary_suffix)));
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = narrow(found.cFileName), path = join_path(directory, name);
    const unsigned long pid = temporary_owner(name);
    if (pid == 0) continue;
    bool gone;
    if (pid == GetCurrentProcessId()) {
      // Windows reuses process ids soon (Wine all the more): one of ours only if this run made it. An
      // unstaged one of ours is to be deleted on close already, and cannot be removed twice.
      std::lock_guard lock(temporaries_mutex);
      gone = !temporaries().count(path);
    } else {
      HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
      // No such process; a live one may still refuse access.
      gone = !process && GetLastError() == ERROR_INVALID_PARAMETER;
      if (process) CloseHandle(process);
    }
    if (gone) DeleteFileW(widen(path).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void interrupt_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

namespace {

// Windows compares names without case.
std::wstring upper_case(const std::wstring& text) {
  std::wstring upper(text.size(), L'\0');
  const int length = static_cast<int>(text.size());
  if (!LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, upper.data(), length, nullptr,
                     nullptr, 0))
    return text;
  return upper;
}

// A file by its volume and its number there; a console or a pipe, which has none, by its handle.
FileIdentity handle_identity(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information))
    return {"handle:" + std::to_string(reinterpret_cast<std::uintptr_t>(handle)), false};
  return {std::to_string(information.dwVolumeSerialNumber) + ":" + std::to_string(information.nFileIndexHigh) + ":" +
              std::to_string(information.nFileIndexLow),
          !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)};
}

// What `path` names: the file there, or for one still to be made the nearest directory that exists and
// the names below it, in upper case; a device by its name.
FileIdentity path_identity(const std::wstring& path) {
  const std::wstring full = full_path(path);
  if (full.starts_with(L"\\\\.\\")) return {narrow(upper_case(full)), false};
  if (Handle file = open_for_attributes(full)) return handle_identity(file.value);
  const size_t separator = full.find_last_of(L"\\/");
  if (separator == std::wstring::npos || separator + 1 == full.size()) return {};
  const FileIdentity directory = path_identity(full.substr(0, separator == 2 ? 3 : separator));
  if (directory.key.empty()) return {};
  return {directory.key + "\\" + narrow(upper_case(full.substr(separator + 1))), true};
}

}  // namespace

FileIdentity output_identity(const std::string& given) {
  return given == "-" ? handle_identity(GetStdHandle(STD_OUTPUT_HANDLE)) : path_identity(widen(given));
}

FileIdentity input_identity(const std::string& given) {
  return given == "-" ? handle_identity(GetStdHandle(STD_INPUT_HANDLE)) : path_identity(widen(given));
}

// A console, not merely a character device: NUL is one too.
bool standard_error_is_terminal() { return is_console(GetStdHandle(STD_ERROR_HANDLE)); }

const char* clear_progress_line() {
  // The legacy console knows no terminal escapes: the bar is overwritten with blanks.
  return "\r                                                                        \r";
}

unsigned usable_cores() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
    return std::max(1u, std::thread::hardware_concurrency());
  unsigned count = 0;
  for (; process; process &= process - 1) ++count;
  return count;
}

bool decode_code_page(std::string_view bytes, CodePage code_page, std::string& utf8) {
  static constexpr UINT pages[] = {54936, 1251, 1252};
  UINT page = pages[static_cast<int>(code_page)];
  if (bytes.empty()) return utf8.clear(), true;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  const int size = static_cast<int>(bytes.size());
  int wide_length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (wide_length <= 0 && code_page == CodePage::gb18030) {
    page = 936;  // GBK, where the system lacks GB18030 (Wine does), covers what Chinese exports write
    wide_length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  }
  if (wide_length <= 0) return false;
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), wide_length);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  utf8.assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), length, nullptr, nullptr);
  return true;
}

}  // namespace barlines::cli
