// The cost of formulas: each element-wise operation against a plain loop of the same memory traffic
// (one array read per operand, one written), and the MACD recipe on a million bars against what it is
// made of: its three library calls, with the reading of the bar file's text and the writing of the
// lines' CSV around both.
//
// usage: formulas_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "lines/elementwise.h"
#include "lines/evaluate.h"
#include "lines/formulas.h"
#include "lines/library.h"
#include "reading/bars.h"
#include "writing/writers.h"

namespace {

using namespace barlines::cli;

// A million elements, whose arrays the caches hold, and sixteen million, which come from memory.
constexpr size_t most_elements = 1 << 24;

struct Arrays {
  std::vector<float> a, b, c;
};

const Arrays& arrays() {
  static const Arrays* made = [] {
    const size_t elements = most_elements;
    auto* x = new Arrays{std::vector<float>(elements), std::vector<float>(elements), std::vector<float>(elements)};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-100, 100);
    for (size_t i = 0; i < elements; ++i) x->a[i] = value(random), x->b[i] = value(random), x->c[i] = value(random);
    return x;
  }();
  return *made;
}

// The reference: a plain loop that reads as many arrays as the operation has operands and writes one.
void plain_loop(benchmark::State& state) {
  const Arrays& x = arrays();
  const int operands = static_cast<int>(state.range(0));
  const size_t elements = static_cast<size_t>(state.range(1));
  std::vector<float> r(elements);
  for (auto _ : state) {
    const float *a = x.a.data(), *b = x.b.data(), *c = x.c.data();
    float* out = r.data();
    if (operands == 1)
      for (size_t i = 0; i < elements; ++i) out[i] = a[i] * 0.5f;
    else if (operands == 2)
      for (size_t i = 0; i < elements; ++i) out[i] = a[i] + b[i];
    else
      for (size_t i = 0; i < elements; ++i) out[i] = a[i] + b[i] + c[i];
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * elements * 4 * (operands + 1)));
}

void elementwise(benchmark::State& state, Operation operation, int operands) {
  const Arrays& x = arrays();
  const size_t elements = static_cast<size_t>(state.range(0));
  std::vector<float> r(elements);
  const Operand inputs[3] = {{x.a.data(), false}, {x.b.data(), false}, {x.c.data(), false}};
  for (auto _ : state) {
    apply_elementwise(operation, std::span(inputs, static_cast<size_t>(operands)), r.data(), elements);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * elements * 4 * (operands + 1)));
}

BENCHMARK(plain_loop)->ArgsProduct({{1, 2, 3}, {1 << 20, most_elements}})->Unit(benchmark::kMicrosecond);
// Each operation, by its name in a formula, and its operand count.
struct Measured {
  const char* name;
  Operation operation;
  int operands;
};
constexpr Measured measured[] = {
    {"negate", Operation::negate, 1},  {"abs", Operation::abs, 1},           {"sqrt", Operation::sqrt, 1},
    {"not", Operation::logical_not, 1}, {"add", Operation::add, 2},          {"multiply", Operation::multiply, 2},
    {"divide", Operation::divide, 2},  {"less", Operation::less, 2},         {"not_equal", Operation::not_equal, 2},
    {"and", Operation::logical_and, 2}, {"max", Operation::max, 2},          {"min", Operation::min, 2},
    {"if", Operation::choose, 3},
};

// A million daily bars as a bar file's text: a random walk from 1800-01-01 on.
std::string bar_text() {
  std::string text = "date,open,high,low,close,volume\n";
  std::mt19937 random(11);
  std::normal_distribution<double> step(0, 1);
  double close = 100;
  for (int64_t day = -62091; text.size() < 64 || static_cast<int64_t>(day + 62091) < 1000000; ++day) {
    // The civil date of a day count from 1970-01-01.
    const int64_t z = day + 719468, era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365, doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);
    const double open = close;
    close = std::max(1.0, close + step(random));
    char row[128];
    std::snprintf(row, sizeof row, "%04lld-%02lld-%02lld,%.2f,%.2f,%.2f,%.2f,%d\n", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), open, std::max(open, close) + 0.5,
                  std::min(open, close) - 0.5, close, 1000 + static_cast<int>(day & 1023));
    text += row;
  }
  return text;
}

struct Job {
  std::string text;
  Bars bars;
  std::unique_ptr<Library> library;
  std::unique_ptr<Plan> macd;
};

Job& job() {
  static Job* loaded = [] {
    auto* j = new Job;
    j->text = bar_text();
    j->bars = read_bars(j->text, "bars.csv", ReadOptions{});
    j->library = std::make_unique<Library>(Library::load(BARLINES_LIBRARY));
    j->macd = std::make_unique<Plan>(read_formula_file(BARLINES_MACD_RECIPE));
    resolve_exports(*j->library, *j->macd);
    return j;
  }();
  return *loaded;
}

// The three smoothers of the MACD, called as the host calls them: each record's result filled with
// its series first (the seed), the difference between them left out.
std::vector<Line> three_calls(const Bars& bars, const Library& library) {
  const Function& a9 = *find_function("A9");
  const size_t n = bars.bars.size();
  std::vector<float> close(n);
  for (size_t i = 0; i < n; ++i) close[i] = bars.bars[i].close;
  std::vector<Line> lines;
  const auto call = [&](const std::vector<float>& series, int64_t first, float period) {
    Line line{series, 0};
    tagCALCINFO info{};
    info.barCount = static_cast<int32_t>(n);
    info.bars = const_cast<tagBARDATA*>(bars.bars.data());
    info.param1Start = static_cast<int32_t>(first);
    info.param1 = const_cast<float*>(series.data());
    info.param2 = &period;
    info.result = line.values.data();
    line.first = library.entry(a9)(&info);
    lines.push_back(std::move(line));
  };
  call(close, 0, 12);
  call(close, 0, 26);
  call(lines[0].values, 25, 9);  // the length of a series, not its values, decides the cost
  return lines;
}

std::vector<NamedLine> named(const std::vector<Line>& lines) {
  std::vector<NamedLine> names;
  for (size_t k = 0; k < lines.size(); ++k) names.push_back({"line" + std::to_string(k), &lines[k]});
  return names;
}

void write(const Bars& bars, const std::vector<NamedLine>& lines) {
  size_t bytes = 0;
  write_csv(bars, lines, [&](std::string_view block) { bytes += block.size(); });
  benchmark::DoNotOptimize(bytes);
}

void macd_recipe(benchmark::State& state) {
  const bool whole = state.range(0);
  for (auto _ : state) {
    const Bars bars = whole ? read_bars(job().text, "bars.csv", ReadOptions{}) : Bars{};
    const Bars& used = whole ? bars : job().bars;
    const Evaluation evaluation(*job().macd, *job().library, used);
    std::vector<NamedLine> lines;
    for (const Output& o : job().macd->outputs()) lines.push_back({o.name, &evaluation.line(o.step)});
    if (whole) write(used, lines);
    benchmark::DoNotOptimize(lines.data());
  }
}

void macd_three_calls(benchmark::State& state) {
  const bool whole = state.range(0);
  for (auto _ : state) {
    const Bars bars = whole ? read_bars(job().text, "bars.csv", ReadOptions{}) : Bars{};
    const Bars& used = whole ? bars : job().bars;
    const std::vector<Line> lines = three_calls(used, *job().library);
    if (whole) write(used, named(lines));
    benchmark::DoNotOptimize(lines.data());
  }
}

// Arg 0: the computing alone; 1: reading the text, computing and writing the three lines' CSV.
BENCHMARK(macd_recipe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(macd_three_calls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  for (const Measured& m : measured)
    benchmark::RegisterBenchmark((std::string("elementwise/") + m.name).c_str(), elementwise, m.operation, m.operands)
        ->Arg(1 << 20)
        ->Arg(most_elements)
        ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  job();  // made before anything is timed
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
