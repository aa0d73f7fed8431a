// Every bad input ends in one Error: a single line that names the file, line and column or the
// argument at fault. main prints it after "barlines: " and exits with status 1.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "common/quote.h"

namespace barlines::cli {

// The message is made printable as the Error is made (quote.h), so that whatever input it quotes, a NUL
// or a terminal escape included, reaches standard error as text, bounded in length.
struct Error : std::runtime_error {
  explicit Error(std::string_view message) : std::runtime_error(printable(message, message_limit)) {}
};

// A fault in an input's text, raised where its place is known, before the input's name is: the reader
// names the input once, at its boundary (in_input). `line` 0: the whole input; `column` 0: the whole line.
struct TextError : std::runtime_error {
  TextError(int at_line, int at_column, const std::string& what)
      : std::runtime_error(what), line(at_line), column(at_column) {}
  int line, column;
};

// "NAME:LINE:COLUMN: what", "NAME:LINE: what" or "NAME: what".
inline Error in_input(const TextError& e, const std::string& name) {
  std::string place = name;
  if (e.line) place += ":" + std::to_string(e.line);
  if (e.line && e.column) place += ":" + std::to_string(e.column);
  return Error(place + ": " + e.what());
}

// Standard output was closed by its reader (`barlines | head`): the process ends quietly, as by SIGPIPE.
struct OutputClosed : Error {
  using Error::Error;
};

}  // namespace barlines::cli
