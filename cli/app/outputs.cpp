// Output planning: destinations by identity, and the directories made for them.
#include "app/outputs.h"

#include <filesystem>
#include <map>

#include "app/file_names.h"
#include "charts/chart_page.h"
#include "common/ascii.h"
#include "common/error.h"
#include "common/quote.h"
#include "platform/platform.h"

namespace barlines::cli {

namespace fs = std::filesystem;

namespace {

// A chart file's extension decides its format: .html (or .htm) a page, anything else SVG (a name
// without one, /dev/stdout); a directory's charts take --chart-format, SVG by default. The extension of
// a picture or document of another kind is refused: SVG text under it opens in nothing.
ChartFormat chart_format(const Options& options, bool directory) {
  if (directory) return options.chart_format.value_or(ChartFormat::svg);
  // Lower case makes plot.PDF refused and chart.HTML a page. Standard output, "-", has no
  // extension and so counts as SVG, which makes `--chart - --chart-format html` an error below.
  const std::string extension = ascii_lower(path_text(to_path(options.chart).extension()));
  for (const char* other : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".tif", ".tiff", ".pdf", ".eps"})
    if (extension == other)
      throw Error("--chart " + printable(options.chart) +
                  ": charts are drawn as SVG (.svg) or HTML pages (.html), not as " + extension.substr(1));
  const ChartFormat format = extension == ".html" || extension == ".htm" ? ChartFormat::html : ChartFormat::svg;
  if (options.chart_format && *options.chart_format != format)
    throw Error("--chart " + options.chart + ": the file's extension makes it " +
                (format == ChartFormat::html ? "an HTML page" : "an SVG picture") + ", not what --chart-format asks for");
  return format;
}

std::string destination_name(const std::string& path) { return path == "-" ? "standard output" : printable(path); }

// Who writes each file of a run, by identity: an input (bar file, formula file, library) is read, the
// index lists the charts, an output belongs to an input.
class Destinations {
 public:
  // A file the run reads: `what` is "bar file", "formula file" or "library".
  void input(const std::string& name, const char* what) {
    // Only a regular file with a known identity is recorded. A file named twice keeps its first
    // owner without complaint, since reading it twice is no conflict.
    const FileIdentity identity = input_identity(name);
    if (identity.regular && !identity.key.empty()) owners_.try_emplace(identity.key, Owner{name, Kind::input, nullptr, what});
  }
  void index(const std::string& path) { add(path, {path, Kind::index}); }
  void output(const std::string& path, const Input& input, bool chart) {
    add(path, {path, chart ? Kind::chart : Kind::lines, &input});
  }

 private:
  enum class Kind { input, index, lines, chart };
  struct Owner {
    std::string path;
    Kind kind;
    // Null for files read and for the index; lines and charts point into the caller's inputs,
    // which must outlive this object.
    const Input* input = nullptr;
    const char* what = nullptr;  // an input's kind
  };

  void add(const std::string& path, const Owner& owner) {
    const FileIdentity identity = output_identity(path);
    // Unreachable, its inspection says why; or a device, a FIFO, a terminal, which takes what it is
    // given in turn (`--chart /dev/null > /dev/null`) and overwrites nothing.
    if (identity.key.empty() || !identity.regular) return;
    // One step looks the file up and claims it; an earlier owner stays untouched, so first is the
    // one the message must name.
    const auto [slot, fresh] = owners_.try_emplace(identity.key, owner);
    if (fresh) return;
    const Owner& first = slot->second;
    const std::string name = destination_name(path);
    // plan_outputs registers files read, then the index, then each input's lines and chart. So the
    // index can clash only with a file read, and in the last two cases both owners have a non-null
    // input.
    switch (first.kind) {
      case Kind::input:
        // The path "-" gets here when standard output is redirected into a file the run reads, as
        // with `--bars a.csv > a.csv`.
        throw Error(name + (first.path == path ? " is a " + std::string(first.what)
                                               : " is the " + std::string(first.what) + " " + printable(display_name(first.path))) +
                    (path != "-" ? ": it would be overwritten" : ": the lines would be written into it"));
      case Kind::index: throw Error(name + " would be " + printable(first.path) + ", the page that lists the charts");
      case Kind::lines:
      case Kind::chart:
        // Compares addresses, as inputs are elements of one vector: different ones mean two inputs
        // with one destination. The same one means its own -o and --chart, and as lines are added
        // before the chart, first is the -o side.
        if (first.input != owner.input)
          throw Error(printable(display_name(first.input->name)) + " and " + printable(display_name(owner.input->name)) +
                      " would both be written to " + name);
        throw Error(first.path == path ? "-o and --chart both name " + name
                                       : "-o " + destination_name(first.path) + " and --chart " + name + " are one file");
    }
  }

  std::map<std::string, Owner> owners_;
};

}  // namespace

OutputPlan plan_outputs(const std::vector<Input>& inputs, const Options& options, const Inputs& bar_files) {
  // Empty when plain file names will do; otherwise both the flag for needing directories and the
  // subject of the error messages. One file in a --bars directory, or one value of --by, still
  // counts as several, so the layout does not change with the number found.
  const std::string several = inputs.size() > 1             ? "several bar files"
                              : !options.reading.by.empty() ? "the series of --by " + options.reading.by
                              : !bar_files.directory.empty() ? "the bar files of --bars " + printable(bar_files.directory)
                                                             : "";
  if (!several.empty() && (options.output.empty() || options.output == "-"))
    throw Error(several + ": -o must name a directory for their outputs");
  if (!several.empty() && options.chart == "-") throw Error(several + ": --chart must name a directory for their charts");
  if ((options.output.empty() || options.output == "-") && options.chart == "-")
    throw Error("--chart -: the lines go to standard output already; -o FILE sends them elsewhere");
  OutputPlan plan;
  // Tells whether the option names a directory, and notes one that must be made without creating
  // it. With one bar file, a new `out` is a file and `out/` a directory; with several, both are
  // directories.
  const auto place = [&](const std::string& option, const char* what) {
    if (option == "-") return false;
    std::error_code error;
    const fs::path named = to_path(option);
    if (fs::is_directory(named, error)) return true;
    if (several.empty() && named.has_filename()) return false;
    // No directory has this name, so whatever does is in the way. For `out/` the question goes to
    // `out`: with the separator kept, a plain file of that name could go unfound.
    if (fs::exists(named.has_filename() ? named : named.parent_path(), error))
      throw Error(std::string(what) + " " + printable(option) + ": " +
                  (several.empty() ? "a file, not a directory" : several + " need a directory"));
    plan.directories.push_back(option);
    return true;
  };
  const bool output_directory = !options.output.empty() && place(options.output, "-o");
  const bool chart_directory = !options.chart.empty() && place(options.chart, "--chart");
  const std::string extension = options.format == Format::json ? ".json" : options.format == Format::ndjson ? ".ndjson" : ".csv";
  const ChartFormat format = options.chart.empty() ? ChartFormat::svg : chart_format(options, chart_directory);
  const bool pages = !options.chart.empty() && format == ChartFormat::html;
  if (pages && !chart_page_available()) throw Error("--chart " + options.chart + ": " + chart_page_unavailable());
  plan.index = pages && chart_directory ? join_path(options.chart, "index.html") : "";

  Destinations destinations;
  // The files before any split, since the inputs of --by are series rather than files. Everything
  // read is entered before any output, so a clash is told from the output's side.
  for (const Input& file : bar_files.files)
    if (!file.embedded) destinations.input(file.name, "bar file");
  for (const std::string& file : options.formula_files) destinations.input(file, "formula file");
  if (!options.library.empty()) destinations.input(options.library, "library");
  if (!plan.index.empty()) destinations.index(plan.index);
  for (const Input& input : inputs) {
    const std::string& stem = input.stem;
    // Checked apart from the identities so that the message can give the cause. Case is ignored,
    // as Index.html and index.html are one file on some file systems.
    if (!plan.index.empty() && ascii_lower(stem) == "index")
      throw Error(input.bars ? "--by " + options.reading.by + ": the value \"" + input.name + "\" would have its chart at " +
                                   plan.index + ", the page that lists the charts"
                             : input.name + ": its chart would be " + plan.index +
                                   ", the page that lists the charts: rename the bar file");
    Placement& placement = plan.places.emplace_back();
    placement.output = output_directory         ? join_path(options.output, stem + extension)
                       : options.output.empty() ? "-"
                                                : options.output;
    placement.chart = chart_directory ? join_path(options.chart, stem + (pages ? ".html" : ".svg")) : options.chart;
    placement.chart_format = format;
    destinations.output(placement.output, input, false);
    if (!placement.chart.empty()) destinations.output(placement.chart, input, true);
  }
  return plan;
}

OutputDirectories::OutputDirectories(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    // Each level that is missing, outermost first, so that a failed run takes away every one it made.
    fs::path level;
    for (const fs::path& part : to_path(directory)) {
      level /= part;
      std::error_code error;
      // A trailing separator yields an empty last part, which names nothing new. Existing levels
      // are passed over, so a directory listed for both -o and --chart is made once.
      if (part.empty() || fs::is_directory(level, error)) continue;
      // True only when this call made the level, so one that another process made in between is
      // not recorded and not removed later.
      if (fs::create_directory(level, error)) made_.push_back(level);
      if (error) {
        // The destructor does not run for an object whose constructor throws, so the levels made
        // so far are removed here.
        remove_empty();
        throw Error("cannot make the directory " + printable(directory) + ": " + error.message());
      }
    }
  }
}

OutputDirectories::~OutputDirectories() { remove_empty(); }

void OutputDirectories::remove_empty() {
  // Innermost first, because a parent is empty only once its child is gone.
  for (auto level = made_.rbegin(); level != made_.rend(); ++level) {
    // Errors are swallowed, as this also runs in the destructor, where a throw would end the
    // program; a directory that cannot be checked or removed stays.
    std::error_code ignored;
    if (fs::is_empty(*level, ignored)) fs::remove(*level, ignored);
  }
  made_.clear();
}

}  // namespace barlines::cli
