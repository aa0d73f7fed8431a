// Fuzzes the command line: any arguments (split at NUL bytes), with the options and values that matter
// made likely (--map and its FIELD=COLUMN lists above all), give a command or one Error, whose message
// is one printable line of bounded length; never a crash or another exception.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "common/error.h"
#include "message_checks.h"
#include "reading/bars.h"

using namespace barlines::cli;

namespace {

const char* const words[] = {"--map",  "--bars",  "-o",      "--chart", "--format", "json",      "csv",
                             "-j",     "--jobs",  "--lib",   "list",    "--",       "A9(A1, 12)", "close=adj_close",
                             "stamp=time", "priceA=none,extraB=turnover", "-", "=", ",", "--help"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> arguments{"barlines"};
  while (input.remaining_bytes() > 0 && arguments.size() < 40) {
    if (input.ConsumeBool())
      arguments.push_back(input.PickValueInArray(words));
    else
      arguments.push_back(input.ConsumeRandomLengthString(300).c_str());  // an argument ends at a NUL
  }
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  try {
    parse_command_line(static_cast<int>(arguments.size()), argv.data());
  } catch (const Error& e) {
    fuzz::require_printable_message(e.what());
  }
  // --map's values on their own, as many as the command line would take.
  Mapping mapping;
  for (size_t k = 1; k < arguments.size(); ++k) {
    try {
      apply_map_option(mapping, arguments[k]);
    } catch (const Error& e) {
      fuzz::require_printable_message(e.what());
    }
  }
  return 0;
}
