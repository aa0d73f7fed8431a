// The engine's C interface: the command's reader, formulas and live engine as C functions for Python.
//
// Conventions, shared by every function (a "door") of libbarlines_engine.so:
// - Every door is `BARLINES_ENGINE_API int barlines_engine_NAME(...)`, returning a status: 0 on success,
//   else one of the codes below; results come back through pointer arguments.
// - On failure the door's thread keeps a message, `barlines_engine_last_error()`, valid until that
//   thread's next call; Python raises it as ValueError (invalid input), OSError (a file, the library) or
//   MemoryError.
// - A buffer the engine allocates for the caller is released with `barlines_engine_free`.
// - Only `barlines_engine_*` symbols are exported (the version script and hidden visibility).
//
// Adding a door:
// 1. Declare it below, in its own block, and define it in its own source (reading.cpp, formulas.cpp,
//    live.cpp), listed in cli/engine/CMakeLists.txt.
// 2. Write its body inside `return barlines::engine::guarded([&] { ... });`: an Error thrown from the
//    command's code becomes BARLINES_ENGINE_INVALID with its message, an `engine::Failure` carries a
//    code of its own, anything else is caught there too. Hand out text with `engine::copy_out`, arrays
//    with `engine::allocate<T>(count)`; the line library (loaded as the command loads it) is
//    `engine::library()`.
// 3. In Python, bind it with `_engine.door("barlines_engine_NAME", argtypes)`: the returned function
//    raises the engine's message as the matching exception; `_engine.text_out()`/`take_text` receive
//    text and free its buffer, `_engine.free` frees any other.
#ifndef BARLINES_ENGINE_H
#define BARLINES_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define BARLINES_ENGINE_API extern "C" __attribute__((visibility("default")))
#else
#define BARLINES_ENGINE_API __attribute__((visibility("default")))
#endif

enum {
  BARLINES_ENGINE_OK = 0,
  BARLINES_ENGINE_INVALID = 1,   // the input or the arguments are at fault
  BARLINES_ENGINE_SYSTEM = 2,    // a file or the library could not be opened, read or written
  BARLINES_ENGINE_MEMORY = 3,    // an allocation failed
  BARLINES_ENGINE_INTERNAL = 4,  // anything else: a fault of the engine itself
};

// The engine's version, the project's ("0.1.0"); a static string.
BARLINES_ENGINE_API const char* barlines_engine_version(void);
// The message of the calling thread's last failed door ("" when it had none); valid until its next call.
BARLINES_ENGINE_API const char* barlines_engine_last_error(void);
// Releases a buffer the engine handed out; null is ignored.
BARLINES_ENGINE_API void barlines_engine_free(void* buffer);

// Loads the line library that the doors call from then on: `path`, or, when null or empty, the one
// beside the engine, then the platform's search (as the command looks beside its executable).
BARLINES_ENGINE_API int barlines_engine_load_library(const char* path);
// The path of the loaded library, loading it as above when none is: a buffer of `*length` bytes (no NUL).
BARLINES_ENGINE_API int barlines_engine_library_path(char** text, size_t* length);

// The function list that `barlines list` prints, as UTF-8 text of `*length` bytes (no NUL).
BARLINES_ENGINE_API int barlines_engine_function_list(char** text, size_t* length);

// Bars read as the command reads them: the bar file at `path` ("-": standard input; gzip and every
// encoding the command reads), or, where `text` is not null, the `text_length` bytes of `text`, named
// `path` in messages. `options` holds `option_count` pairs of NUL-ended words, a reading option as the
// command line gives it and its value ("--map", "close=adj_close", "--date-order", "dmy"). Out: `*count`
// bar records (tagBARDATA, oldest first), each bar's date YYYYMMDD, time of day in seconds and fraction
// of a second in nanoseconds, and the reader's notes (each ended by a newline); five buffers to free.
BARLINES_ENGINE_API int barlines_engine_read_bars(const char* path, const char* text, size_t text_length,
                                                  const char* const* options, size_t option_count, void** records,
                                                  int32_t** dates, int32_t** seconds, int32_t** nanoseconds,
                                                  size_t* count, char** notes, size_t* notes_length);
// A column of `count` date texts (each `lengths[k]` bytes at `texts[k]`) read as the reader reads a bar
// file's dates; `date_order` 'd' (day first), 'm' (month first) or 0 (as the dates decide). Out: each
// text's date YYYYMMDD, time of day in seconds and fraction of a second in nanoseconds, into the
// caller's arrays of `count`.
BARLINES_ENGINE_API int barlines_engine_read_dates(const char* const* texts, const size_t* lengths, size_t count,
                                                   char date_order, int32_t* dates, int32_t* seconds,
                                                   int32_t* nanoseconds);
// What a column name means by the reader's one table of names, in any of its languages: "open", "high",
// "low", "close", "volume", "tickvol", "amount", "date", "datetime", "timestamp", "opentime", "time", or
// "" for none.
BARLINES_ENGINE_API int barlines_engine_column_kind(const char* name, size_t name_length, char** kind,
                                                    size_t* kind_length);

// Formulas computed over bars, as the command computes them: `path`, when neither null nor empty, names
// a formula file (NAME = FORMULA a line); otherwise `text` (`text_length` bytes) holds one formula, or one
// a line, named or bare. `bars` is `bar_count` bar records (tagBARDATA), oldest first. Out: the number
// of output lines, their names (each ended by a newline), their values (line after line, `bar_count`
// floats each, NaN before a line's first valid index) and first valid indices; three buffers to free.
BARLINES_ENGINE_API int barlines_engine_formula(const char* text, size_t text_length, const char* path, const void* bars,
                                                size_t bar_count, size_t* line_count, char** names, size_t* names_length,
                                                float** values, int64_t** firsts);

// A live stream: formulas (as for barlines_engine_formula) kept up to date over bars that arrive one
// at a time, each value the whole computation's on the bars so far. Out: the stream (closed with
// barlines_engine_stream_close), the number of lines and their names (each ended by a newline; a
// buffer to free).
BARLINES_ENGINE_API int barlines_engine_stream_open(const char* text, size_t text_length, const char* path, void** stream,
                                                    size_t* line_count, char** names, size_t* names_length);
// Appends `count` bar records (tagBARDATA), oldest first. Out: the lowest bar index whose values changed
// (the old bar count, unless a line's first valid element arrived and changed values before it) and,
// unless `last` is null, the lines' values at the last bar (`line_count` floats, NaN before a line's
// first valid index).
BARLINES_ENGINE_API int barlines_engine_stream_append(void* stream, const void* bars, size_t count, size_t* from,
                                                      float* last);
// Replaces the last bar with `bar` (one record); out as for append.
BARLINES_ENGINE_API int barlines_engine_stream_revise(void* stream, const void* bar, size_t* from, float* last);
// The values at bars [from, from + count), bar after bar (`line_count` floats each, NaN before a line's
// first valid index), and, unless `firsts` is null, each line's first valid index.
BARLINES_ENGINE_API int barlines_engine_stream_values(void* stream, size_t from, size_t count, float* values,
                                                      int64_t* firsts);
// Releases a stream; null is ignored.
BARLINES_ENGINE_API void barlines_engine_stream_close(void* stream);

#ifdef __cplusplus

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace barlines::cli {
class Library;
}

namespace barlines::engine {

// A failure with a status other than BARLINES_ENGINE_INVALID.
struct Failure : std::runtime_error {
  Failure(int code, const std::string& message) : std::runtime_error(message), status(code) {}
  int status;
};

// Records the outcome for barlines_engine_last_error(): clears the message on success.
int fail(int status, const char* message);
int failure_of_current_exception();

// Runs a door's body, turning whatever it throws into a status and the thread's message.
template <class Body>
int guarded(Body&& body) noexcept {
  try {
    body();
    return fail(BARLINES_ENGINE_OK, "");
  } catch (...) {
    return failure_of_current_exception();
  }
}

// An uninitialised array for the caller, which frees it with barlines_engine_free; throws bad_alloc.
template <class T>
T* allocate(size_t count) {
  if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
  void* memory = std::malloc(count ? count * sizeof(T) : 1);
  if (!memory) throw std::bad_alloc();
  return static_cast<T*>(memory);
}

// `text` handed to the caller as a buffer and its length.
void copy_out(std::string_view text, char** buffer, size_t* length);

// The loaded line library, loaded beside the engine on first use; loads are serialised, and a library
// once handed out stays loaded for the life of the process.
const cli::Library& library();

}  // namespace barlines::engine

#endif

#endif
