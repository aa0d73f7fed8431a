#include "reading/bars.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <numeric>
#include <thread>
#include <utility>

#include "common/error.h"
#include "reading/cells.h"
#include "reading/columns.h"
#include "reading/csv.h"

namespace barlines::cli {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

// Where each value of a row comes from.
struct Plan {
  Header header;
  int date = -1, time = -1, by = -1;
  std::array<int, 7> columns{};  // per bar field; -1: NaN (the stamp's is unused)
  int tick_volume = -1;          // taken for the volume where that is all zero
  std::array<NumberStyle, 7> styles{};
  std::string stamp;  // date, time or none
};

std::string place(const std::string& file, int line, int column) {
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

int required_column(const Header& header, const std::string& file, const std::string& source, const std::string& what) {
  const int column = find_column(header, file, source);
  if (column < 0)
    throw Error(file + ":" + std::to_string(header.line) + ": no " + source + " column for " + what +
                " (the columns: " + header_list(header) + ")");
  return column;
}

// Step 1: the column of every value, from the header and the mapping.
Plan plan_columns(Header header, const ReadOptions& options, const std::string& file, const NumberStyle& style,
                  std::vector<std::string>& notes) {
  Plan plan;
  plan.header = std::move(header);
  const Header& h = plan.header;
  const Mapping& mapping = options.mapping;
  plan.date = mapping.date.empty() ? find_date_column(h, file) : required_column(h, file, mapping.date, "the date");
  if (plan.date < 0)
    throw Error(file + ":" + std::to_string(h.line) + ": no date column (the columns: " + header_list(h) +
                "; --map date=COLUMN names it)");
  if (!mapping.time.empty())
    plan.time = required_column(h, file, mapping.time, "the time of day");
  else if (h.names[plan.date] != "time")
    plan.time = find_column(h, file, "time");
  if (!options.by.empty()) plan.by = required_column(h, file, options.by, "--by");

  for (size_t k = 1; k < plan.columns.size(); ++k) {
    const std::string& source = mapping.source[k];
    plan.styles[k] = style;
    plan.styles[k].suffixes = k == static_cast<size_t>(BarField::extraA) || k == static_cast<size_t>(BarField::extraB);
    plan.columns[k] = lower(source) == "none" ? -1 : find_column(h, file, source);
    if (plan.columns[k] >= 0 || lower(source) == "none") continue;
    const std::string field(bar_field_names[k]);
    if (k == static_cast<size_t>(BarField::close) && normal_name(source) == "close" &&
        (plan.columns[k] = find_column(h, file, "price")) >= 0) {
      notes.push_back("no close column: the close taken from " + h.written[plan.columns[k]]);
      continue;
    }
    if (k == static_cast<size_t>(BarField::extraA) && normal_name(source) == "volume" &&
        (plan.columns[k] = find_column(h, file, "tickvol")) >= 0) {
      notes.push_back("no volume column: the volume taken from " + h.written[plan.columns[k]]);
      continue;
    }
    const Aliases* group = alias_group(normal_name(source));
    if (!(group && group->optional))
      throw Error(file + ":" + std::to_string(h.line) + ": no " + source + " column for " + field + " (the columns: " +
                  header_list(h) + "; --map " + field + "=COLUMN or =none)");
  }
  const int volume = plan.columns[static_cast<size_t>(BarField::extraA)];
  if (volume >= 0 && normal_name(mapping.source[static_cast<size_t>(BarField::extraA)]) == "volume" &&
      alias_group(h.names[volume])->canonical == "volume")
    plan.tick_volume = find_column(h, file, "tickvol");
  plan.stamp = lower(mapping.source[static_cast<size_t>(BarField::stamp)]);
  return plan;
}

// A series as it is being read: the bars with where each was written, for messages.
struct Series {
  Bars bars;  // an A?B?YYYY date, not yet resolved, is stored negated
  std::vector<int32_t> lines, date_columns;
};

// Every row of a file, in its order.
struct Rows : Series {
  std::vector<float> tick_volume;
  std::vector<int32_t> groups;
  std::vector<std::string> group_values;
  std::array<size_t, 7> missing{};  // per bar field
};

class RowReader {
 public:
  RowReader(const Plan& plan, const std::string& file, DateDecisions& dates, Rows& rows)
      : plan_(plan), file_(file), dates_(dates), rows_(rows) {}

  void read(const CsvRecord& record) {
    record_ = &record;
    const CsvField& date_field = field(plan_.date);
    Stamp stamp;
    if (!parse_stamp(date_field.text, stamp))
      fail(date_field, "\"" + std::string(date_field.text) +
                           "\" is not a date (such as YYYY-MM-DD, YYYYMMDD, DD.MM.YYYY, M/D/YYYY or a Unix time, "
                           "optionally with a time)");
    dates_.take(stamp, record.line, date_field.column);
    if (plan_.time >= 0) {
      const CsvField& time_field = field(plan_.time);
      bool fraction = false;
      if (stamp.has_time || !parse_clock(time_field.text, stamp.seconds, fraction))
        fail(time_field, "\"" + std::string(time_field.text) + "\" is not a time of day (HH:MM[:SS])");
      if (fraction) {
        Stamp fractional;
        fractional.fraction = true;
        dates_.take(fractional, record.line, time_field.column);
      }
    }
    tagBARDATA bar{};
    float* const values[] = {nullptr, &bar.priceA, &bar.priceB, &bar.priceC, &bar.close, &bar.extraA, &bar.extraB};
    for (size_t k = 1; k < plan_.columns.size(); ++k)
      *values[k] = plan_.columns[k] < 0 ? not_a_number : number(plan_.columns[k], plan_.styles[k], k);
    if (plan_.tick_volume >= 0)
      rows_.tick_volume.push_back(number(plan_.tick_volume, plan_.styles[static_cast<size_t>(BarField::extraA)], 0));
    if (plan_.by >= 0) rows_.groups.push_back(group(field(plan_.by)));
    rows_.bars.bars.push_back(bar);
    rows_.bars.dates.push_back(stamp.day_month ? -stamp.date : stamp.date);
    rows_.bars.seconds.push_back(stamp.seconds);
    rows_.lines.push_back(record.line);
    rows_.date_columns.push_back(date_field.column);
  }

 private:
  [[noreturn]] void fail(const CsvField& at, const std::string& what) const {
    throw Error(place(file_, record_->line, at.column) + what);
  }

  const CsvField& field(int index) const {
    const std::vector<CsvField>& fields = record_->fields;
    if (index < static_cast<int>(fields.size())) [[likely]]
      return fields[index];
    missing_field(index);
  }

  [[noreturn]] void missing_field(int index) const {
    const std::vector<CsvField>& fields = record_->fields;
    const CsvField& last = fields.back();
    throw Error(place(file_, record_->line, last.column + static_cast<int>(last.text.size())) + "no " +
                plan_.header.written[index] + " value: the line has " + std::to_string(fields.size()) +
                " fields, the header " + std::to_string(plan_.header.names.size()));
  }

  // The value of a column; missing values are counted for `field_index` (0 counts nowhere).
  float number(int column, const NumberStyle& style, size_t field_index) {
    const CsvField& cell = field(column);
    float value;
    const Cell kind = parse_cell(cell.text, style, value);
    if (kind == Cell::number) return value;
    if (kind == Cell::missing) {
      ++rows_.missing[field_index];
      return value;
    }
    const char* why = kind == Cell::not_a_number ? " is not a number"
                      : kind == Cell::too_large  ? " is beyond the float range"
                                                 : " is too small for a float, where it would be 0";
    fail(cell, plan_.header.written[column] + " \"" + std::string(cell.text) + "\"" + why);
  }

  int32_t group(const CsvField& cell) {
    if (cell.text.empty()) fail(cell, "no " + plan_.header.written[plan_.by] + " value to tell the series apart (--by)");
    const auto [slot, fresh] = ids_.try_emplace(std::string(cell.text), static_cast<int32_t>(rows_.group_values.size()));
    if (fresh) rows_.group_values.push_back(slot->first);
    return slot->second;
  }

  const Plan& plan_;
  const std::string& file_;
  DateDecisions& dates_;
  Rows& rows_;
  const CsvRecord* record_ = nullptr;
  std::map<std::string, int32_t, std::less<>> ids_;
};

// Room for the rows of `text`, from the length of its first lines with a margin, so that the vectors do
// not grow by copies; capacity never filled is never touched, so it costs no memory.
void reserve_rows(Series& rows, std::string_view text) {
  const std::string_view sample = text.substr(0, 1 << 16);
  const size_t sample_lines = static_cast<size_t>(std::count(sample.begin(), sample.end(), '\n'));
  const size_t most = sample_lines == 0 ? 2 : text.size() / (sample.size() / sample_lines) * 5 / 4 + 64;
  rows.bars.bars.reserve(most);
  rows.bars.dates.reserve(most);
  rows.bars.seconds.reserve(most);
  rows.lines.reserve(most);
  rows.date_columns.reserve(most);
}

// `from` copied into `to` from `offset` on, and let go.
template <class T>
void place(std::vector<T>& to, std::vector<T>& from, size_t offset) {
  if (from.empty()) return;  // a column the file does not have, whose vectors stay empty
  std::copy(from.begin(), from.end(), to.begin() + static_cast<std::ptrdiff_t>(offset));
  from = {};
}

// Lines as the reader counts them: LF, CRLF and a lone CR each end one.
int count_lines(std::string_view text) {
  if (text.find('\r') == text.npos) return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  int lines = 0;
  for (size_t k = 0; k < text.size(); ++k)
    lines += text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'));
  return lines;
}

// The rows of a text without quotes, cut at line breaks into one part a thread, window by window so that
// the pages read can be given back as the serial reader gives them.
class ParallelRows {
 public:
  ParallelRows(const Plan& plan, const std::string& file, char separator, DateOrder order, unsigned threads)
      : plan_(plan), file_(file), separator_(separator), order_(order), threads_(threads) {}

  void read(std::string_view text, int line, Rows& rows, DateDecisions& dates, const Bytes* source) {
    for (size_t at = 0; at < text.size();) {
      const size_t end = cut(text, at + threads_ * window_per_thread);
      const std::string_view window = text.substr(at, end - at);
      std::vector<Part> parts;
      for (size_t begin = 0; begin < window.size();) {
        const size_t stop = parts.size() + 1 == threads_ ? window.size() : cut(window, begin + window.size() / threads_);
        parts.emplace_back().text = window.substr(begin, stop - begin);
        begin = stop;
      }
      run(parts, [](Part& part) { part.lines = count_lines(part.text); });
      for (Part& part : parts) part.line = std::exchange(line, line + part.lines);
      run(parts, [this](Part& part) { read_part(part); });
      size_t total = rows.bars.bars.size();
      for (Part& part : parts) {
        if (part.error) std::rethrow_exception(part.error);
        dates.merge(part.dates);
        for (size_t k = 0; k < rows.missing.size(); ++k) rows.missing[k] += part.rows.missing[k];
        part.offset = std::exchange(total, total + part.rows.bars.bars.size());
      }
      // Each part copied into its place by its own thread.
      rows.bars.bars.resize(total);
      rows.bars.dates.resize(total);
      rows.bars.seconds.resize(total);
      rows.lines.resize(total);
      rows.date_columns.resize(total);
      if (plan_.tick_volume >= 0) rows.tick_volume.resize(total);
      run(parts, [&rows](Part& part) {
        place(rows.bars.bars, part.rows.bars.bars, part.offset);
        place(rows.bars.dates, part.rows.bars.dates, part.offset);
        place(rows.bars.seconds, part.rows.bars.seconds, part.offset);
        place(rows.lines, part.rows.lines, part.offset);
        place(rows.date_columns, part.rows.date_columns, part.offset);
        place(rows.tick_volume, part.rows.tick_volume, part.offset);
      });
      if (source) source->release_before(text.data() + end);
      at = end;
    }
  }

 private:
  static constexpr size_t window_per_thread = 4 << 20;

  struct Part {
    std::string_view text;
    int lines = 0, line = 0;
    size_t offset = 0;  // of its rows among the file's
    Rows rows;
    DateDecisions dates{DateOrder::unknown, {}};
    std::exception_ptr error;
  };

  // Just after the first line break at or after `at`; the end when there is none.
  static size_t cut(std::string_view text, size_t at) {
    if (at >= text.size()) return text.size();
    const size_t line_break = text.find('\n', at);
    return line_break == text.npos ? text.size() : line_break + 1;
  }

  template <class Work>
  void run(std::vector<Part>& parts, const Work& work) {
    std::vector<std::thread> pool;
    for (size_t k = 1; k < parts.size(); ++k) pool.emplace_back([&, k] { work(parts[k]); });
    work(parts[0]);
    for (std::thread& thread : pool) thread.join();
  }

  void read_part(Part& part) {
    try {
      part.dates = DateDecisions(order_, file_);
      reserve_rows(part.rows, part.text);
      RowReader reader(plan_, file_, part.dates, part.rows);
      CsvReader csv(part.text, file_, separator_, part.line);
      CsvRecord record;
      while (csv.next(record)) reader.read(record);
    } catch (...) {
      part.error = std::current_exception();
    }
  }

  const Plan& plan_;
  const std::string& file_;
  char separator_;
  DateOrder order_;
  size_t threads_;
};

// Step 2: every row, in the file's order: on `threads` threads where the rest of the text is long and
// holds no quotes (which alone let a field hold a line break), and no column splits it into series.
Rows read_rows(CsvReader& reader, CsvRecord& record, const Plan& plan, const std::string& file, DateDecisions& dates,
               DateOrder order, unsigned threads, const Bytes* source) {
  Rows rows;
  const std::string_view rest = reader.text().substr(std::min(reader.position(), reader.text().size()));
  reserve_rows(rows, rest);
  RowReader row_reader(plan, file, dates, rows);
  if (plan.header.first_row_is_data) row_reader.read(record);
  if (threads > 1 && plan.by < 0 && rest.size() >= (4u << 20) && rest.find('"') == rest.npos) {
    ParallelRows(plan, file, reader.separator(), order, threads).read(rest, reader.line(), rows, dates, source);
  } else {
    for (size_t count = 0; reader.next(record); ++count) {
      row_reader.read(record);
      if (source && count % 65536 == 0) source->release_before(reader.text().data() + reader.position());
    }
  }
  if (rows.bars.bars.empty()) throw Error(file + ":" + std::to_string(plan.header.line) + ": a header but no bars");
  return rows;
}

// Step 3: A?B?YYYY dates in the order the file's dates decided.
void resolve_dates(Series& series, const DateDecisions& decisions, const std::string& file) {
  for (size_t i = 0; i < series.bars.dates.size(); ++i) {
    int32_t& date = series.bars.dates[i];
    if (date >= 0) continue;
    const int32_t written = -date;
    if (!decisions.resolve(written, date)) {
      const bool day_first = decisions.order() == DateOrder::dmy;
      char text[32];
      std::snprintf(text, sizeof text, "%02d?%02d?%04d", written / 100 % 100, written % 100, written / 10000);
      throw Error(place(file, series.lines[i], series.date_columns[i]) + "no such date: " + text + " read " +
                  (day_first ? "day" : "month") + " first (--date-order " + (day_first ? "dmy" : "mdy") + ")");
    }
  }
}

// Step 4: the volume from the tick volume where the volume column holds nothing but zeros, and a note
// for each column whose cells were missing.
void finish_values(Rows& rows, const Plan& plan, std::vector<std::string>& notes) {
  std::vector<tagBARDATA>& bars = rows.bars.bars;
  const size_t volume = static_cast<size_t>(BarField::extraA);
  if (plan.tick_volume >= 0 && std::all_of(bars.begin(), bars.end(), [](const tagBARDATA& b) { return b.extraA == 0; })) {
    for (size_t i = 0; i < bars.size(); ++i) bars[i].extraA = rows.tick_volume[i];
    notes.push_back(plan.header.written[plan.columns[volume]] + " is all zero: the volume taken from " +
                    plan.header.written[plan.tick_volume]);
  }
  rows.tick_volume = {};
  for (size_t k = 1; k < rows.missing.size(); ++k)
    if (rows.missing[k])
      notes.push_back(std::to_string(rows.missing[k]) + (rows.missing[k] == 1 ? " row of " : " rows of ") +
                      plan.header.written[plan.columns[k]] + " held no number (empty, null, - or NaN): NaN");
}

template <class T>
void permute(std::vector<T>& values, const std::vector<uint32_t>& order) {
  std::vector<T> out;
  out.reserve(values.size());
  for (uint32_t i : order) out.push_back(values[i]);
  values = std::move(out);
}

int64_t key(const Series& s, size_t i) { return int64_t{s.bars.dates[i]} * 100000 + s.bars.seconds[i]; }

// Step 5: oldest first: a newest-first series is reversed, any other order sorted; two bars at one time
// are an error. Returns what was done, empty when the series was in order.
std::string put_in_order(Series& s, const std::string& file) {
  const size_t n = s.bars.dates.size();
  const auto strictly = [&](auto before) {
    for (size_t i = 1; i < n; ++i)
      if (!before(key(s, i - 1), key(s, i))) return false;
    return true;
  };
  if (strictly(std::less<>())) return {};
  if (n > 1 && strictly(std::greater<>())) {
    std::reverse(s.bars.bars.begin(), s.bars.bars.end());
    std::reverse(s.bars.dates.begin(), s.bars.dates.end());
    std::reverse(s.bars.seconds.begin(), s.bars.seconds.end());
    return "newest bar first: reversed to oldest first";
  }
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return key(s, x) < key(s, y); });
  for (size_t k = 1; k < n; ++k)
    if (key(s, order[k]) == key(s, order[k - 1])) {
      const uint32_t earlier = std::min(order[k], order[k - 1]), later = std::max(order[k], order[k - 1]);
      const bool intraday = std::any_of(s.bars.seconds.begin(), s.bars.seconds.end(), [](int32_t t) { return t != 0; });
      throw Error(place(file, s.lines[later], s.date_columns[later]) + "a second bar at " +
                  format_date_time(s.bars.dates[later], s.bars.seconds[later], intraday) + " (the first is on line " +
                  std::to_string(s.lines[earlier]) + ")");
    }
  permute(s.bars.bars, order);
  permute(s.bars.dates, order);
  permute(s.bars.seconds, order);
  return "bars not in date order: sorted oldest first";
}

// Step 6: the stamps, and what the series needs no more.
Bars finish_series(Series&& s, const std::string& stamp) {
  Bars bars = std::move(s.bars);
  bars.intraday = std::any_of(bars.seconds.begin(), bars.seconds.end(), [](int32_t t) { return t != 0; });
  const bool by_date = stamp == "date", by_time = stamp == "time";
  for (size_t i = 0; i < bars.bars.size(); ++i) {
    const int32_t t = bars.seconds[i];
    bars.bars[i].stamp = by_date ? bars.dates[i] : by_time ? t / 3600 * 10000 + t / 60 % 60 * 100 + t % 60 : 0;
  }
  return bars;
}

// Steps 1 to 4, shared by one series and many.
Rows read_file_rows(std::string_view text, const std::string& name, const ReadOptions& options, Plan& plan,
                    std::vector<std::string>& notes, const Bytes* source) {
  CsvReader reader(text, name);
  CsvRecord record;
  if (!reader.next(record)) throw Error(name + ": the file is empty");
  NumberStyle style;
  style.separator = reader.separator();
  style.decimal_comma = writes_decimal_commas(text.substr(0, 1 << 16), style.separator);
  plan = plan_columns(read_header(record, options.columns, notes), options, name, style, notes);
  DateDecisions dates(options.date_order, name);
  Rows rows = read_rows(reader, record, plan, name, dates, options.date_order, options.threads, source);
  resolve_dates(rows, dates, name);
  for (std::string& note : dates.notes()) notes.push_back(std::move(note));
  if (style.decimal_comma) notes.push_back("numbers read with a decimal comma");
  finish_values(rows, plan, notes);
  return rows;
}

}  // namespace

void apply_map_option(Mapping& mapping, std::string_view option) {
  static constexpr std::array<std::string_view, 7> default_columns{"", "open", "high", "low", "close", "volume", "amount"};
  while (!option.empty()) {
    const size_t comma = option.find(',');
    const std::string_view part = option.substr(0, comma);
    option = comma == option.npos ? std::string_view() : option.substr(comma + 1);
    const size_t equals = part.find('=');
    const std::string quoted = "--map \"" + std::string(part) + "\": ";
    if (equals == part.npos || equals == 0 || equals + 1 == part.size())
      throw Error(quoted + "expected FIELD=COLUMN, such as close=adj_close");
    const std::string field = lower(part.substr(0, equals));
    const std::string column(part.substr(equals + 1));
    if (field == "date" || field == "time") {
      (field == "date" ? mapping.date : mapping.time) = column;
      continue;
    }
    size_t k = 0;
    while (k < bar_field_names.size() && lower(bar_field_names[k]) != field && default_columns[k] != field) ++k;
    if (k == bar_field_names.size())
      throw Error(quoted + "no bar field " + std::string(part.substr(0, equals)) +
                  " (the fields: stamp, priceA, priceB, priceC, close, extraA, extraB, or open, high, low, volume, "
                  "amount, date, time)");
    if (k == static_cast<size_t>(BarField::stamp) && lower(column) != "date" && lower(column) != "time" &&
        lower(column) != "none")
      throw Error(quoted + "the stamp takes date, time or none (--map date=COLUMN names the date column)");
    mapping.source[k] = column;
  }
}

Bars read_bars(std::string_view text, const std::string& name, const ReadOptions& options, const Bytes* source) {
  Plan plan;
  std::vector<std::string> notes;
  Rows rows = read_file_rows(text, name, options, plan, notes, source);
  std::string order;
  try {
    order = put_in_order(rows, name);
  } catch (const Error& e) {
    // Two bars at one time in a file with a column of instruments: say how to split it.
    for (std::string_view column : {"ticker", "symbol", "instrument", "code", "asset"}) {
      const int found = find_column(plan.header, name, column);
      if (found >= 0) throw Error(std::string(e.what()) + "; --by " + plan.header.written[found] + " makes a series of each");
    }
    throw;
  }
  if (!order.empty()) notes.push_back(order);
  Bars bars = finish_series(std::move(rows), plan.stamp);
  bars.name = name;
  bars.notes = std::move(notes);
  return bars;
}

std::vector<Bars> read_bars_by(std::string_view text, const std::string& name, const ReadOptions& options,
                               std::vector<std::string>& notes, const Bytes* source) {
  Plan plan;
  Rows rows = read_file_rows(text, name, options, plan, notes, source);
  const std::vector<std::string> values = std::move(rows.group_values);
  std::vector<Series> split(values.size());
  for (size_t i = 0; i < rows.groups.size(); ++i) {
    Series& s = split[rows.groups[i]];
    s.bars.bars.push_back(rows.bars.bars[i]);
    s.bars.dates.push_back(rows.bars.dates[i]);
    s.bars.seconds.push_back(rows.bars.seconds[i]);
    s.lines.push_back(rows.lines[i]);
    s.date_columns.push_back(rows.date_columns[i]);
  }
  rows = Rows{};
  std::vector<uint32_t> by_value(split.size());
  std::iota(by_value.begin(), by_value.end(), 0u);
  std::sort(by_value.begin(), by_value.end(), [&](uint32_t x, uint32_t y) { return values[x] < values[y]; });
  notes.push_back("split by " + plan.header.written[plan.by] + " into " + std::to_string(values.size()) + " series");
  std::map<std::string, std::vector<std::string>> reordered;  // what was done -> to which series
  std::vector<Bars> series;
  for (uint32_t g : by_value) {
    const std::string order = put_in_order(split[g], name);
    if (!order.empty()) reordered[order].push_back(values[g]);
    Bars bars = finish_series(std::move(split[g]), plan.stamp);
    bars.name = values[g];
    series.push_back(std::move(bars));
  }
  for (const auto& [order, which] : reordered) {
    std::string list;
    for (size_t k = 0; k < which.size() && k < 5; ++k) list += (k ? ", " : "") + which[k];
    if (which.size() > 5) list += " and " + std::to_string(which.size() - 5) + " more";
    notes.push_back(order + " (" + (which.size() == series.size() ? std::string("every series") : list) + ")");
  }
  return series;
}

std::string format_date_time(int32_t date, int32_t seconds, bool with_time) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
  if (with_time)
    std::snprintf(text + length, sizeof text - length, " %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::string format_date(const Bars& bars, size_t index) {
  return format_date_time(bars.dates[index], bars.seconds[index], bars.intraday);
}

}  // namespace barlines::cli
