// Output planning: where each input's lines and chart go, decided before anything is computed, every
// destination told apart from the others and from every bar file by what it is, not by its spelling;
// and the directories made for them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/inputs.h"
#include "app/options.h"

namespace barlines::cli {

// Where one input's lines and chart go.
struct Placement {
  std::string output;  // "-": standard output
  std::string chart;   // empty: none
  ChartFormat chart_format = ChartFormat::svg;
};

struct OutputPlan {
  std::vector<Placement> places;         // one for each input, in their order
  std::string index;                     // the page that lists HTML charts in a directory; empty: none
  std::vector<std::string> directories;  // to be made before anything is written
};

// The option itself for one bar file, unless it names a directory (one that exists, or a name ending in
// a separator); for several, for the series of --by and for the files of a --bars directory,
// DIRECTORY/<stem>.csv, .json, .ndjson, .svg or .html. An Error for two outputs that are one file and
// for an output that is a file the run reads (one of `bar_files`, before any split, a formula file, the
// library), however either is named.
OutputPlan plan_outputs(const std::vector<Input>& inputs, const Options& options, const Inputs& bar_files);

// The directories of a plan, made; those made here are removed again, when empty, unless kept.
class OutputDirectories {
 public:
  explicit OutputDirectories(const std::vector<std::string>& directories);  // an Error when one cannot be made
  OutputDirectories(const OutputDirectories&) = delete;
  OutputDirectories& operator=(const OutputDirectories&) = delete;
  ~OutputDirectories();
  void keep() { made_.clear(); }

 private:
  void remove_empty();
  std::vector<std::filesystem::path> made_;  // each level made, outermost first
};

}  // namespace barlines::cli
