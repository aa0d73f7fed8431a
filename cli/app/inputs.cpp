// The bar files of a run, and the reading of each.
#include "app/inputs.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/file_names.h"
#include "common/error.h"
#include "common/quote.h"
#include "lines/formulas.h"
#include "platform/platform.h"
#include "reading/bar_text.h"
#include "reading/sample.h"

namespace barlines::cli {

namespace fs = std::filesystem;

namespace {

// The stem is taken before the name is moved from; the other order would derive it from a
// moved-from string.
Input file_input(std::string name) {
  Input input;
  input.stem = name == "-" ? "standard-input" : bar_file_stem(name);
  input.name = std::move(name);
  return input;
}

// Decides by a trial parse whose result is discarded. Only an Error means no; other exceptions
// pass through to the caller.
bool looks_like_a_line(const std::string& text) {
  try {
    Place place;
    place.text = text;
    parse_formula(std::move(place));
    return true;
  } catch (const Error&) {
    return false;
  }
}

// One bar file named twice, however spelled, would be computed twice into one output.
void refuse_repeats(const std::vector<Input>& files) {
  // The pointers refer to elements of files, which must not change while this map is in use.
  std::map<std::string, const Input*> seen;
  for (const Input& file : files) {
    const FileIdentity identity = input_identity(file.name);
    // Inputs without a key, or not marked regular, are exempt from the comparison.
    if (identity.key.empty() || !identity.regular) continue;
    // try_emplace leaves an existing entry alone, so the message names the first spelling given.
    const auto [slot, fresh] = seen.try_emplace(identity.key, &file);
    if (fresh) continue;
    const std::string& first = slot->second->name;
    throw Error("--bars " + printable(display_name(file.name)) +
                (first == file.name ? ": given twice" : ": the same file as " + printable(display_name(first))));
  }
}

}  // namespace

std::string display_name(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string out_of_memory_reading(const std::string& path) {
  std::error_code error;
  // The error code keeps file_size from throwing while another failure is being reported. The size
  // is then left out, as it is for standard input or an empty file.
  const uintmax_t size = path == "-" ? 0 : fs::file_size(to_path(path), error);
  return "out of memory reading " + display_name(path) + (error || size == 0 ? "" : " (" + size_text(size) + ")");
}

Inputs expand_inputs(const std::vector<std::string>& bars) {
  // The only input marked embedded, which load_bars uses to take the sample's text instead of
  // opening a file.
  if (bars.empty()) return {{{std::string(sample_name), bar_file_stem(std::string(sample_name)), true, {}}}, {}};
  Inputs inputs;
  for (const std::string& given : bars) {
    std::error_code error;
    const fs::path path = to_path(given);
    // A path that does not exist also comes this way, and stays an input unless it parses as a
    // line.
    if (given == "-" || !fs::is_directory(path, error)) {
      if (given != "-" && !fs::exists(path, error) && looks_like_a_line(given))
        throw Error("--bars " + printable(given) + ": no such file, but a line: give the lines before --bars, or end the bar "
                    "files with --");
      inputs.files.push_back(file_input(given));
      continue;
    }
    if (inputs.directory.empty()) inputs.directory = given;
    std::vector<std::string> files;
    // Subdirectories are not entered, and one named "x.csv" is passed over because it is not a
    // regular file.
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
      if (entry.is_regular_file(error) && bar_file_extension(entry.path()))
        files.push_back(join_path(given, path_text(entry.path().filename())));
    if (files.empty()) throw Error("--bars " + printable(given) + ": a directory without .csv, .tsv or .txt files (or .gz of them)");
    // Directory iteration has no specified order, so sorting makes runs repeatable. Only this
    // directory's files are sorted; the arguments keep their order.
    std::sort(files.begin(), files.end());
    for (std::string& file : files) inputs.files.push_back(file_input(std::move(file)));
  }
  // Runs after directories are expanded, so a file given both by name and through its directory is
  // caught.
  refuse_repeats(inputs.files);
  return inputs;
}

Bars load_bars(const Input& input, const ReadOptions& options, unsigned threads) {
  // Moves the bars out of the shared object, so such an input can be loaded only once, even
  // through a copy of it.
  if (input.bars) return std::move(*input.bars);
  ReadOptions reading = options;
  reading.threads = threads;
  if (input.embedded) return read_bars(sample_text(), input.name, reading);
  // The text lives only until read_whole returns, so the parsing happens inside the callback.
  return read_whole(input.name, [&](const Bytes& text, const std::string& name) {
    return read_bars(text.view(), name, reading, &text);
  });
}

}  // namespace barlines::cli
