// The command line: `barlines [LINE...] [options]` and `barlines list`.
#pragma once

#include "run.h"

namespace barlines::cli {

enum class Action { compute, list, help };

struct Command {
  Action action = Action::compute;
  Options options;
  std::string help;  // the --help text, for Action::help
};

// Throws an Error with a one-line message for a bad command line.
Command parse_command_line(int argc, char** argv);

}  // namespace barlines::cli
