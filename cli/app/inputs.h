// The bar files of a run: --bars expanded (directories listed, one file named twice refused), and the
// bars of each read when its turn comes.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "platform/file_bytes.h"
#include "reading/bar_text.h"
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

// "out of memory reading NAME (SIZE)".
std::string out_of_memory_reading(const std::string& path);

// What `read(text, name)` makes of the text of the bar file `path` ("-": standard input), or an Error in
// words when the file shrank meanwhile or memory ran out.
template <typename Read>
auto read_whole(const std::string& path, Read&& read) -> decltype(read(std::declval<const Bytes&>(), path)) {
  const std::string name = display_name(path);
  try {
    const Bytes text = read_bar_text(path);
    return read_intact(text, name, [&] { return read(text, name); });
  } catch (const std::bad_alloc&) {
    throw Error(out_of_memory_reading(path));
  }
}

}  // namespace barlines::cli
