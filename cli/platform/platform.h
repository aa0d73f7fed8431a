// What differs between Linux and Windows: loading a shared library and finding its symbols, where the
// executable lives, file names and arguments as text, the outputs, and the terminal. posix.cpp is
// the POSIX side, windows.cpp the Windows one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>


namespace barlines::cli {

// The library's file name on this platform, looked up beside the executable and then by the
// platform's own search.
extern const char* const library_file_name;

// Null on failure, with the platform's reason in `why`.
void* open_library(const std::string& path, std::string& why);
// The address `symbol` names in the library, null when it has none.
using Symbol = void (*)();
Symbol find_symbol(void* library, const std::string& symbol);

// The directory of the running executable, empty when it cannot be found.
std::string executable_directory();

// Every text in the program is UTF-8, file names included; these convert at the file system.
std::filesystem::path to_path(const std::string& text);
std::string path_text(const std::filesystem::path& path);
// DIRECTORY/NAME, with the separator the directory is written with.
std::string join_path(const std::string& directory, const std::string& name);

// What a path leads to, however it is spelled: every name of one file has the same key (symbolic and
// hard links, "." and "..", case where the system ignores it, and the names of a descriptor such as
// /dev/stdout). A file still to be made is keyed by the directory it would be made in and its name there,
// links followed to where they would make it. Outputs are compared by it with each other and with the
// inputs, so that no run writes two outputs into one file or an output over a bar file.
struct FileIdentity {
  std::string key;
  bool regular = false;  // a regular file, or one still to be made: no device, FIFO, socket or console
};
// The output `given` ("-": standard output); an Error "cannot write ..." when it cannot be reached.
FileIdentity output_identity(const std::string& given);
// The bar file `given` ("-": standard input); an empty key when it cannot be reached (reading it says why).
FileIdentity input_identity(const std::string& given);

// The command's arguments in UTF-8, argv[0] included.
std::vector<std::string> command_line_arguments(int argc, char** argv);
// Standard output and error carry the program's bytes unchanged, and a console shows them as UTF-8;
// standard input, output and error, closed at the start, are opened to the null device. Call first.
void prepare_standard_streams();

// ---- Outputs ----
//
// A destination is either a file, replaced whole (a temporary file beside it, flushed to the disk, then
// moved over it), or a stream (a device, a FIFO, a socket, "-" for standard output), written straight
// through. A symbolic link stays a link: the file it leads to is replaced. A name of a descriptor of the
// process (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is that descriptor, written through, whatever it is
// open to: a file appended to stays appended to. A file with several hard links
// is replaced under the given name only: its other names keep the earlier content (`links` says so).
// A replaced file keeps its permissions, and its owner where the process may set it.
struct Destination {
  std::string given;   // as named: for messages; "-" is standard output
  std::string target;  // file: the path replaced, a link's final target; stream: the path opened
  bool stream = false;
  int descriptor = -1;   // stream: the descriptor written through (POSIX; 1 for "-"), -1 to open `target`
  bool exists = false;   // file: there is one now
  unsigned links = 0;    // file: the hard links of the existing file
};

// What the destination is, and whether it can be written: an Error (naming it) for a directory, a
// read-only file, a directory that is missing or cannot be written in, a loop of links.
Destination inspect_destination(const std::string& given);

// A file being written beside its destination, not visible under the destination's name until
// committed; removed when destroyed uncommitted, and by the handler of interrupt_cleanup() when the
// process is stopped by a signal. Where the file system has them it has no name at all until the
// commit, so that even a killed process leaves nothing behind; otherwise its name tells a later run
// (remove_stale_temporaries) whose it was.
class TemporaryFile {
 public:
  explicit TemporaryFile(const Destination& destination);  // an Error when it cannot be made
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  void write(std::string_view data);  // an Error on failure (the disk full, say)
  // Flushes to the disk and gives the file the destination's mode and owner; an Error on failure.
  void finish();
  // Gives the finished file its temporary name beside the destination, if it has none yet, and closes
  // it: after this only the move remains. An Error on failure.
  void stage();
  // Moves the staged (or finished) file over the destination; an Error on failure.
  void commit();
  const Destination& destination() const { return destination_; }

 private:
  Destination destination_;
  std::intptr_t handle_ = -1;  // a file descriptor (a HANDLE on Windows), -1 once closed
  std::string name_;           // the temporary's path while it has one
  int64_t written_ = 0;        // bytes written so far
  bool committed_ = false;
};

// A stream destination held open while it is written block by block, so that a pipe gets the text as
// it is made. An Error when it cannot be opened, and on any failed write or close.
class StreamWriter {
 public:
  explicit StreamWriter(const Destination& destination);
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;
  ~StreamWriter();  // closes what it opened, if close() was not reached

  void write(std::string_view block);
  void close();

 private:
  Destination destination_;
  std::intptr_t handle_ = -1;  // a file descriptor (a HANDLE on Windows)
  bool opened_ = false;        // by this writer, which closes it; standard output is left open
  bool console_ = false;       // Windows: a console, written as UTF-16
};

// Writes blocks, in order, straight to a stream destination; an Error on any failed write or close.
void write_stream(const Destination& destination, const std::vector<std::string_view>& blocks);

// Removes, from `directory`, the temporary files of earlier runs whose process is gone (killed, or the
// machine lost power).
void remove_stale_temporaries(const std::string& directory);

// Makes an interrupt, a termination or a hang-up (SIGINT, SIGTERM, SIGHUP; Ctrl+C or closing the console
// on Windows) remove every temporary file first; the process then ends by that signal. A write to a
// closed pipe, or beyond the file-size limit, becomes an error instead of a signal. Call before starting
// any thread.
void interrupt_cleanup();

bool standard_error_is_terminal();
// What returns to the start of the progress bar's line and blanks it.
const char* clear_progress_line();

// The legacy code pages bar files are written in where they are not UTF-8.
enum class CodePage { gb18030, windows1251, windows1252 };
// `bytes` in `code_page` as UTF-8; false when some bytes are no text in it.
bool decode_code_page(std::string_view bytes, CodePage code_page, std::string& utf8);

// The cores this process may run on (its affinity: `taskset`, a container's CPU set), at least 1.
unsigned usable_cores();

}  // namespace barlines::cli
