// --follow: the bar file read as the whole run reads it, then each appended row read as a row of that
// file, handed to the live engine, and its output row written whole at once.
#include "app/follow.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "app/inputs.h"
#include "app/run.h"
#include "common/error.h"
#include "common/quote.h"
#include "lines/library.h"
#include "live/live.h"
#include "platform/platform.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif
#if defined(__linux__)
#include <poll.h>
#include <sys/inotify.h>
#endif

namespace barlines::cli {

namespace {

// The bytes of a growing bar file, or of standard input, as they arrive.
class Feed {
 public:
  explicit Feed(std::string name) : name_(std::move(name)) {
#if defined(__linux__)
    if (name_ != "-") notify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
#endif
  }
  ~Feed() {
#if defined(__linux__)
    if (notify_ >= 0) close(notify_);
#endif
  }
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  // Appends to `text` the bytes that arrived since the last call, waiting for some; false at the end of
  // standard input. An Error when the file was truncated or replaced by one that begins otherwise.
  bool next(std::string& text) {
    if (name_ == "-") return read_input(text);
    for (;;) {
      watch();
      if (read_file(text)) return true;
      wait();
    }
  }

 private:
  bool read_input(std::string& text) {
    char buffer[1 << 16];
    for (;;) {
#if defined(_WIN32)
      const int got = _read(0, buffer, sizeof buffer);
#else
      const ssize_t got = read(0, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
#endif
      if (got <= 0) return false;
      text.append(buffer, static_cast<size_t>(got));
      return true;
    }
  }

  // What the file holds beyond what was read; its first bytes, compared each time, tell a file replaced
  // (or rewritten) from one that grew.
  bool read_file(std::string& text) {
    std::ifstream in(to_path(name_), std::ios::binary | std::ios::ate);
    // A file that could not be opened at the start was never followed: said as the whole run says it.
    if (!in && offset_ == 0) throw Error("cannot read " + display_name(name_) + ": " + std::strerror(errno));
    if (!in) stop("cannot be read any more");
    const uint64_t size = static_cast<uint64_t>(in.tellg());
    if (size < offset_) stop("was truncated");
    std::string head(head_.size(), '\0');
    in.seekg(0);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (!in || head != head_) stop("was replaced, or rewritten from its start");
    if (size == offset_) return false;
    in.seekg(static_cast<std::streamoff>(offset_));
    const size_t before = text.size();
    text.resize(before + static_cast<size_t>(size - offset_));
    in.read(text.data() + before, static_cast<std::streamsize>(size - offset_));
    text.resize(before + static_cast<size_t>(in.gcount()));
    if (offset_ == 0) head_.assign(text, before, std::min<size_t>(4096, text.size() - before));
    offset_ += static_cast<uint64_t>(in.gcount());
    return true;
  }

  [[noreturn]] void stop(const std::string& what) const {
    throw Error(display_name(name_) + " " + what +
                ": following stops (the rows written are the file's as it was; "
                "run again to read it from the start)");
  }

  // The file's changes wake the wait at once where the system tells them (inotify), a poll finds
  // them otherwise. The watch is set again each time, so that it follows a new file under the name.
  void watch() {
#if defined(__linux__)
    if (notify_ >= 0)
      inotify_add_watch(notify_, path_text(to_path(name_)).c_str(),
                        IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF);
#endif
  }

  void wait() {
#if defined(__linux__)
    if (notify_ >= 0) {
      pollfd events{notify_, POLLIN, 0};
      if (poll(&events, 1, 250) > 0) {
        char drained[4096];
        while (read(notify_, drained, sizeof drained) > 0) {
        }
      }
      return;
    }
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  std::string name_;
  uint64_t offset_ = 0;
  std::string head_;
  int notify_ = -1;
};

// A message while following: out at once, whatever buffers standard error (the Windows runtime's, to a file).
void say(const std::string& message) {
  print_message(message);
  std::fflush(stderr);
}

bool same_bars(const Bars& a, const Bars& b) {
  return a.bars.size() == b.bars.size() && a.dates == b.dates && a.seconds == b.seconds &&
         std::memcmp(a.bars.data(), b.bars.data(), a.bars.size() * sizeof(tagBARDATA)) == 0;
}

// Appended rows read one at a time as rows of the file: under the lines before its first bar (its
// header, and whatever stands above it), with each decision that the reader took from the whole file's
// values (the order of day and month, the decimal mark) told to it, so that one row alone reads as it
// would among the others.
class RowReader {
 public:
  RowReader(std::string_view text, const std::string& name, const ReadOptions& options, const Bars& bars)
      : name_(name), options_(options) {
    options_.threads = 1;
    if (options_.date_order == DateOrder::unknown) {
      ReadOptions dmy = options_, mdy = options_;
      dmy.date_order = DateOrder::dmy, mdy.date_order = DateOrder::mdy;
      pin(text, bars, {dmy, mdy});
    }
    if (!options_.decimal) {
      ReadOptions point = options_, comma = options_;
      point.decimal = '.', comma.decimal = ',';
      pin(text, bars, {point, comma});
    }
    for (size_t end = 0, lines = 0; end < text.size() && lines < 256; ++lines) {
      const size_t next = text.find('\n', end);
      const size_t stop = next == text.npos ? text.size() : next + 1;
      try {
        if (!read_bars(text.substr(0, stop), name_, options_).bars.empty()) {
          header_ = text.substr(0, end);
          return;
        }
      } catch (const Error&) {
      }
      end = stop;
    }
  }

  // The bar of one row; an Error where it gives none.
  Bars read(std::string_view row) const {
    Bars bars = read_bars(header_ + std::string(row) + "\n", name_, options_);
    if (bars.bars.size() != 1) throw Error("not one bar");
    return bars;
  }

 private:
  // Takes the first of the options that reads the whole file into the same bars: the reader's decision.
  void pin(std::string_view text, const Bars& bars, std::initializer_list<ReadOptions> candidates) {
    for (const ReadOptions& told : candidates) {
      try {
        if (same_bars(read_bars(text, name_, told), bars)) {
          options_ = told;
          return;
        }
      } catch (const Error&) {
      }
    }
  }

  std::string name_;
  ReadOptions options_;
  std::string header_;
};

// Where the rows go: standard output, or -o FILE, written from its start; each write whole, at once. A
// name of a descriptor (/dev/stdout, /proc/self/fd/N) is written through the descriptor, like standard
// output: opened by its name and truncated, it would empty the file the descriptor appends to.
class Rows {
 public:
  explicit Rows(const std::string& output) : given_(output.empty() ? "-" : output) {
    destination_ = inspect_destination(given_);
    if (destination_.descriptor >= 0) return;
    file_.open(to_path(output), std::ios::binary | std::ios::trunc);
    if (!file_) throw Error("cannot write " + output);
  }

  void write(std::string_view text) {
    if (!file_.is_open()) return write_stream(destination_, {text});
    file_.write(text.data(), static_cast<std::streamsize>(text.size()));
    file_.flush();
    if (!file_) throw Error("cannot write " + given_);
  }

 private:
  std::string given_;
  Destination destination_;
  std::ofstream file_;
};

// The history's bars, and what it writes: the whole run's text, then rows.
struct Follower {
  Follower(const Options& given, const Plan& lines, live::Engine& live) : options(given), plan(lines), engine(live) {}

  // The row of bar i as the whole run writes it; marked in NDJSON where it replaces one written before.
  std::string row(size_t i, bool update) const {
    Bars one;
    one.name = history.name, one.intraday = history.intraday;
    one.bars = {history.bars[i]}, one.dates = {history.dates[i]}, one.seconds = {history.seconds[i]};
    std::vector<Line> values;
    for (size_t k = 0; k < plan.outputs().size(); ++k) {
      const Line& line = engine.line(k);
      values.push_back({{line.values[i]}, line.first <= static_cast<int64_t>(i) ? 0 : 1});
    }
    std::vector<NamedLine> named;
    for (size_t k = 0; k < values.size(); ++k) named.push_back({plan.outputs()[k].name, &values[k]});
    std::string text;
    write_lines(options.format, one, named, [&](std::string_view block) { text += block; });
    if (options.format == Format::csv) text.erase(0, text.find('\n') + 1);
    if (update && options.format == Format::ndjson) text.insert(text.size() - 2, ", \"update\": true");
    return text;
  }

  void start(Bars bars, Rows& rows) {
    history = std::move(bars);
    engine.append(history.bars);
    std::vector<NamedLine> named;
    for (size_t k = 0; k < plan.outputs().size(); ++k) named.push_back({plan.outputs()[k].name, &engine.line(k)});
    std::string text;
    write_lines(options.format, history, named, [&](std::string_view block) { text += block; });
    rows.write(text);
  }

  // One appended row's bar: a later time appends it, the last bar's time revises that bar, an earlier
  // one is refused. The rows from the lowest that changed on are written again, those before the
  // update's marked so.
  void take(const Bars& row, size_t line_number, Rows& rows) {
    const size_t last = history.bars.size() - 1;
    const auto time = [](const Bars& b, size_t i) { return int64_t{b.dates[i]} * 86400 + b.seconds[i]; };
    const int64_t at = time(row, 0), newest = time(history, last);
    if (at < newest) {
      say(display_name(options.bars.front()) + ":" + std::to_string(line_number) + ": a bar at " +
                    format_date(row, 0) + ", before the last one (" + format_date(history, last) + "): skipped");
      return;
    }
    size_t from, written = history.bars.size();
    if (at == newest) {
      history.bars.back() = row.bars[0];
      from = engine.revise(row.bars[0]);
    } else {
      history.bars.push_back(row.bars[0]);
      history.dates.push_back(row.dates[0]);
      history.seconds.push_back(row.seconds[0]);
      from = engine.append(row.bars);
    }
    std::string text;
    for (size_t i = from; i < history.bars.size(); ++i) text += this->row(i, i < written);
    rows.write(text);
  }

  const Options& options;
  const Plan& plan;
  live::Engine& engine;
  Bars history;
};

// The complete lines at the front of `text`, taken out of it (all of it at the end of the input).
std::vector<std::string> complete_lines(std::string& text, bool all) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != text.npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (all && start < text.size()) lines.push_back(text.substr(start)), start = text.size();
  text.erase(0, start);
  return lines;
}

// The reader's message without its place, which is the row's within the header and that row alone.
std::string reason(std::string_view message, const std::string& name) {
  if (message.starts_with(name)) message.remove_prefix(name.size());
  while (message.starts_with(':') && message.size() > 1 && std::isdigit(static_cast<unsigned char>(message[1]))) {
    message.remove_prefix(1);
    while (!message.empty() && std::isdigit(static_cast<unsigned char>(message.front()))) message.remove_prefix(1);
  }
  if (message.starts_with(": ")) message.remove_prefix(2);
  return std::string(message);
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == line.npos; }

}  // namespace

int follow(const Options& options) {
  if (options.bars.size() != 1)
    throw Error("--follow follows one bar file: give --bars FILE, or --bars - for standard input");
  if (options.format == Format::json)
    throw Error(
        "--follow writes a row per bar, which one JSON document cannot grow by: give --format ndjson "
        "(one object per bar) or csv");
  if (!options.chart.empty() || !options.reading.by.empty())
    throw Error("--follow writes the rows of one series: --chart and --by cannot be followed");
  const Plan plan = compile_lines(options);
  for (const Output& output : plan.outputs())
    if (options.format == Format::ndjson && output.name == "update")
      throw Error(
          "a line named update: --follow marks a revised bar's NDJSON row with \"update\": name the line otherwise");
  Library library = Library::load(options.library);
  live::Engine engine(library, plan);
  const std::string& name = options.bars.front();
  if (output_identity(options.output.empty() ? "-" : options.output).key == input_identity(name).key)
    throw Error("-o " + options.output + " is the bar file followed");

  // The bars so far: a file as it is now, standard input up to its first bar.
  Feed feed(name);
  std::string pending;
  size_t line_number = 0;
  std::string initial;
  for (bool more = true; more;) {
    more = feed.next(pending);
    std::vector<std::string> lines = complete_lines(pending, !more);
    for (std::string& line : lines) initial += line + "\n", ++line_number;
    if (line_number >= 2 || !more) break;
  }
  if (initial.size() >= 2 && static_cast<unsigned char>(initial[0]) == 0x1f &&
      static_cast<unsigned char>(initial[1]) == 0x8b)
    throw Error(display_name(name) + ": a gzip file cannot be followed: follow its text");
  ReadOptions reading = options.reading;
  const Bars bars = read_bars(initial, display_name(name), reading);
  for (const std::string& note : bars.notes) say(display_name(name) + ": " + note);
  const RowReader reader(initial, display_name(name), reading, bars);
  Rows rows(options.output);
  Follower follower(options, plan, engine);
  follower.start(bars, rows);
  initial.clear();

  for (bool more = true; more;) {
    more = feed.next(pending);
    for (const std::string& line : complete_lines(pending, !more)) {
      ++line_number;
      if (blank(line)) continue;
      Bars row;
      try {
        row = reader.read(line);
      } catch (const Error& e) {
        say(display_name(name) + ":" + std::to_string(line_number) + ": no bar in this row (" +
                      reason(e.what(), display_name(name)) + "): skipped");
        continue;
      }
      follower.take(row, line_number, rows);
    }
  }
  return 0;
}

}  // namespace barlines::cli
