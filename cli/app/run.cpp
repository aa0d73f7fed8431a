#include "app/run.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "reading/bar_text.h"
#include "charts/chart.h"
#include "charts/chart_page.h"
#include "common/error.h"
#include "lines/evaluate.h"
#include "lines/formulas.h"
#include "lines/library.h"
#include "platform/pending_files.h"
#include "platform/platform.h"
#include "common/quote.h"
#include "reading/sample.h"

namespace barlines::cli {

namespace fs = std::filesystem;

namespace {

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

struct Job {
  Input input;
  std::string output;  // "-": standard output
  std::string chart;   // empty: none
  ChartFormat chart_format = ChartFormat::svg;
  ChartPageEntry page;  // for the index of HTML charts
  std::vector<std::string> notes;
  std::string error;
};

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A bar file's name without its extensions: "spy" for spy.csv and spy.csv.gz.
std::string bar_file_stem(const std::string& path) {
  fs::path name = to_path(path).filename();
  if (lower_case(path_text(name.extension())) == ".gz") name = name.stem();
  return path_text(name.stem());
}

bool bar_file_extension(const fs::path& path) {
  fs::path name = path.filename();
  if (lower_case(path_text(name.extension())) == ".gz") name = name.stem();
  const std::string extension = lower_case(path_text(name.extension()));
  return extension == ".csv" || extension == ".tsv" || extension == ".txt";
}

Input file_input(std::string name) {
  Input input;
  input.stem = name == "-" ? "standard-input" : bar_file_stem(name);
  input.name = std::move(name);
  return input;
}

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

std::string display_name(const std::string& path) { return path == "-" ? "standard input" : path; }

// One bar file named twice, however spelled, would be computed twice into one output.
void refuse_repeats(const std::vector<Input>& files) {
  std::map<std::string, const Input*> seen;
  for (const Input& file : files) {
    const FileIdentity identity = input_identity(file.name);
    if (identity.key.empty() || !identity.regular) continue;
    const auto [slot, fresh] = seen.try_emplace(identity.key, &file);
    if (fresh) continue;
    const std::string& first = slot->second->name;
    throw Error("--bars " + printable(display_name(file.name)) +
                (first == file.name ? ": given twice" : ": the same file as " + printable(display_name(first))));
  }
}

Inputs expand_inputs(const std::vector<std::string>& bars) {
  if (bars.empty()) return {{{std::string(sample_name), bar_file_stem(std::string(sample_name)), true, {}}}, {}};
  Inputs inputs;
  for (const std::string& given : bars) {
    std::error_code error;
    const fs::path path = to_path(given);
    if (given == "-" || !fs::is_directory(path, error)) {
      if (given != "-" && !fs::exists(path, error) && looks_like_a_line(given))
        throw Error("--bars " + printable(given) + ": no such file, but a line: give the lines before --bars, or end the bar "
                    "files with --");
      inputs.files.push_back(file_input(given));
      continue;
    }
    if (inputs.directory.empty()) inputs.directory = given;
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
      if (entry.is_regular_file(error) && bar_file_extension(entry.path()))
        files.push_back(join_path(given, path_text(entry.path().filename())));
    if (files.empty()) throw Error("--bars " + printable(given) + ": a directory without .csv, .tsv or .txt files (or .gz of them)");
    std::sort(files.begin(), files.end());
    for (std::string& file : files) inputs.files.push_back(file_input(std::move(file)));
  }
  refuse_repeats(inputs.files);
  return inputs;
}

// A chart file's extension decides its format: .html (or .htm) a page, anything else SVG; a directory's
// charts take --chart-format, SVG by default.
ChartFormat chart_format(const Options& options, bool directory) {
  if (directory) return options.chart_format.value_or(ChartFormat::svg);
  const std::string extension = lower_case(path_text(to_path(options.chart).extension()));
  const ChartFormat format = extension == ".html" || extension == ".htm" ? ChartFormat::html : ChartFormat::svg;
  if (options.chart_format && *options.chart_format != format)
    throw Error("--chart " + options.chart + ": the file's extension makes it " +
                (format == ChartFormat::html ? "an HTML page" : "an SVG picture") + ", not what --chart-format asks for");
  return format;
}

std::string destination_name(const std::string& path) { return path == "-" ? "standard output" : printable(path); }

// Who writes each file of a run, by identity: a bar file is read, the index lists the charts, an
// output belongs to a job.
class Destinations {
 public:
  void bar_file(const std::string& name) {
    const FileIdentity identity = input_identity(name);
    if (identity.regular && !identity.key.empty()) owners_.try_emplace(identity.key, Owner{name, Kind::bar_file});
  }
  void index(const std::string& path) { add(path, {path, Kind::index}); }
  void output(const std::string& path, const Job& job, bool chart) {
    add(path, {path, chart ? Kind::chart : Kind::lines, &job});
  }

 private:
  enum class Kind { bar_file, index, lines, chart };
  struct Owner {
    std::string path;
    Kind kind;
    const Job* job = nullptr;
  };

  void add(const std::string& path, const Owner& owner) {
    const FileIdentity identity = output_identity(path);
    if (identity.key.empty()) return;  // unreachable: its inspection says why
    const auto [slot, fresh] = owners_.try_emplace(identity.key, owner);
    if (fresh) return;
    const Owner& first = slot->second;
    const std::string name = destination_name(path);
    switch (first.kind) {
      case Kind::bar_file:
        throw Error(name + (first.path == path ? " is a bar file" : " is the bar file " + printable(display_name(first.path))) +
                    (identity.regular && path != "-" ? ": it would be overwritten" : ": the lines would be written into it"));
      case Kind::index: throw Error(name + " would be " + printable(first.path) + ", the page that lists the charts");
      case Kind::lines:
      case Kind::chart:
        if (first.job != owner.job)
          throw Error(printable(display_name(first.job->input.name)) + " and " +
                      printable(display_name(owner.job->input.name)) + " would both be written to " + name);
        throw Error(first.path == path ? "-o and --chart both name " + name
                                       : "-o " + destination_name(first.path) + " and --chart " + name + " are one file");
    }
  }

  std::map<std::string, Owner> owners_;
};

// Where each input's output and chart go: the option itself for one bar file, unless it names a
// directory (one that exists, or a name ending in a separator); for several, for the series of --by
// and for the files of a --bars directory, DIRECTORY/<file name without extension>.csv, .json, .svg or
// .html, the directory made when missing. HTML charts in a directory are listed by its index.html, whose
// path this returns (empty when there is none). Every destination is told apart from the others and
// from every bar file read (split ones included) by what it is, not by how it is spelled.
std::string plan_outputs(std::vector<Job>& jobs, const Options& options, const Inputs& inputs,
                         std::vector<std::string>& directories_to_make) {
  const std::string several = jobs.size() > 1               ? "several bar files"
                              : !options.reading.by.empty() ? "the series of --by " + options.reading.by
                              : !inputs.directory.empty()   ? "the bar files of --bars " + printable(inputs.directory)
                                                            : "";
  if (!several.empty() && (options.output.empty() || options.output == "-"))
    throw Error(several + ": -o must name a directory for their outputs");
  if (!several.empty() && options.chart == "-") throw Error(several + ": --chart must name a directory for their charts");
  if ((options.output.empty() || options.output == "-") && options.chart == "-")
    throw Error("--chart -: the lines go to standard output already; -o FILE sends them elsewhere");
  const auto place = [&](const std::string& option, const char* what) {
    if (option == "-") return false;
    std::error_code error;
    if (fs::is_directory(to_path(option), error)) return true;
    if (several.empty() && to_path(option).has_filename()) return false;
    const fs::path named = to_path(option);
    if (fs::exists(named.has_filename() ? named : named.parent_path(), error))
      throw Error(std::string(what) + " " + printable(option) + ": " +
                  (several.empty() ? "a file, not a directory" : several + " need a directory"));
    directories_to_make.push_back(option);
    return true;
  };
  const bool output_directory = !options.output.empty() && place(options.output, "-o");
  const bool chart_directory = !options.chart.empty() && place(options.chart, "--chart");
  const std::string extension = options.format == Format::json ? ".json" : options.format == Format::ndjson ? ".ndjson" : ".csv";
  const ChartFormat format = options.chart.empty() ? ChartFormat::svg : chart_format(options, chart_directory);
  const bool pages = !options.chart.empty() && format == ChartFormat::html;
  if (pages && !chart_page_available()) throw Error("--chart " + options.chart + ": " + chart_page_unavailable());
  const std::string index = pages && chart_directory ? join_path(options.chart, "index.html") : "";

  Destinations destinations;
  for (const Input& file : inputs.files)
    if (!file.embedded) destinations.bar_file(file.name);
  if (!index.empty()) destinations.index(index);
  for (Job& job : jobs) {
    const std::string& stem = job.input.stem;
    if (!index.empty() && lower_case(stem) == "index")
      throw Error(job.input.bars ? "--by " + options.reading.by + ": the value \"" + job.input.name + "\" would have its chart at " +
                                       index + ", the page that lists the charts"
                                 : job.input.name + ": its chart would be " + index +
                                       ", the page that lists the charts: rename the bar file");
    job.output = output_directory            ? join_path(options.output, stem + extension)
                 : options.output.empty() ? "-"
                                          : options.output;
    job.chart = chart_directory ? join_path(options.chart, stem + (pages ? ".html" : ".svg")) : options.chart;
    job.chart_format = format;
    destinations.output(job.output, job, false);
    if (!job.chart.empty()) destinations.output(job.chart, job, true);
  }
  return index;
}

// The bars of an input, read on up to `threads` threads.
Bars load_bars(const Input& input, const ReadOptions& options, unsigned threads) {
  if (input.bars) return std::move(*input.bars);
  ReadOptions reading = options;
  reading.threads = threads;
  if (input.embedded) return read_bars(sample_text(), input.name, reading);
  const Bytes text = read_bar_text(input.name);
  return read_bars(text.view(), display_name(input.name), reading, &text);
}

unsigned thread_count(const Options& options) {
  return options.jobs ? options.jobs : usable_cores();
}

// A value of the --by column names an output file of its own: it must be one, as it is, on every system.
void check_file_name(const std::string& value, const std::string& file, const std::string& column) {
  static constexpr std::string_view devices[] = {"con", "prn", "aux", "nul"};
  std::string why;
  const std::string base = lower_case(value.substr(0, value.find('.')));
  if (value.size() > 128)
    why = "longer than 128 bytes";
  else if (value.front() == '.')
    why = "it starts with a dot";
  else if (value.back() == ' ' || value.back() == '.')
    why = "it ends with a space or a dot";
  else if (std::find(std::begin(devices), std::end(devices), base) != std::end(devices) ||
           ((base.starts_with("com") || base.starts_with("lpt")) && base.size() == 4 && std::isdigit(static_cast<unsigned char>(base[3]))))
    why = "a device name on Windows";
  for (char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      why = "it holds a control character";
    } else if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
      why = std::string("it holds ") + c;
      break;
    }
  if (!why.empty())
    throw Error(file + ": --by " + column + ": the value \"" + value + "\" is no safe file name for its output (" + why +
                "); nothing was written");
}

// One input for each series of the bar file that --by splits, its bars read already.
std::vector<Input> split_input(const std::vector<Input>& inputs, const ReadOptions& options, std::vector<std::string>& notes) {
  if (inputs.size() != 1) throw Error("--by splits one bar file; " + std::to_string(inputs.size()) + " were given");
  const Input& input = inputs.front();
  const std::string name = display_name(input.name);
  std::vector<Bars> series;
  if (input.embedded) {
    series = read_bars_by(sample_text(), name, options, notes);
  } else {
    const Bytes text = read_bar_text(input.name);
    series = read_bars_by(text.view(), name, options, notes, &text);
  }
  std::vector<Input> split;
  std::map<std::string, std::string> folded;  // lower case -> the value, for file systems that ignore case
  for (Bars& bars : series) {
    check_file_name(bars.name, name, options.by);
    const auto [slot, fresh] = folded.try_emplace(lower_case(bars.name), bars.name);
    if (!fresh)
      throw Error(name + ": --by " + options.by + ": the values \"" + slot->second + "\" and \"" + bars.name +
                  "\" differ only in case, and would be one file where case is ignored");
    Input one;
    one.name = one.stem = bars.name;
    one.bars = std::make_shared<Bars>(std::move(bars));
    split.push_back(std::move(one));
  }
  return split;
}

void compute(Job& job, const Library& library, const Plan& plan, const Options& options, unsigned file_threads,
             PendingFiles& pending) {
  const Bars bars = load_bars(job.input, options.reading, file_threads);
  job.notes = bars.notes;
  const Evaluation evaluation(plan, library, bars);
  std::vector<NamedLine> lines;
  for (const Output& output : plan.outputs()) lines.push_back({output.name, &evaluation.line(output.step)});
  pending.add(job.output, [&](const TextSink& out) { write_lines(options.format, bars, lines, out, file_threads); });
  if (job.chart.empty()) return;
  if (job.chart_format == ChartFormat::svg) {
    pending.add(job.chart, [&](const TextSink& out) { out(draw_chart(bars, lines)); });
    return;
  }
  pending.add(job.chart, [&](const TextSink& out) { out(write_chart_page(bars, lines)); });
  job.page = {path_text(to_path(job.chart).filename()), path_text(to_path(job.input.name).filename()), bars.bars.size(),
              format_date(bars, 0), format_date(bars, bars.bars.size() - 1)};
}

class Progress {
 public:
  Progress(size_t total, bool shown) : total_(total), shown_(shown) {}
  void draw(size_t done) const {
    if (!shown_) return;
    constexpr size_t width = 30;
    const size_t filled = width * done / total_;
    std::fprintf(stderr, "\rbarlines: [%s%s] %zu/%zu bar files", std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), done, total_);
    std::fflush(stderr);
  }
  void clear() const {
    if (shown_) std::fputs(clear_progress_line(), stderr);
  }

 private:
  size_t total_;
  bool shown_;
};

void run_jobs(std::vector<Job>& jobs, const Library& library, const Plan& plan, const Options& options,
              PendingFiles& pending) {
  const size_t threads = std::min<size_t>(jobs.size(), thread_count(options));
  // One bar file is read and written on every thread; several get one each.
  const unsigned file_threads = jobs.size() == 1 ? thread_count(options) : 1;
  std::atomic<size_t> next{0}, done{0};
  const auto work = [&] {
    for (size_t k; (k = next++) < jobs.size(); ++done) {
      try {
        compute(jobs[k], library, plan, options, file_threads, pending);
      } catch (const std::exception& e) {
        jobs[k].error = e.what();
      }
    }
  };
  if (threads <= 1) {
    work();
    return;
  }
  const Progress progress(jobs.size(), standard_error_is_terminal());
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t) pool.emplace_back(work);
  while (done < jobs.size()) {
    progress.draw(done);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (std::thread& thread : pool) thread.join();
  progress.clear();
}

// The formula files' lines in the order the files are given, then the command line's: so a line given
// on the command line can use the files' names.
Plan compile_lines(const Options& options) {
  std::vector<Formula> formulas;
  for (const std::string& file : options.formula_files)
    for (Formula& formula : read_formula_file(file)) formulas.push_back(std::move(formula));
  const bool none = options.lines.empty() && options.formula_files.empty();
  for (const std::string& text : none ? default_lines() : options.lines) {
    Place place;
    place.text = text;
    formulas.push_back(parse_formula(std::move(place)));
  }
  return Plan(std::move(formulas));
}

int print_counts(const Plan& plan, const Options& options) {
  if (options.bars.size() > 1 || !options.output.empty() || !options.chart.empty() || !options.reading.by.empty())
    throw Error("companions give counts, not lines: they print to standard output, for one bar file");
  const Inputs inputs = expand_inputs(options.bars);
  Library library = Library::load(options.library);
  resolve_exports(library, plan);
  const Bars bars = load_bars(inputs.files.front(), options.reading, thread_count(options));
  std::string out;
  for (const Output& output : plan.outputs())
    out += output.name + " = " + std::to_string(count_step(plan.steps()[output.step], library, bars)) + "\n";
  write_stream(inspect_destination("-"), {out});
  return 0;
}

}  // namespace

int run(const Options& options) {
  const Plan plan = compile_lines(options);
  const auto counts = [&](const Output& output) { return companion(plan.steps()[output.step]); };
  if (std::all_of(plan.outputs().begin(), plan.outputs().end(), counts) &&
      plan.outputs().size() == plan.formulas().size())
    return print_counts(plan, options);
  for (const Formula& formula : plan.formulas())
    if (formula.expression.operation == Operation::call && formula.expression.function->kind == Kind::companion)
      throw Error(formula.place.at(0) + ": " + std::string(formula.expression.function->name) +
                  " is a companion: it gives a count, not a line; call companions on their own");

  const Inputs inputs = expand_inputs(options.bars);
  std::vector<std::string> file_notes;
  const std::string split_file = display_name(inputs.files.front().name);
  std::vector<Job> jobs;
  for (const Input& input : options.reading.by.empty() ? inputs.files : split_input(inputs.files, options.reading, file_notes)) {
    jobs.emplace_back();
    jobs.back().input = input;
  }
  std::vector<std::string> directories;
  const std::string index = plan_outputs(jobs, options, inputs, directories);
  Library library = Library::load(options.library);
  resolve_exports(library, plan);

  std::vector<std::string> made;
  const auto remove_made = [&] {
    for (const std::string& directory : made) {
      std::error_code ignored;
      if (fs::is_empty(to_path(directory), ignored)) fs::remove(to_path(directory), ignored);
    }
  };
  PendingFiles pending;
  for (const std::string& directory : directories) {
    std::error_code error;
    if (fs::create_directories(to_path(directory), error)) made.push_back(directory);
    if (error) {
      remove_made();
      throw Error("cannot make the directory " + printable(directory) + ": " + error.message());
    }
  }
  run_jobs(jobs, library, plan, options, pending);

  for (const std::string& note : file_notes)
    print_message(split_file + ": " + note);
  for (const Job& job : jobs)
    for (const std::string& note : job.notes) print_message(display_name(job.input.name) + ": " + note);
  bool failed = false;
  for (const Job& job : jobs)
    if (!job.error.empty()) {
      print_message(job.error);
      failed = true;
    }
  if (failed) {
    pending.discard();
    remove_made();
    return 1;
  }
  try {
    if (!index.empty()) {
      std::vector<ChartPageEntry> pages;
      for (const Job& job : jobs) pages.push_back(job.page);
      pending.add(index, [&](const TextSink& out) { out(write_chart_index(pages)); });
    }
    for (const std::string& note : pending.commit()) print_message(note);
  } catch (const Error&) {
    pending.discard();
    remove_made();
    throw;
  }
  return 0;
}

}  // namespace barlines::cli
