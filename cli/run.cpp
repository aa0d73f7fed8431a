/*
 * Runs the program once its options are parsed: it turns them into one job per bar file, computes
 * the requested lines for each, and writes tables and charts. Expressions are parsed and
 * destinations planned before bars are read, so that mistakes there cost no work. Jobs then run on
 * several threads, sharing the library, the expressions and the pending files, while each stores
 * its text, note or error in its own entry. Files are committed only if no job failed, and
 * standard output is written last. Expressions that are companions take a separate path that
 * prints counts.
 */
#include "run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "chart.h"
#include "error.h"
#include "evaluate.h"
#include "expression.h"
#include "library.h"
#include "pending_files.h"
#include "platform.h"
#include "sample.h"

namespace barlines::cli {

namespace fs = std::filesystem;

namespace {

struct Input {
  std::string name;  // as given, for messages and the JSON "bars"
  bool embedded = false;
};

// One bar file with its destinations and what came of it. A worker writes only to the job it took,
// so the fields need no lock, and they are read after the threads have been joined.
struct Job {
  Input input;
  std::string output;  // empty: standard output
  std::string chart;   // empty: none
  std::string text;    // what goes to standard output
  std::string note;
  std::string error;
};

bool bar_file_extension(const fs::path& path) {
  std::string extension = path.extension().string();
  // The cast matters: std::tolower is undefined for negative values, which a plain char beyond
  // ASCII can have.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".csv" || extension == ".tsv" || extension == ".txt";
}

bool looks_like_a_line(const std::string& text) {
  try {
    parse_expression(text);
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::vector<Input> expand_inputs(const std::vector<std::string>& bars) {
  if (bars.empty()) return {{std::string(sample_name), true}};
  std::vector<Input> inputs;
  for (const std::string& given : bars) {
    std::error_code error;
    // The error_code overloads answer false instead of throwing. A path that does not exist goes
    // on as an input, and read_file reports it.
    if (!fs::is_directory(given, error)) {
      // Only a missing file is tried as a line, so an existing file whose name would also parse is
      // still read as bars.
      if (!fs::exists(given, error) && looks_like_a_line(given))
        throw Error("--bars " + given + ": no such file, but a line: give the lines before --bars, or end the bar "
                    "files with --");
      inputs.push_back({given});
      continue;
    }
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(given, error))
      if (entry.is_regular_file(error) && bar_file_extension(entry.path())) files.push_back(entry.path().string());
    if (files.empty()) throw Error("--bars " + given + ": a directory without .csv, .tsv or .txt files");
    // The order of a directory's entries is unspecified; sorting keeps jobs, messages and results
    // the same from run to run.
    std::sort(files.begin(), files.end());
    for (std::string& file : files) inputs.push_back({std::move(file)});
  }
  return inputs;
}

// A larger file is refused unread: twenty years of minute bars take some 150 MB, and a gigabyte of junk
// would otherwise be read whole, and copied as it is parsed, before its first line is found wanting.
constexpr std::uintmax_t max_bars_file_size = std::uintmax_t{512} << 20;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot read " + path + ": " + std::strerror(errno));
  const auto too_large = [&] { return Error("cannot read " + path + ": larger than 512 MiB, too large for a bars file"); };
  std::error_code error;
  const bool regular = fs::is_regular_file(path, error);
  // On failure file_size returns the largest value and sets `error`, so `error` has to be tested
  // after the comparison. The loop below then decides.
  if (regular && fs::file_size(path, error) > max_bars_file_size && !error) throw too_large();
  // A pipe has no size to look at beforehand.
  std::string text;
  char chunk[1 << 16];
  // The last read usually comes up short and fails the stream though it delivered bytes, so the
  // loop goes by gcount and not by the stream's state.
  while (in.read(chunk, sizeof chunk), in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    if (text.size() > max_bars_file_size) throw too_large();
  }
  if (in.bad()) throw Error("cannot read " + path + ": " + std::strerror(errno));
  return text;
}

// Makes different spellings of one file compare equal: "out/../a.csv" and "a.csv" get the same key
// where "out" is a plain directory. The weak form also accepts paths that do not exist yet, as
// outputs often do not.
std::string same_file_key(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

// Where each input's output and chart go: the option itself for one bar file, unless it names a
// directory; for several, DIRECTORY/<file name without extension>.csv, .json or .svg.
void plan_outputs(std::vector<Job>& jobs, const Options& options, std::vector<std::string>& directories_to_make) {
  const bool several = jobs.size() > 1;
  if (several && options.output.empty())
    throw Error("several bar files: -o must name a directory for their outputs");
  // Tells whether the option is to be used as a directory. For several bar files a missing one is
  // only listed here; run makes it once the whole plan has passed.
  const auto place = [&](const std::string& option, const char* what) {
    std::error_code error;
    const bool directory = fs::is_directory(option, error);
    if (several && !directory) {
      if (fs::exists(option, error)) throw Error(std::string(what) + " " + option + ": several bar files need a directory");
      directories_to_make.push_back(option);
    }
    return several || directory;
  };
  const bool output_directory = !options.output.empty() && place(options.output, "-o");
  const bool chart_directory = !options.chart.empty() && place(options.chart, "--chart");
  const std::string extension = options.format == Format::json ? ".json" : ".csv";

  std::map<std::string, std::string> written;  // destination -> the input that writes it
  // The inputs claim their own paths first, under an empty name, so that a destination that hits
  // one is told apart from two outputs that clash.
  for (const Job& job : jobs) written[same_file_key(job.input.name)] = "";
  for (Job& job : jobs) {
    const std::string stem = fs::path(job.input.name).stem().string();
    job.output = output_directory ? (fs::path(options.output) / (stem + extension)).string() : options.output;
    job.chart = chart_directory ? (fs::path(options.chart) / (stem + ".svg")).string() : options.chart;
    for (const std::string* destination : {&job.output, &job.chart}) {
      if (destination->empty()) continue;
      // An entry that exists already is a clash: a/x.csv and b/x.csv would both go to x.csv in the
      // output directory. It also catches one job whose output and chart are the same file.
      auto [slot, fresh] = written.try_emplace(same_file_key(*destination), job.input.name);
      if (fresh) continue;
      if (slot->second.empty()) throw Error(*destination + " is a bar file: it would be overwritten");
      throw Error(slot->second + " and " + job.input.name + " would both be written to " + *destination);
    }
  }
}

Bars load_bars(const Input& input, const Mapping& mapping) {
  if (input.embedded) return read_bars(sample_text(), input.name, mapping);
  return read_bars(read_file(input.name), input.name, mapping);
}

// Runs on a worker thread, at the same time as other calls with the same library, expressions and
// `pending`. Errors are thrown to run_jobs, which keeps them with the job.
void compute(Job& job, const Library& library, const std::vector<Expression>& expressions, const Options& options,
             PendingFiles& pending) {
  const Bars bars = load_bars(job.input, options.mapping);
  job.note = bars.reordered;
  Evaluator evaluator(library, bars);
  std::vector<NamedLine> lines;
  // The lines hold pointers into the evaluator, so it has to outlive them and keep earlier results
  // in place while it computes later ones.
  for (const Expression& expression : expressions) lines.push_back({expression.text, &evaluator.line(expression)});
  std::string output = write_lines(options.format, bars, lines);
  // Text for standard output is held back until run knows that the files were written.
  if (job.output.empty())
    job.text = std::move(output);
  else
    pending.add(job.output, output);
  if (!job.chart.empty()) pending.add(job.chart, draw_chart(bars, lines));
}

class Progress {
 public:
  // `total` must not be 0, since draw divides by it.
  Progress(size_t total, bool shown) : total_(total), shown_(shown) {}
  void draw(size_t done) const {
    if (!shown_) return;
    constexpr size_t width = 30;
    // Rounds down, so the bar is full only when `done` reaches the total: 3 of 8 files fill 11 of
    // 30.
    const size_t filled = width * done / total_;
    std::fprintf(stderr, "\rbarlines: [%s%s] %zu/%zu bar files", std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), done, total_);
    std::fflush(stderr);
  }
  void clear() const {
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  size_t total_;
  bool shown_;
};

void run_jobs(std::vector<Job>& jobs, const Library& library, const std::vector<Expression>& expressions,
              const Options& options, PendingFiles& pending) {
  // hardware_concurrency may return 0 when the number is not known.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min<size_t>(jobs.size(), options.jobs ? options.jobs : cores);
  std::atomic<size_t> next{0}, done{0};
  const auto work = [&] {
    // The atomic increment hands each index to one worker. `done` rises after the body, for failed
    // jobs too, because the exception is caught inside; the waiting loop below relies on that to
    // end.
    for (size_t k; (k = next++) < jobs.size(); ++done) {
      try {
        compute(jobs[k], library, expressions, options, pending);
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
  // This thread only draws. It looks again every 100 ms, so it may notice the end that much late.
  while (done < jobs.size()) {
    progress.draw(done);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Needed before the jobs are read, and because destroying a thread that is still joinable ends
  // the program.
  for (std::thread& thread : pool) thread.join();
  progress.clear();
}

std::vector<Expression> parse_lines(const Options& options) {
  std::vector<Expression> expressions;
  for (const std::string& text : options.lines.empty() ? default_lines() : options.lines)
    expressions.push_back(parse_expression(text));
  return expressions;
}

int print_counts(const std::vector<Expression>& expressions, const Options& options) {
  if (options.bars.size() > 1 || !options.output.empty() || !options.chart.empty())
    throw Error("companions give counts, not lines: they print to standard output, for one bar file");
  std::vector<Input> inputs = expand_inputs(options.bars);
  Library library = Library::load(options.library);
  // Done before the bars are loaded, so an error thrown here comes before that work.
  for (const Expression& expression : expressions) resolve_exports(library, expression);
  const Bars bars = load_bars(inputs.front(), options.mapping);
  Evaluator evaluator(library, bars);
  std::string out;
  // Collected first and printed at the end, so an error in a later expression leaves no partial
  // output.
  for (const Expression& expression : expressions)
    out += expression.text + " = " + std::to_string(evaluator.count(expression)) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

const std::vector<std::string>& default_lines() {
  static const std::vector<std::string> lines{"A1",          "MYMACLOSE(5)", "MYMACLOSE(20)", "A9(A1, 12)",
                                              "A12(A2, 20)", "A13(A3, 20)",  "TT(A1, 20)",    "MYMAVAR(A6, 20)"};
  return lines;
}

int run(const Options& options) {
  const std::vector<Expression> expressions = parse_lines(options);
  const auto companion = [](const Expression& e) { return e.function->kind == Kind::companion; };
  // Either kind may be asked for, but not both in one run: the loop below refuses the first
  // companion among lines.
  if (std::all_of(expressions.begin(), expressions.end(), companion)) return print_counts(expressions, options);
  for (const Expression& expression : expressions)
    if (companion(expression))
      throw Error("\"" + expression.text + "\": " + std::string(expression.function->name) +
                  " is a companion: it gives a count, not a line; call companions on their own");

  std::vector<Job> jobs;
  for (Input& input : expand_inputs(options.bars)) jobs.push_back(Job{std::move(input), {}, {}, {}, {}, {}});
  std::vector<std::string> directories;
  plan_outputs(jobs, options, directories);
  Library library = Library::load(options.library);
  for (const Expression& expression : expressions) resolve_exports(library, expression);

  std::vector<std::string> made;
  // Takes back only the directories listed in `made`, and only those that are empty.
  const auto remove_made = [&] {
    for (const std::string& directory : made) {
      std::error_code ignored;
      if (fs::is_empty(directory, ignored)) fs::remove(directory, ignored);
    }
  };
  PendingFiles pending;
  for (const std::string& directory : directories) {
    std::error_code error;
    // True only if the directory was newly made, so one that was there before, or is listed twice,
    // is not put down for removal a second time.
    if (fs::create_directories(directory, error)) made.push_back(directory);
    if (error) {
      remove_made();
      throw Error("cannot make the directory " + directory + ": " + error.message());
    }
  }
  run_jobs(jobs, library, expressions, options, pending);

  // Notes and errors are printed here, after the threads have ended, in the order of the jobs and
  // not in that of their completion.
  for (const Job& job : jobs)
    if (!job.note.empty()) std::fprintf(stderr, "barlines: %s: %s\n", job.input.name.c_str(), job.note.c_str());
  bool failed = false;
  for (const Job& job : jobs)
    if (!job.error.empty()) {
      std::fprintf(stderr, "barlines: %s\n", job.error.c_str());
      failed = true;
    }
  if (failed) {
    // One failed job drops the files of the others too. Discarding comes before remove_made, which
    // leaves a directory alone if it still holds something.
    pending.discard();
    remove_made();
    return 1;
  }
  try {
    pending.commit();
  } catch (const Error&) {
    pending.discard();
    remove_made();
    throw;
  }
  // Comes after the commit, so a run that fails prints no lines.
  for (const Job& job : jobs) std::fwrite(job.text.data(), 1, job.text.size(), stdout);
  return 0;
}

}  // namespace barlines::cli
