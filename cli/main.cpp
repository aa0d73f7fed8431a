// barlines: the replacement host. It computes lines from stored bars by calling the library.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "error.h"
#include "functions.h"
#include "options.h"
#include "platform.h"
#include "quote.h"
#include "run.h"

namespace {

using namespace barlines::cli;

int dispatch(int argc, char** argv) {
  const Command command = parse_command_line(argc, argv);
  switch (command.action) {
    case Action::help: write_stream(inspect_destination("-"), {command.help}); return 0;
    case Action::list: write_stream(inspect_destination("-"), {function_list()}); return 0;
    case Action::compute: return run(command.options);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  interrupt_cleanup();
  int status = 1;
  try {
    status = dispatch(argc, argv);
  } catch (const OutputClosed&) {
    // Nothing is left to say to a reader that has gone: end as a pipe's writer conventionally does.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    return 128 + SIGPIPE;
  } catch (const std::exception& e) {
    print_message(e.what());
  }
  // Standard output is written only by write(), but its close can still report a lost write (on a
  // network file system, say).
  if (std::fclose(stdout) != 0 && status == 0) {
    print_message(std::string("cannot write standard output: ") + std::strerror(errno));
    status = 1;
  }
  return status;
}
