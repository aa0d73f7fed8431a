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

// Standard output was closed by its reader (`barlines | head`): the process ends quietly, as by SIGPIPE.
struct OutputClosed : Error {
  using Error::Error;
};

}  // namespace barlines::cli
