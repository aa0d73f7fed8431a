// barlines: the replacement host. It computes lines from stored bars by calling the library.
#include <cstdio>
#include <exception>

#include "error.h"
#include "functions.h"
#include "options.h"
#include "run.h"

int main(int argc, char** argv) {
  using namespace barlines::cli;
  try {
    const Command command = parse_command_line(argc, argv);
    switch (command.action) {
      case Action::help: std::fputs(command.help.c_str(), stdout); return 0;
      case Action::list: std::fputs(function_list().c_str(), stdout); return 0;
      case Action::compute: return run(command.options);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "barlines: %s\n", e.what());
  }
  return 1;
}
