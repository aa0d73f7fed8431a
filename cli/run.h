// The driver: bar files in, one output per file, computed in parallel, written only when all succeed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bars.h"
#include "writers.h"

namespace barlines::cli {

enum class ChartFormat { svg, html };

struct Options {
  std::vector<std::string> lines;  // expressions; the default set when empty
  std::vector<std::string> bars;   // files or directories; the embedded sample when empty
  std::string library;             // --lib
  std::string output;              // -o: a file, or a directory for several bar files
  std::string chart;               // --chart: an .svg or .html file, or a directory for several bar files
  std::optional<ChartFormat> chart_format;  // --chart-format; a file's extension decides without it
  Format format = Format::csv;
  ReadOptions reading;  // --map, --columns, --date-order, --by
  unsigned jobs = 0;  // 0: one per core
};

// The lines computed when none is given.
const std::vector<std::string>& default_lines();

// Runs one command; bad input throws an Error after removing whatever it had begun to write. Returns the
// exit status (1 when some bar file failed: each failure has been reported on standard error).
int run(const Options& options);

}  // namespace barlines::cli
