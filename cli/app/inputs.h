// The bar files of a run: --bars expanded (directories listed, one file named twice refused), and the
// bars of each read when its turn comes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reading/bars.h"

namespace barlines::cli {

struct Input {
  std::string name;  // as given, for messages and the JSON "bars"; "-" for standard input
  std::string stem;  // what its outputs in a directory are named after
  bool embedded = false;
  std::shared_ptr<Bars> bars;  // read already: one series of a file split by --by
};

// The bar files named by --bars, before any is split; `directory` is the first of them that was a
// directory, whose files always go to directories of outputs.
struct Inputs {
  std::vector<Input> files;
  std::string directory;
};

// "standard input" for "-", else the name as given.
std::string display_name(const std::string& path);

// The files of --bars (the embedded sample when there are none), a directory's bar files in name order;
// an Error for a directory without any, a missing file that looks like a line, and one file named twice
// however spelled.
Inputs expand_inputs(const std::vector<std::string>& bars);

// The bars of an input, read on up to `threads` threads.
Bars load_bars(const Input& input, const ReadOptions& options, unsigned threads);

}  // namespace barlines::cli
