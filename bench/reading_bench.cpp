// Reading one million rows of bars in each layout that barlines reads, from text in memory, and the
// plain layout and its gzip from a file (mapped, or inflated into a mapped temporary file).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "reading/bar_text.h"
#include "reading/bars.h"

namespace {

using barlines::cli::ReadOptions;

constexpr int rows = 1'000'000;

// One set of values feeds every layout. The day and the epoch advance separately, so they do not
// name the same moment: after 1440 rows the epoch is one day on and the date 1440 days.
struct Values {
  int year, month, day;  // a calendar day, advancing one a row
  long long epoch;       // seconds, advancing one minute a row
  double open, high, low, close, volume;
};

// A random walk of bars, the same on every run.
std::vector<Values> walk() {
  std::vector<Values> values;
  values.reserve(rows);
  uint64_t state = 12345;
  const auto next = [&] {
    // A linear congruential step that relies on unsigned 64-bit wraparound. The top 53 bits
    // divided by 2^53 give a double from 0 up to but not including 1.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  double price = 1000;
  int year = 1900, month = 1, day = 1;
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int i = 0; i < rows; ++i) {
    const double open = price;
    // One step moves the price by at most 1 percent either way, and the floor of 1 keeps it
    // positive.
    price = std::max(1.0, price * (1 + (next() - 0.5) * 0.02));
    // The high starts from the larger of open and close and the low from the smaller, so each bar
    // is consistent. Braces evaluate from left to right, which fixes the order of the random
    // draws: high, low, volume.
    values.push_back({year, month, day, 1704067200LL + 60LL * i, open, std::max(open, price) * (1 + next() * 0.01),
                      std::min(open, price) * (1 - next() * 0.01), price, std::floor(next() * 5e6)});
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The comma expression carries December into the next year and yields month 1. 1900 is not a
    // leap year, so 28 February is followed by 1 March. A million days end in the year 4637, which
    // still fits four digits.
    if (++day > days[month - 1] + (month == 2 && leap)) day = 1, month = month == 12 ? (++year, 1) : month + 1;
  }
  return values;
}

// "1.234,50": two decimals with a decimal comma and points between thousands.
std::string european(double value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.2f", value);
  // The search for '.' needs a locale whose decimal sign is a point, as in the default C locale.
  std::string whole(digits, std::strchr(digits, '.')), out;
  for (size_t k = 0; k < whole.size(); ++k) {
    // A point goes before a digit when the digits left are a multiple of three: in 1234 that is k
    // = 1, giving 1.234. Testing k first keeps 123 from becoming .123. Values must not be
    // negative, as a minus sign would be counted as a digit.
    if (k && (whole.size() - k) % 3 == 0) out += '.';
    out += whole[k];
  }
  return out + "," + (std::strchr(digits, '.') + 1);
}

// "3,935.30"
std::string grouped(double value) {
  std::string text = european(value);
  // Both signs are swapped in a single pass; two successive replacements would merge them into
  // one.
  for (char& c : text) c = c == '.' ? ',' : c == ',' ? '.' : c;
  return text;
}

// A row function returns the complete line with its line end, since rows are joined with nothing
// between them.
struct Layout {
  const char* name;
  const char* header;
  std::function<std::string(const Values&)> row;
  bool newest_first = false;
};

// The values go through C varargs, so their types must match the format exactly. Text beyond 255
// characters is cut off.
std::string print(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> all{
      {"plain", "date,open,high,low,close,volume\n",
       [](const Values& v) {
         return print("%04d-%02d-%02d,%.2f,%.2f,%.2f,%.2f,%.0f\n", v.year, v.month, v.day, v.open, v.high, v.low, v.close, v.volume);
       }},
      {"headerless", "",
       [](const Values& v) {
         return print("%04d-%02d-%02d,%.2f,%.2f,%.2f,%.2f,%.0f\n", v.year, v.month, v.day, v.open, v.high, v.low, v.close, v.volume);
       }},
      {"kline_dump", "",
       [](const Values& v) {
         // Milliseconds are made by writing digits after the seconds: 1704067200 opens at
         // 1704067200000 and, with 59 added, closes at 1704067259999.
         return print("%lld000,%.2f,%.2f,%.2f,%.2f,%.3f,%lld999,%.4f,1000,%.3f,%.4f,0\n", v.epoch, v.open, v.high, v.low,
                      v.close, v.volume / 1000, v.epoch + 59, v.volume * v.close / 1000, v.volume / 2000, v.volume * v.close / 2000);
       }},
      {"terminal_export", "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\t<VOL>\t<SPREAD>\n",
       [](const Values& v) {
         // The time of day comes from the epoch and the date from the calendar day. Row 90 has t =
         // 5400, printed as 01:30:00.
         const long long t = v.epoch % 86400;
         return print("%04d.%02d.%02d\t%02lld:%02lld:00\t%.5f\t%.5f\t%.5f\t%.5f\t%.0f\t0\t2\n", v.year, v.month, v.day, t / 3600,
                      t / 60 % 60, v.open / 1000, v.high / 1000, v.low / 1000, v.close / 1000, v.volume / 1000);
       }},
      {"web_portal", "\"Date\",\"Price\",\"Open\",\"High\",\"Low\",\"Vol.\",\"Change %\"\n",
       [](const Values& v) {
         // The quotes are needed because the grouped prices contain the same comma that separates
         // the fields.
         return "\"" + print("%02d/%02d/%04d", v.month, v.day, v.year) + "\",\"" + grouped(v.close) + "\",\"" + grouped(v.open) +
                "\",\"" + grouped(v.high) + "\",\"" + grouped(v.low) + "\",\"" + print("%.2fM", v.volume / 1e6) + "\",\"" +
                print("%.2f%%", (v.close / v.open - 1) * 100) + "\"\n";
       },
       true},
      {"european", "Datum;Eroeffnung;Hoch;Tief;Schluss;Volumen\n",
       [](const Values& v) {
         return print("%02d.%02d.%04d;", v.day, v.month, v.year) + european(v.open) + ";" + european(v.high) + ";" +
                european(v.low) + ";" + european(v.close) + ";" + print("%.0f\n", v.volume);
       }},
      {"iso_with_offset", "timestamp,open,high,low,close,volume\n",
       [](const Values& v) {
         const long long t = v.epoch % 86400;
         return print("%04d-%02d-%02d %02lld:%02lld:00-05:00,%.2f,%.2f,%.2f,%.2f,%.0f\n", v.year, v.month, v.day, t / 3600,
                      t / 60 % 60, v.open, v.high, v.low, v.close, v.volume);
       }},
      {"unix_seconds", "timestamp,open,high,low,close,volume\n",
       [](const Values& v) {
         return print("%lld,%.2f,%.2f,%.2f,%.2f,%.0f\n", v.epoch, v.open, v.high, v.low, v.close, v.volume);
       }},
  };
  return all;
}

// The text is built on first use and kept, so later benchmarks of the layout reuse it. Names must
// be unique, as they are the keys. References stay valid when other layouts are added, because a
// std::map does not move its elements.
const std::string& layout_text(const Layout& layout) {
  static std::map<std::string, std::string> texts;
  std::string& text = texts[layout.name];
  if (text.empty()) {
    static const std::vector<Values> values = walk();
    text = layout.header;
    // With newest_first, row 0 takes values[999999] and the dates descend.
    for (int i = 0; i < rows; ++i) text += layout.row(values[layout.newest_first ? rows - 1 - i : i]);
  }
  return text;
}

// The European layout has German headings, so its columns are named here in the order of the file.
ReadOptions options_for(const Layout& layout) {
  ReadOptions options;
  if (std::string_view(layout.name) == "european") options.columns = {"date", "open", "high", "low", "close", "volume"};
  return options;
}

void report(benchmark::State& state, size_t bytes) {
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  // The rate flag divides the rows by the time and the invert flag turns that into seconds per
  // row; the console prints small values with a suffix such as n for nano.
  state.counters["ns_per_row"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * rows, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// `threads`: 0 for one per core.
void read_text(benchmark::State& state, const Layout& layout, unsigned threads) {
  const std::string& text = layout_text(layout);
  ReadOptions options = options_for(layout);
  // The standard lets hardware_concurrency return 0 when the count is unknown, hence the floor of
  // 1.
  options.threads = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
  for (auto _ : state) benchmark::DoNotOptimize(barlines::cli::read_bars(text, "bench.csv", options));
  report(state, text.size());
}

// The plain layout from a file, as the command reads it; `gzip`: from its gzip.
void read_file(benchmark::State& state, bool gzip) {
  const std::string& text = layout_text(layouts().front());
  const std::string path = (std::filesystem::temp_directory_path() / (gzip ? "barlines-bench.csv.gz" : "barlines-bench.csv")).string();
  if (gzip) {
    gzFile file = gzopen(path.c_str(), "wb6");
    gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
    // Closing writes out the remaining compressed data, so it must come before the first read.
    gzclose(file);
  } else {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the timed loop opens it.
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  for (auto _ : state) {
    // The bytes own what the view refers to and must live until read_bars is done. Being inside
    // the loop, opening, any inflating and releasing are all timed.
    const barlines::cli::Bytes bytes = barlines::cli::read_bar_text(path);
    benchmark::DoNotOptimize(barlines::cli::read_bars(bytes.view(), path, ReadOptions{}));
  }
  std::filesystem::remove(path);
  report(state, text.size());
}

// The initializer of this constant registers the benchmarks before main runs them. Calling
// layouts() builds the list on demand, so the order of static initialization does not matter. The
// threaded runs use real time, because the main thread's CPU time would leave out the work of
// other threads.
const bool registered = [] {
  for (const Layout& layout : layouts())
    benchmark::RegisterBenchmark((std::string("read/") + layout.name).c_str(), read_text, layout, 1u)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  // On every core: the layouts without quotes, which are read in parts.
  for (const Layout& layout : layouts())
    if (layout.name != std::string_view("web_portal"))
      benchmark::RegisterBenchmark((std::string("read_threads/") + layout.name).c_str(), read_text, layout, 0u)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3)
          ->UseRealTime();
  benchmark::RegisterBenchmark("read_file/plain", read_file, false)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RegisterBenchmark("read_file/plain.gz", read_file, true)->Unit(benchmark::kMillisecond)->Iterations(3);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
