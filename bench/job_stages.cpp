// Where the whole job's time goes: the stages of `barlines --bars FILE -o OUT` with the default lines,
// each timed on its own with the command's own functions. Reading and parsing the bar file (from memory:
// the file's text already read), computing the eight lines, formatting their CSV (to a sink that keeps
// nothing; on one thread and on all), and writing the text to a temporary file, flushing it to the disk
// and renaming it over the output.
//
// usage: job_stages BARS_FILE OUTPUT_DIRECTORY [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "lines/evaluate.h"
#include "lines/formulas.h"
#include "lines/library.h"
#include "platform/platform.h"
#include "app/run.h"
#include "writing/writers.h"

namespace {

using namespace barlines::cli;

std::string bars_file, output_directory;

struct Job {
  std::string text;
  Bars bars;
  std::unique_ptr<Library> library;
  std::unique_ptr<Plan> plan;
  std::unique_ptr<Evaluation> evaluation;
  std::vector<NamedLine> lines;
  std::string csv;
};

Job& job() {
  static Job* loaded = [] {
    auto* j = new Job;
    std::ifstream in(bars_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    j->text = text.str();
    j->bars = read_bars(j->text, bars_file, ReadOptions{});
    j->library = std::make_unique<Library>(Library::load(BARLINES_LIBRARY));
    std::vector<Formula> formulas;
    for (const std::string& line : default_lines()) formulas.push_back(parse_formula({.text = line}));
    j->plan = std::make_unique<Plan>(std::move(formulas));
    resolve_exports(*j->library, *j->plan);
    j->evaluation = std::make_unique<Evaluation>(*j->plan, *j->library, j->bars);
    for (const Output& o : j->plan->outputs()) j->lines.push_back({o.name, &j->evaluation->line(o.step)});
    write_csv(j->bars, j->lines, [&](std::string_view block) { j->csv += block; });
    return j;
  }();
  return *loaded;
}

void read_and_parse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_bars(job().text, bars_file, ReadOptions{}));
}

void compute(benchmark::State& state) {
  for (auto _ : state) {
    const Evaluation evaluation(*job().plan, *job().library, job().bars);
    benchmark::DoNotOptimize(evaluation.line(0));
  }
}

void format(benchmark::State& state) {
  const unsigned threads = state.range(0) ? static_cast<unsigned>(state.range(0)) : usable_cores();
  size_t bytes = 0;
  for (auto _ : state) {
    write_csv(job().bars, job().lines, [&](std::string_view block) { bytes += block.size(); }, threads);
  }
  state.counters["threads"] = threads;
  benchmark::DoNotOptimize(bytes);
}

void write_and_flush(benchmark::State& state) {
  const Destination destination = inspect_destination(output_directory + "/job_stages.csv");
  for (auto _ : state) {
    TemporaryFile file(destination);
    file.write(job().csv);
    file.finish();
    file.commit();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * job().csv.size()));
}

BENCHMARK(read_and_parse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(compute)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(format)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_and_flush)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: job_stages BARS_FILE OUTPUT_DIRECTORY [benchmark flags]\n");
    return 2;
  }
  bars_file = argv[1];
  output_directory = argv[2];
  argv[2] = argv[0];
  argc -= 2;
  argv += 2;
  benchmark::Initialize(&argc, argv);
  job();  // loaded before any stage is timed
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
