// The command line: `barlines [LINE...] [options]` and `barlines list`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reading/bars.h"
#include "writing/writers.h"

namespace barlines::cli {

enum class ChartFormat { svg, html };

struct Options {
  std::vector<std::string> lines;          // formulas; the default set when neither these nor files are given
  std::vector<std::string> formula_files;  // --formulas, in order
  std::vector<std::string> bars;   // files or directories; the embedded sample when empty
  std::string library;             // --lib
  std::string output;              // -o: a file, or a directory for several bar files
  std::string chart;               // --chart: an .svg or .html file, or a directory for several bar files
  std::optional<ChartFormat> chart_format;  // --chart-format; a file's extension decides without it
  Format format = Format::csv;
  ReadOptions reading;  // --map, --columns, --date-order, --by
  unsigned jobs = 0;  // 0: one per core
  bool follow = false;  // --follow: rows for the bars appended to the one bar file
};

// The lines computed when none is given.
const std::vector<std::string>& default_lines();

enum class Action { compute, list, help };

struct Command {
  Action action = Action::compute;
  Options options;
  std::string help;  // the --help text, for Action::help
};

// Throws an Error with a one-line message for a bad command line.
Command parse_command_line(int argc, char** argv);

}  // namespace barlines::cli
