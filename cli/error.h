// Every bad input ends in one Error: a single line that names the file, line and column or the
// argument at fault. main prints it after "barlines: " and exits with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace barlines::cli {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace barlines::cli
