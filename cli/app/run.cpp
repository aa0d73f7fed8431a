// The driver: the lines compiled, the bar files expanded (and split by --by), the outputs planned,
// each input computed on a pool of threads, and the outputs written only when all succeed.
#include "app/run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "app/inputs.h"
#include "app/outputs.h"
#include "app/progress.h"
#include "app/split.h"
#include "charts/chart.h"
#include "charts/chart_page.h"
#include "common/error.h"
#include "common/parallel.h"
#include "common/quote.h"
#include "lines/evaluate.h"
#include "lines/formulas.h"
#include "lines/library.h"
#include "platform/pending_files.h"
#include "platform/platform.h"

namespace barlines::cli {

namespace {

struct Job {
  Input input;
  Placement place;
  ChartPageEntry page;  // for the index of HTML charts
  std::vector<std::string> notes;
  std::string error;
};

unsigned thread_count(const Options& options) {
  return options.jobs ? options.jobs : usable_cores();
}

void compute(Job& job, const Library& library, const Plan& plan, const Options& options, unsigned file_threads,
             PendingFiles& pending) {
  const Bars bars = load_bars(job.input, options.reading, file_threads);
  job.notes = bars.notes;
  const char* doing = "computing";
  try {
    const Evaluation evaluation(plan, library, bars, file_threads);
    std::vector<NamedLine> lines;
    for (const Output& output : plan.outputs()) lines.push_back({output.name, &evaluation.line(output.step)});
    doing = "writing";
    pending.add(job.place.output, [&](const TextSink& out) { write_lines(options.format, bars, lines, out, file_threads); });
    const std::string& chart = job.place.chart;
    if (chart.empty()) return;
    if (job.place.chart_format == ChartFormat::svg) {
      pending.add(chart, [&](const TextSink& out) { out(draw_chart(bars, lines)); });
      return;
    }
    pending.add(chart, [&](const TextSink& out) { out(write_chart_page(bars, lines)); });
    job.page = {path_text(to_path(chart).filename()), path_text(to_path(job.input.name).filename()), bars.bars.size(),
                format_date(bars, 0), format_date(bars, bars.bars.size() - 1)};
  } catch (const std::bad_alloc&) {
    throw Error(std::string("out of memory ") + doing + " the lines of " + display_name(job.input.name) + ": " +
                std::to_string(bars.bars.size()) + " bars");
  }
}

// The jobs on the pool, as many at once as -j says, with the progress bar drawn on a thread of its own
// where there is one to be had.
void run_jobs(std::vector<Job>& jobs, const Library& library, const Plan& plan, const Options& options,
              PendingFiles& pending) {
  // One bar file is read and written on every thread, but on no more than the cores: more would only
  // hold more buffers. Several get one each.
  const unsigned file_threads = jobs.size() == 1 ? std::min(thread_count(options), usable_cores()) : 1;
  std::atomic<size_t> done{0};
  std::exception_ptr closed;  // standard output's reader gone: the run ends as a pipe's writer does
  std::mutex mutex;
  std::condition_variable finished;
  std::thread shown;
  try {
    if (jobs.size() > 1 && thread_count(options) > 1 && standard_error_is_terminal())
      shown = std::thread([&] {
        const Progress progress(jobs.size(), true);
        std::unique_lock lock(mutex);
        // Drawn at once, then every 100 ms: a run shorter than that still shows its bar.
        do progress.draw(done);
        while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done == jobs.size(); }));
        progress.clear();
      });
  } catch (const std::system_error&) {
    // No thread for the bar (a limit on threads or memory): the run goes on without it.
  }
  parallel_for(jobs.size(), thread_count(options), [&](size_t k, unsigned) {
    try {
      compute(jobs[k], library, plan, options, file_threads, pending);
    } catch (const OutputClosed&) {
      std::lock_guard lock(mutex);
      closed = std::current_exception();
    } catch (const std::exception& e) {
      jobs[k].error = e.what();
    }
    std::lock_guard lock(mutex);
    if (++done == jobs.size()) finished.notify_all();
  });
  if (shown.joinable()) shown.join();
  if (closed) std::rethrow_exception(closed);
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
  const std::vector<Input> split =
      options.reading.by.empty() ? inputs.files : split_input(inputs.files, options.reading, file_notes);
  const OutputPlan outputs = plan_outputs(split, options, inputs);
  std::vector<Job> jobs(split.size());
  for (size_t k = 0; k < split.size(); ++k) jobs[k].input = split[k], jobs[k].place = outputs.places[k];
  Library library = Library::load(options.library);
  resolve_exports(library, plan);

  OutputDirectories directories(outputs.directories);
  PendingFiles pending;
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
  if (failed) return 1;
  if (!outputs.index.empty()) {
    std::vector<ChartPageEntry> pages;
    for (const Job& job : jobs) pages.push_back(job.page);
    pending.add(outputs.index, [&](const TextSink& out) { out(write_chart_index(pages)); });
  }
  for (const std::string& note : pending.commit()) print_message(note);
  directories.keep();
  return 0;
}

}  // namespace barlines::cli
