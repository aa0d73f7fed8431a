// barlines, the command: it computes lines from stored bars by calling the library.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "app/follow.h"
#include "app/options.h"
#include "app/run.h"
#include "common/error.h"
#include "common/quote.h"
#include "lines/functions.h"
#include "platform/platform.h"

namespace {

using namespace barlines::cli;

int dispatch(int argc, char** argv) {
  std::vector<std::string> arguments = command_line_arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  const Command command = parse_command_line(static_cast<int>(pointers.size()), pointers.data());
  switch (command.action) {
    case Action::help: write_stream(inspect_destination("-"), {command.help}); return 0;
    case Action::list: write_stream(inspect_destination("-"), {function_list()}); return 0;
    case Action::compute: return command.options.follow ? follow(command.options) : run(command.options);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  prepare_standard_streams();
  int status = 1;
  try {
    interrupt_cleanup();
    status = dispatch(argc, argv);
  } catch (const OutputClosed&) {
    // Nothing is left to say to a reader that has gone: end as a pipe's writer conventionally does
    // (Windows has no such signal: a failed write there is an error like any other).
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    return 128 + SIGPIPE;
#endif
  } catch (const std::bad_alloc&) {
    print_message("out of memory");
  } catch (const std::system_error& e) {
    // A thread that cannot start (a limit on processes or memory), say.
    print_message(std::string("the system refused: ") + e.what());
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
