// Fuzzes the command's reading of bar files: any text gives bars in date order or one Error that names
// the file and is one printable line of bounded length, never a crash, a hang or another exception.
// tools/fuzz lets its inputs grow past 64 KiB, the bound on one line.
#include <cstdint>
#include <string_view>

#include "common/error.h"
#include "message_checks.h"
#include "reading/bars.h"
#include "reading/csv.h"

using namespace barlines::cli;
using fuzz::require;

namespace {

bool names_the_file(const Error& e) {
  fuzz::require_printable_message(e.what());
  return std::string_view(e.what()).starts_with("fuzz.csv:");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Every record of the text, as the generic reader sees it.
  try {
    CsvReader reader(text, "fuzz.csv");
    CsvRecord record;
    int line = 0;
    while (reader.next(record)) {
      require(!record.fields.empty() && record.line > line);
      line = record.line;
    }
  } catch (const Error& e) {
    require(names_the_file(e));
  }
  try {
    const Bars bars = read_bars(text, "fuzz.csv", ReadOptions{});
    require(!bars.bars.empty() && bars.dates.size() == bars.bars.size() && bars.seconds.size() == bars.bars.size());
    for (size_t i = 1; i < bars.bars.size(); ++i)
      require(bars.dates[i - 1] < bars.dates[i] ||
              (bars.dates[i - 1] == bars.dates[i] && bars.seconds[i - 1] < bars.seconds[i]));
  } catch (const Error& e) {
    require(names_the_file(e));
  }
  // The same text as one file of many instruments, told apart by its first column.
  try {
    ReadOptions by;
    by.by = "ticker";
    std::vector<std::string> notes;
    for (const Bars& bars : read_bars_by(text, "fuzz.csv", by, notes)) require(!bars.bars.empty() && !bars.name.empty());
  } catch (const Error& e) {
    require(names_the_file(e));
  }
  return 0;
}
