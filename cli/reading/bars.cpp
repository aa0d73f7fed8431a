// Bar files read into bars: rows, the columns' plan, order, mapping, threads, --by.
#include "reading/bars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "common/ascii.h"
#include "common/error.h"
#include "common/parallel.h"
#include "common/numbers.h"
#include "common/quote.h"
#include "reading/bar_text.h"
#include "reading/cells.h"
#include "reading/columns.h"
#include "reading/csv.h"

namespace barlines::cli {

namespace {

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
constexpr std::string_view date_forms = "such as YYYY-MM-DD, YYYYMMDD, DD.MM.YYYY, M/D/YYYY or a Unix time, optionally with a time";
constexpr size_t volume_field = static_cast<size_t>(BarField::extraA), amount_field = static_cast<size_t>(BarField::extraB);

// Where each value of a row comes from.
struct Plan {
  Header header;
  int date = -1, time = -1, by = -1;
  std::array<int, 3> ymd{-1, -1, -1};  // a date in year, month and day columns; `date` is then the year's
  std::array<int, 7> columns{};  // per bar field; -1: NaN (the stamp's is unused)
  int tick_volume = -1;          // taken for the volume where that is all zero
  std::array<NumberStyle, 7> styles{};
  std::string stamp;  // date, time or none
  std::vector<int> skipped_above;  // lines above the table
  std::array<bool, 7> absent{};    // fields the file has no column for, NaN, that a line must not read
  std::array<std::string, 7> mapping_source;  // as given
};

int required_column(const Header& header, const std::string& source, const std::string& what) {
  const int column = find_column(header, source);
  if (column < 0)
    throw TextError(header.line, 0, "no " + source + " column for " + what + " (the columns: " + header_list(header) + ")");
  return column;
}

// A column named for a currency's volume: "Volume BTC", "Volume (USD)", "vol_usdt".
std::string currency_of_volume(const std::string& name) {
  for (std::string_view start : {"volume", "vol"})
    if (name.size() > start.size() + 1 && name.size() <= start.size() + 5 && name.starts_with(start) &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start.size()), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
      return name.substr(start.size());
  return {};
}

// A pair's volumes in its base and its quote currency, as crypto exchanges write them: the base's is the
// volume, the quote's the amount. The base comes first unless only the first is a common quote currency.
bool currency_volumes(Plan& plan, const Mapping& mapping, std::vector<std::string>& notes) {
  const Header& h = plan.header;
  std::vector<int> found;
  for (size_t k = 0; k < h.names.size(); ++k)
    if (!currency_of_volume(h.names[k]).empty()) found.push_back(static_cast<int>(k));
  if (found.empty() || found.size() > 2) return false;
  static constexpr std::array<std::string_view, 12> quotes{"usd", "usdt", "usdc", "busd", "eur", "gbp", "jpy", "krw", "try", "brl", "cny", "currency"};
  const auto quoted = [&](int k) { return std::find(quotes.begin(), quotes.end(), currency_of_volume(h.names[k])) != quotes.end(); };
  if (found.size() == 2 && quoted(found[0]) && !quoted(found[1])) std::swap(found[0], found[1]);
  plan.columns[volume_field] = found[0];
  std::string note = "the volume taken from " + h.written[found[0]];
  const std::string& amount = mapping.source[amount_field];
  if (found.size() == 2 && ascii_lower(amount) != "none" && find_column(h, amount) < 0) {
    plan.columns[amount_field] = found[1];
    note += " (the base currency's) and the amount from " + h.written[found[1]] + " (the quote currency's)";
  }
  notes.push_back(note);
  return true;
}

// Step 1: the column of every value, from the header and the mapping.
Plan plan_columns(Header header, const ReadOptions& options, std::vector<std::string>& notes) {
  Plan plan;
  plan.header = std::move(header);
  const Header& h = plan.header;
  const Mapping& mapping = options.mapping;
  plan.date = mapping.date.empty() ? find_date_column(h) : required_column(h, mapping.date, "the date");
  if (plan.date < 0 && mapping.date.empty()) {
    // A date in three columns: year, month, day.
    for (size_t k = 0; k < plan.ymd.size(); ++k) plan.ymd[k] = find_column(h, std::array{"year", "month", "day"}[k]);
    if (std::all_of(plan.ymd.begin(), plan.ymd.end(), [](int c) { return c >= 0; })) {
      plan.date = plan.ymd[0];
      notes.push_back("dates read from " + h.written[plan.ymd[0]] + ", " + h.written[plan.ymd[1]] + " and " +
                      h.written[plan.ymd[2]]);
    } else {
      plan.ymd = {-1, -1, -1};
    }
  }
  if (plan.date < 0)
    throw TextError(h.line, 0, "no date column (the columns: " + header_list(h) + "; --map date=COLUMN names it)");
  if (!mapping.time.empty())
    plan.time = required_column(h, mapping.time, "the time of day");
  else if (alias_group(h.names[plan.date]) != alias_group("time"))
    plan.time = find_column(h, "time");
  if (!options.by.empty()) plan.by = required_column(h, options.by, "--by");

  std::vector<std::string> absent;
  plan.columns.fill(-1);
  for (size_t k = 1; k < plan.columns.size(); ++k) {
    const std::string& source = mapping.source[k];
    plan.styles[k].suffixes = k == volume_field || k == amount_field;
    if (plan.columns[k] >= 0) continue;  // taken already: the amount from a quote currency's volume
    plan.columns[k] = ascii_lower(source) == "none" ? -1 : find_column(h, source);
    if (plan.columns[k] >= 0 || ascii_lower(source) == "none") continue;
    const std::string field(bar_field_names[k]);
    const Aliases* group = alias_group(normal_name(source));
    if (k == static_cast<size_t>(BarField::close) && group && group->canonical == "close" &&
        (plan.columns[k] = find_column(h, "price")) >= 0) {
      notes.push_back("no close column: the close taken from " + h.written[plan.columns[k]]);
      continue;
    }
    if (k == volume_field && group && group->canonical == "volume") {
      if ((plan.columns[k] = find_column(h, "tickvol")) >= 0) {
        notes.push_back("no volume column: the volume taken from " + h.written[plan.columns[k]]);
        continue;
      }
      if (currency_volumes(plan, mapping, notes)) continue;
    }
    if (group && group->optional) continue;
    // An open, high or low the file lacks is NaN, refused only by the lines that read it.
    if (group && group->canonical == source && k < static_cast<size_t>(BarField::close)) {
      plan.absent[k] = true;
      absent.push_back(source);
      continue;
    }
    throw TextError(h.line, 0, "no " + source + " column for " + field + " (the columns: " + header_list(h) + "; --map " +
                                   field + "=COLUMN or =none)");
  }
  if (!absent.empty()) {
    std::string list;
    for (size_t k = 0; k < absent.size(); ++k) list += (k ? k + 1 == absent.size() ? " or " : ", " : "") + absent[k];
    notes.push_back("no " + list + " column: NaN, for the lines that do not read " + (absent.size() > 1 ? "them" : "it"));
  }
  const int volume = plan.columns[volume_field];
  if (volume >= 0 && normal_name(mapping.source[volume_field]) == "volume" && alias_group(h.names[volume]) &&
      alias_group(h.names[volume])->canonical == "volume")
    plan.tick_volume = find_column(h, "tickvol");
  plan.stamp = ascii_lower(mapping.source[static_cast<size_t>(BarField::stamp)]);
  plan.mapping_source = mapping.source;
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
  size_t empty_rows = 0;            // that held only separators
  // Rows after the last bar that hold no date (a Total row, a source line): skipped at the end of the
  // file, an error at the first when a bar follows them.
  std::vector<int> trailing;
  std::string trailing_text;  // the first one's
  TextError trailing_error{0, 0, ""};
  // The bars whose second has a fraction, by index, with it: few files have them, so they are not
  // stored for every bar as they are read.
  std::vector<std::pair<size_t, int32_t>> fractions;

  // Takes what was seen in a later part of the file, which held `later_bars` bars.
  void follow(const Rows& later, size_t later_bars) {
    if (later_bars != 0 && !trailing.empty()) throw trailing_error;
    for (size_t k = 0; k < missing.size(); ++k) missing[k] += later.missing[k];
    empty_rows += later.empty_rows;
    if (later_bars != 0) trailing.clear();
    if (trailing.empty()) trailing_text = later.trailing_text, trailing_error = later.trailing_error;
    trailing.insert(trailing.end(), later.trailing.begin(), later.trailing.end());
    fractions.insert(fractions.end(), later.fractions.begin(), later.fractions.end());
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads rows into bars. What it sees (missing values, empty rows, rows without a date) goes to `rows`; the
// bars are appended to the vectors of `store`, or, for a part of a file read on many threads, put in the
// places from `at` up to `end` made for them.
class RowReader {
 public:
  static constexpr size_t append = SIZE_MAX;

  RowReader(const Plan& plan, DateDecisions& dates, Rows& rows, Rows& store, size_t at = 0, size_t end = append)
      : plan_(plan), dates_(dates), rows_(rows), store_(store), next_(at), end_(end) {}

  size_t next() const { return next_; }  // where the next bar goes

  void read(const CsvRecord& record) {
    record_ = &record;
    const std::vector<CsvField>& fields = record.fields;
    if (fields.front().text.empty() && std::all_of(fields.begin(), fields.end(), [](const CsvField& f) { return f.text.empty(); })) {
      ++rows_.empty_rows;  // a spreadsheet's empty row: ,,,,,
      return;
    }
    Stamp stamp;
    if (plan_.date >= static_cast<int>(fields.size()) ||
        !(plan_.ymd[0] < 0 ? parse_stamp(fields[plan_.date].text, stamp) : split_date(fields, stamp))) [[unlikely]]
      return no_date();
    const CsvField& date_field = fields[plan_.date];
    if (!rows_.trailing.empty()) [[unlikely]]
      throw rows_.trailing_error;
    if (fields.size() > plan_.header.names.size()) [[unlikely]]
      beyond_the_header();
    if (plan_.time >= 0) {
      const CsvField& time_field = field(plan_.time);
      if (stamp.has_time || !parse_clock(time_field.text, stamp.seconds, stamp.nanoseconds))
        fail(time_field, "\"" + std::string(time_field.text) + "\" is not a time of day (HH:MM[:SS])");
    }
    dates_.take(stamp, record.line, date_field.column);
    tagBARDATA bar{};
    float* const values[] = {nullptr, &bar.priceA, &bar.priceB, &bar.priceC, &bar.close, &bar.extraA, &bar.extraB};
    for (size_t k = 1; k < plan_.columns.size(); ++k)
      *values[k] = plan_.columns[k] < 0 ? not_a_number : number(plan_.columns[k], plan_.styles[k], k);
    const float tick_volume = plan_.tick_volume >= 0 ? number(plan_.tick_volume, plan_.styles[volume_field], 0) : 0;
    const int32_t series = plan_.by >= 0 ? group(field(plan_.by)) : 0;
    const int32_t date = stamp.day_month ? -stamp.date : stamp.date;
    if (stamp.nanoseconds) [[unlikely]]
      rows_.fractions.emplace_back(end_ == append ? store_.bars.bars.size() : next_, stamp.nanoseconds);
    if (end_ == append) {
      if (plan_.tick_volume >= 0) store_.tick_volume.push_back(tick_volume);
      if (plan_.by >= 0) store_.groups.push_back(series);
      store_.bars.bars.push_back(bar);
      store_.bars.dates.push_back(date);
      store_.bars.seconds.push_back(stamp.seconds);
      store_.lines.push_back(record.line);
      store_.date_columns.push_back(date_field.column);
    } else {
      // The places were counted from the same lines: more bars than places is a fault of the counting.
      if (next_ >= end_) throw std::logic_error("more rows than the lines counted");
      if (plan_.tick_volume >= 0) store_.tick_volume[next_] = tick_volume;
      store_.bars.bars[next_] = bar;
      store_.bars.dates[next_] = date;
      store_.bars.seconds[next_] = stamp.seconds;
      store_.lines[next_] = record.line;
      store_.date_columns[next_] = date_field.column;
    }
    ++next_;
  }

 private:
  [[noreturn]] void fail(const CsvField& at, const std::string& what) const { throw TextError(record_->line, at.column, what); }

  // The date of year, month and day columns: false when they are no date.
  bool split_date(const std::vector<CsvField>& fields, Stamp& stamp) const {
    int parts[3];
    for (size_t k = 0; k < 3; ++k) {
      if (plan_.ymd[k] >= static_cast<int>(fields.size())) return false;
      const std::string_view text = fields[plan_.ymd[k]].text;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parts[k]);
      if (error != std::errc() || end != text.data() + text.size()) return false;
    }
    if (!valid_date(parts[0], parts[1], parts[2])) return false;
    stamp.date = parts[0] * 10000 + parts[1] * 100 + parts[2];
    return true;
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
    throw TextError(record_->line, last.column + static_cast<int>(last.text.size()),
                    "no " + plan_.header.written[index] + " value: the line has " + std::to_string(fields.size()) +
                        " fields, the header " + std::to_string(plan_.header.names.size()));
  }

  // A field past the header's last holds text: every field of the line may be one off.
  void beyond_the_header() const {
    const std::vector<CsvField>& fields = record_->fields;
    for (size_t k = plan_.header.names.size(); k < fields.size(); ++k)
      if (!fields[k].text.empty())
        fail(fields[k], "the line has " + std::to_string(fields.size()) + " fields, the header " +
                            std::to_string(plan_.header.names.size()) + ": \"" + std::string(fields[k].text) +
                            "\" is in no column, and the values before it may be one off");
  }

  // A row without a date: after the last bar (a Total or source line), it is skipped; before a bar, or
  // where its date starts as dates do, it is an error.
  void no_date() {
    const std::vector<CsvField>& fields = record_->fields;
    const bool has_field = plan_.date < static_cast<int>(fields.size());
    const CsvField& at = has_field ? fields[plan_.date] : fields.back();
    std::string written(at.text);
    for (size_t k = 1; plan_.ymd[0] >= 0 && k < 3; ++k)
      written += "-" + (plan_.ymd[k] < static_cast<int>(fields.size()) ? std::string(fields[plan_.ymd[k]].text) : "");
    const std::string what =
        has_field ? "\"" + written + "\" is not a date (" + std::string(date_forms) + ")"
                  : "no " + plan_.header.written[plan_.date] + " value: the line has " + std::to_string(fields.size()) +
                        " fields, the header " + std::to_string(plan_.header.names.size());
    if (has_field && !at.text.empty() && is_digit(at.text.front())) fail(at, what);
    if (rows_.trailing.empty()) {
      rows_.trailing_error = TextError(record_->line, has_field ? at.column : at.column + static_cast<int>(at.text.size()), what);
      rows_.trailing_text = fields.front().text;
    }
    rows_.trailing.push_back(record_->line);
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
    fail(cell, plan_.header.written[column] + " \"" + std::string(cell.text) + "\" " +
                   (kind == Cell::not_a_number ? "is not a number" : beyond_float_range(cell.text)));
  }

  int32_t group(const CsvField& cell) {
    if (cell.text.empty()) fail(cell, "no " + plan_.header.written[plan_.by] + " value to tell the series apart (--by)");
    const auto [slot, fresh] = ids_.try_emplace(std::string(cell.text), static_cast<int32_t>(rows_.group_values.size()));
    if (fresh) rows_.group_values.push_back(slot->first);
    return slot->second;
  }

  const Plan& plan_;
  DateDecisions& dates_;
  Rows& rows_;
  Rows& store_;
  size_t next_, end_;
  const CsvRecord* record_ = nullptr;
  std::map<std::string, int32_t, std::less<>> ids_;
};

// `change` applied to each vector of the rows, the tick volume's where the file has one.
template <class Change>
void each_vector(Rows& rows, bool tick_volume, const Change& change) {
  change(rows.bars.bars);
  change(rows.bars.dates);
  change(rows.bars.seconds);
  change(rows.lines);
  change(rows.date_columns);
  if (tick_volume) change(rows.tick_volume);
}

// The `count` rows from `from` on moved down to `to`, where rows skipped before them (empty or without
// a date) left places unfilled.
void move_rows(Rows& rows, bool tick_volume, size_t from, size_t count, size_t to) {
  each_vector(rows, tick_volume, [&](auto& values) {
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(from);
    std::copy(first, first + static_cast<std::ptrdiff_t>(count), values.begin() + static_cast<std::ptrdiff_t>(to));
  });
}

// The rows of a text without quotes, read at once by a pool kept for the whole text. The text is cut at
// line ends into parts, and the parts' lines counted first, which gives each part the number of its first
// line and the place of its first bar, and the file's vectors their size, made once; then the parts are
// read straight into their places, window by window (a bounded stretch of the text, whatever the number
// of threads), the pages of each window given back once it is read.
class ParallelRows {
 public:
  ParallelRows(const Plan& plan, const std::string& file, char separator, DateOrder order, unsigned threads)
      : plan_(plan), file_(file), separator_(separator), order_(order),
        workers_(std::min<unsigned>(threads, window_bytes / smallest_part)) {}

  // False, having read nothing, where the text holds a quote.
  bool read(std::string_view text, int line, Rows& rows, DateDecisions& dates, const Bytes* source) {
    std::vector<Part> parts;
    std::vector<size_t> windows;  // the first part of each, and the end
    for (size_t at = 0; at < text.size();) {
      const size_t end = after_line_end(text, at + window_bytes);
      windows.push_back(parts.size());
      for (size_t begin = at, k = 0; begin < end; ++k) {
        const size_t stop = k + 1 == workers_.size() ? end : std::min(end, after_line_end(text, begin + (end - at) / workers_.size()));
        parts.emplace_back().text = text.substr(begin, stop - begin);
        begin = stop;
      }
      at = end;
    }
    windows.push_back(parts.size());
    workers_.for_each(parts.size(), [&](size_t k, unsigned) { parts[k].counts = count_lines(parts[k].text, separator_); });
    const bool tick_volume = plan_.tick_volume >= 0;
    size_t total = rows.bars.bars.size();
    for (Part& part : parts) {
      if (part.counts.quotes) return false;
      part.line = std::exchange(line, line + part.counts.line_ends);
      part.at = std::exchange(total, total + part.counts.records);
    }
    each_vector(rows, tick_volume, [&](auto& values) { values.reserve(total); });
    size_t filled = parts.empty() ? total : parts.front().at;
    for (size_t w = 0; w + 1 < windows.size(); ++w) {
      const size_t first = windows[w], count = windows[w + 1] - first;
      const Part& last = parts[first + count - 1];
      each_vector(rows, tick_volume, [&](auto& values) { values.resize(last.at + last.counts.records); });
      workers_.for_each(count, [&](size_t k, unsigned) { read_part(parts[first + k], rows); });
      for (size_t k = first; k < first + count; ++k) {
        Part& part = parts[k];
        if (part.error) std::rethrow_exception(part.error);
        dates.merge(part.dates);
        for (auto& fraction : part.rows.fractions) fraction.first -= part.at - filled;  // where move_rows puts it
        rows.follow(part.rows, part.bars);
        if (filled != part.at) move_rows(rows, tick_volume, part.at, part.bars, filled);
        filled += part.bars;
        part.rows = Rows{};
      }
      each_vector(rows, tick_volume, [&](auto& values) { values.resize(filled); });
      if (source) source->release_before(last.text.data() + last.text.size());
    }
    return true;
  }

 private:
  static constexpr size_t window_bytes = 8 << 20, smallest_part = 128 << 10;

  struct Part {
    std::string_view text;
    LineCounts counts;
    int line = 0;
    size_t at = 0, bars = 0;  // the place of its first bar, and how many it held
    Rows rows;                // what it saw; its bars are in the file's rows
    DateDecisions dates{DateOrder::unknown, {}};
    std::exception_ptr error;
  };

  void read_part(Part& part, Rows& store) {
    try {
      part.dates = DateDecisions(order_, file_);
      RowReader reader(plan_, part.dates, part.rows, store, part.at, part.at + part.counts.records);
      CsvReader csv(part.text, file_, separator_, part.line);
      CsvRecord record;
      while (csv.next(record)) reader.read(record);
      part.bars = reader.next() - part.at;
    } catch (...) {
      part.error = std::current_exception();
    }
  }

  const Plan& plan_;
  const std::string& file_;
  char separator_;
  DateOrder order_;
  Workers workers_;
};

// Step 2: every row, in the file's order: by parts on `threads` threads where the rest of the text is
// long and holds no quotes (which alone let a field hold a line break), and no column splits it into
// series; else in one pass, the vectors grown as rows are read.
Rows read_rows(CsvReader& reader, CsvRecord& record, const Plan& plan, const std::string& file, DateDecisions& dates,
               DateOrder order, unsigned threads, const Bytes* source) {
  Rows rows;
  const std::string_view rest = reader.text().substr(std::min(reader.position(), reader.text().size()));
  RowReader row_reader(plan, dates, rows, rows);
  if (plan.header.first_row_is_data) row_reader.read(record);
  if (!(plan.by < 0 && rest.size() >= (4u << 20) &&
        ParallelRows(plan, file, reader.separator(), order, threads).read(rest, reader.line(), rows, dates, source))) {
    for (size_t count = 0; reader.next(record); ++count) {
      row_reader.read(record);
      if (source && count % 65536 == 0) source->release_before(reader.text().data() + reader.position());
    }
  }
  if (rows.bars.bars.empty()) throw TextError(plan.header.line, 0, "a header but no bars");
  if (!rows.fractions.empty()) {
    rows.bars.nanoseconds.assign(rows.bars.bars.size(), 0);
    for (const auto& [bar, nanoseconds] : rows.fractions) rows.bars.nanoseconds[bar] = nanoseconds;
    rows.fractions = {};
  }
  return rows;
}

// What the numbers of one column show of its decimal mark.
struct DecimalVotes {
  int point = 0, comma = 0;  // the first line whose number shows it
  std::string either;        // the first number either mark reads
  int either_line = 0;
};

// Step 1b: each column's decimal mark, from the numbers of the file's first rows: the mark they show
// (1.5, 1.234,50, 5,0736); where a column shows none, the mark the other columns show. A column that
// shows both, or a number such as 119.380 that no column tells how to read, is an error.
void decide_decimals(Plan& plan, CsvReader ahead, const CsvRecord& first, char given) {
  constexpr size_t sample_rows = 1000;
  std::array<int, 8> columns{};
  std::copy(plan.columns.begin(), plan.columns.end(), columns.begin());
  columns[7] = plan.tick_volume;
  columns[0] = -1;
  if (given) {
    for (NumberStyle& style : plan.styles) style.decimal = given;
    return;
  }
  std::array<DecimalVotes, 8> votes{};
  bool quoted = false;
  CsvRecord record;
  const CsvRecord* row = plan.header.first_row_is_data ? &first : nullptr;
  for (size_t n = 0; n < sample_rows && (row || (ahead.next(record) && (row = &record))); ++n, row = nullptr) {
    for (size_t k = 0; k < columns.size(); ++k) {
      if (columns[k] < 0 || columns[k] >= static_cast<int>(row->fields.size())) continue;
      const CsvField& cell = row->fields[columns[k]];
      quoted |= cell.quoted;
      bool either = false;
      const char mark = decimal_evidence(cell.text, either);
      DecimalVotes& v = votes[k];
      if (either && v.either.empty()) v.either = cell.text, v.either_line = row->line;
      if (either || !mark) continue;
      int& line = mark == '.' ? v.point : v.comma;
      if (!line) line = row->line;
    }
  }
  const auto written = [&](size_t k) { return plan.header.written[columns[k]]; };
  const std::string say = ": --decimal . or --decimal , says which";
  int point = 0, comma = 0;
  size_t point_column = 0, comma_column = 0;
  for (size_t k = 0; k < votes.size(); ++k) {
    const DecimalVotes& v = votes[k];
    if (v.point && v.comma)
      throw TextError(std::max(v.point, v.comma), 0,
                      written(k) + " writes a decimal " + (v.point > v.comma ? "point" : "comma") + " here and a decimal " +
                          (v.point > v.comma ? "comma" : "point") + " on line " + std::to_string(std::min(v.point, v.comma)) + say);
    if (v.point && !point) point = v.point, point_column = k;
    if (v.comma && !comma) comma = v.comma, comma_column = k;
  }
  if (point && comma)
    throw TextError(std::max(point, comma), 0,
                    written(point_column) + " writes a decimal point (line " + std::to_string(point) + ") and " +
                        written(comma_column) + " a decimal comma (line " + std::to_string(comma) + ")" + say);
  char decimal = comma ? ',' : '.';
  if (!point && !comma) {
    // Nothing tells: a comma-separated file without quotes cannot write a decimal comma, and a comma in
    // a quoted number there groups a thousand; anything else is open.
    for (size_t k = 0; k < votes.size(); ++k) {
      const DecimalVotes& v = votes[k];
      if (v.either.empty()) continue;
      const bool comma_groups = plan.styles[1].separator == ',' && v.either.find(',') != v.either.npos;
      const bool point_decimal = plan.styles[1].separator == ',' && !quoted;
      if (!comma_groups && !point_decimal)
        throw TextError(v.either_line, 0, written(k) + " \"" + v.either + "\" reads as a decimal or as a thousand grouped" + say);
    }
  }
  for (NumberStyle& style : plan.styles) style.decimal = decimal;
}

// A line range list: "1-3, 9".
std::string line_list(const std::vector<int>& lines) {
  std::string text;
  for (size_t k = 0; k < lines.size();) {
    size_t end = k;
    while (end + 1 < lines.size() && lines[end + 1] == lines[end] + 1) ++end;
    text += (text.empty() ? "" : ", ") + std::to_string(lines[k]) + (end > k ? "-" + std::to_string(lines[end]) : "");
    k = end + 1;
  }
  return text;
}

// One note for the lines that were no part of the table: above it, after its last bar, and its empty rows.
void note_skipped(const Plan& plan, const Rows& rows, std::vector<std::string>& notes) {
  std::string what;
  const auto lines = [](const std::vector<int>& list) { return (list.size() > 1 ? "lines " : "line ") + line_list(list); };
  if (!plan.skipped_above.empty()) what = lines(plan.skipped_above) + " above the header";
  if (!rows.trailing.empty())
    what += (what.empty() ? "" : " and ") + lines(rows.trailing) + " after the bars (\"" + rows.trailing_text + "\")";
  if (rows.empty_rows)
    what += (what.empty() ? "" : ", and ") + std::to_string(rows.empty_rows) + (rows.empty_rows > 1 ? " empty rows" : " empty row");
  if (!what.empty()) notes.push_back("skipped " + what);
}

// The field at `line` and `column` of `text` as written, for a message about it once the file is read.
std::string field_at(std::string_view text, int line, int column, char separator) {
  size_t at = 0;
  for (int n = 1; n < line && at < text.size(); ++n) {
    at = text.find_first_of("\r\n", at);
    if (at == text.npos) return {};
    at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
  }
  at = std::min(text.size(), at + static_cast<size_t>(column - 1));
  if (at < text.size() && text[at] == '"') {
    const size_t close = text.find('"', at + 1);
    return std::string(text.substr(at + 1, close == text.npos ? text.npos : close - at - 1));
  }
  const size_t end = text.find_first_of(std::string{separator, '\r', '\n'}, at);
  return std::string(text.substr(at, end == text.npos ? text.npos : end - at));
}

// Step 3: A?B?YYYY dates in the order the file's dates decided; `written(i)` is bar i's date as written.
template <class Written>
void resolve_dates(Series& series, const DateDecisions& decisions, const Written& written) {
  for (size_t i = 0; i < series.bars.dates.size(); ++i) {
    int32_t& date = series.bars.dates[i];
    if (date >= 0) continue;
    if (!decisions.resolve(-date, date)) {
      const bool day_first = decisions.order() == DateOrder::dmy;
      throw TextError(series.lines[i], series.date_columns[i],
                      "no such date: " + quote(written(i)) + " read " + (day_first ? "day" : "month") + " first (--date-order " +
                          (day_first ? "dmy" : "mdy") + ")");
    }
  }
}

// Step 4: the volume from the tick volume where the volume column holds nothing but zeros, and a note
// for each column whose cells were missing.
void finish_values(Rows& rows, const Plan& plan, std::vector<std::string>& notes) {
  std::vector<tagBARDATA>& bars = rows.bars.bars;
  if (plan.tick_volume >= 0 && std::all_of(bars.begin(), bars.end(), [](const tagBARDATA& b) { return b.extraA == 0; })) {
    for (size_t i = 0; i < bars.size(); ++i) bars[i].extraA = rows.tick_volume[i];
    notes.push_back(plan.header.written[plan.columns[volume_field]] + " is all zero: the volume taken from " +
                    plan.header.written[plan.tick_volume]);
  }
  rows.tick_volume = {};
  for (size_t k = 1; k < rows.missing.size(); ++k)
    if (rows.missing[k])
      notes.push_back(std::to_string(rows.missing[k]) + (rows.missing[k] == 1 ? " row of " : " rows of ") +
                      plan.header.written[plan.columns[k]] + " held no number (empty, null, - or NaN): NaN");
}

// The digits the fractions of seconds need: 3 for milliseconds, 6, 9; 0 where no bar has one.
int fraction_digits(const std::vector<int32_t>& nanoseconds) {
  int digits = 0;
  for (int32_t n : nanoseconds)
    if (n) digits = std::max(digits, n % 1000 ? 9 : n % 1'000'000 ? 6 : 3);
  return digits;
}

template <class T>
void permute(std::vector<T>& values, const std::vector<uint32_t>& order) {
  std::vector<T> out;
  out.reserve(values.size());
  for (uint32_t i : order) out.push_back(values[i]);
  values = std::move(out);
}

// What orders bars: the date, the second, its fraction.
std::pair<int64_t, int32_t> key(const Series& s, size_t i) {
  return {int64_t{s.bars.dates[i]} * 100000 + s.bars.seconds[i], s.bars.nanoseconds.empty() ? 0 : s.bars.nanoseconds[i]};
}

// Step 5: oldest first: a newest-first series is reversed, any other order sorted; two bars at one time
// are an error. Returns what was done, empty when the series was in order.
std::string put_in_order(Series& s) {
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
    std::reverse(s.bars.nanoseconds.begin(), s.bars.nanoseconds.end());
    return "newest bar first: reversed to oldest first";
  }
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return key(s, x) < key(s, y); });
  for (size_t k = 1; k < n; ++k)
    if (key(s, order[k]) == key(s, order[k - 1])) {
      const uint32_t earlier = std::min(order[k], order[k - 1]), later = std::max(order[k], order[k - 1]);
      Bars at;
      at.dates = {s.bars.dates[later]}, at.seconds = {s.bars.seconds[later]};
      at.intraday = std::any_of(s.bars.seconds.begin(), s.bars.seconds.end(), [](int32_t t) { return t != 0; });
      if (!s.bars.nanoseconds.empty()) at.nanoseconds = {s.bars.nanoseconds[later]};
      at.fraction_digits = fraction_digits(s.bars.nanoseconds);
      throw TextError(s.lines[later], s.date_columns[later],
                      "a second bar at " + format_date(at, 0) + " (the first is on line " + std::to_string(s.lines[earlier]) + ")");
    }
  permute(s.bars.bars, order);
  permute(s.bars.dates, order);
  permute(s.bars.seconds, order);
  if (!s.bars.nanoseconds.empty()) permute(s.bars.nanoseconds, order);
  return "bars not in date order: sorted oldest first";
}

// Step 6: the stamps, and what the series needs no more.
Bars finish_series(Series&& s, const std::string& stamp) {
  Bars bars = std::move(s.bars);
  bars.intraday = std::any_of(bars.seconds.begin(), bars.seconds.end(), [](int32_t t) { return t != 0; });
  bars.fraction_digits = fraction_digits(bars.nanoseconds);
  if (!bars.fraction_digits) bars.nanoseconds = {};
  bars.intraday |= bars.fraction_digits != 0;
  const bool by_date = stamp == "date", by_time = stamp == "time";
  for (size_t i = 0; i < bars.bars.size(); ++i) {
    const int32_t t = bars.seconds[i];
    bars.bars[i].stamp = by_date ? bars.dates[i] : by_time ? t / 3600 * 10000 + t / 60 % 60 * 100 + t % 60 : 0;
  }
  return bars;
}

// The four prices of most rows must hold low <= open, close <= high. Where they do not, the columns are
// taken in the wrong order (a header removed by hand, or a layout guessed): the order that would hold
// is named. Where the order was guessed, an open far from the close before it tells a swap of the two.
void check_prices(const Series& s, const Plan& plan, bool guessed) {
  const std::vector<tagBARDATA>& bars = s.bars.bars;
  const size_t close = static_cast<size_t>(BarField::close);
  static constexpr std::array<std::string_view, 5> defaults{"", "open", "high", "low", "close"};
  for (size_t k = 1; k <= close; ++k)
    if (plan.columns[k] < 0 || plan.mapping_source[k] != defaults[k]) return;  // a column the user chose is theirs
  const auto breaks = [&](const std::array<int, 4>& at) {
    size_t broken = 0, checked = 0;
    for (const tagBARDATA& b : bars) {
      const float p[] = {b.priceA, b.priceB, b.priceC, b.close};
      const float open = p[at[0]], high = p[at[1]], low = p[at[2]], last = p[at[3]];
      if (std::isnan(open) || std::isnan(high) || std::isnan(low) || std::isnan(last)) continue;
      ++checked;
      broken += !(low <= open && open <= high && low <= last && last <= high);
    }
    return std::pair{broken, checked};
  };
  std::array<int, 4> order{0, 1, 2, 3}, best = order;
  const auto [broken, checked] = breaks(order);
  double far = 0, near = 0;  // |open - the close before|, |close - the open before|
  for (size_t i = 1; guessed && i < bars.size(); ++i) {
    far += std::fabs(double{bars[i].priceA} - bars[i - 1].close);
    near += std::fabs(double{bars[i].close} - bars[i - 1].priceA);
  }
  constexpr size_t fewest_rows = 20;  // that tell: a few rows of made-up numbers are no file's layout
  const bool swapped = guessed && bars.size() >= fewest_rows && far > 2 * near;
  if (!swapped && (checked < fewest_rows || broken * 2 <= checked)) return;
  size_t fewest = broken;
  if (swapped) {
    best = {3, 1, 2, 0};
  } else {
    while (std::next_permutation(order.begin(), order.end()))
      if (const size_t b = breaks(order).first; b < fewest) fewest = b, best = order;
    if (fewest * 2 > checked) return;  // no order of the columns holds either: nothing to name
  }
  std::string names;
  static constexpr std::array<std::string_view, 4> fields{"open", "high", "low", "close"};
  for (size_t k = 0; k < 4; ++k)
    names += (k ? "," : "") + std::string(fields[k]) + "=" + plan.header.written[plan.columns[best[k] + 1]];
  const std::string why = swapped ? "each open lies far from the close before it, each close near the open before it"
                                  : std::to_string(broken) + " of " + std::to_string(checked) +
                                        " bars have a high below the low or an open or close outside them";
  throw TextError(0, 0, "the prices look read in the wrong columns: " + why + "; --map " + names + " reads them so" +
                            (plan.header.first_row_is_data ? " (or --columns names the file's columns)" : ""));
}

// Steps 1 to 4, shared by one series and many.
Rows read_file_rows(std::string_view text, const std::string& name, const ReadOptions& options, Plan& plan,
                    std::vector<std::string>& notes, const Bytes* source) {
  std::string decoded, encoding;
  text = as_utf8(text, decoded, encoding);
  if (!encoding.empty()) {
    notes.push_back(encoding);
    source = nullptr;  // the pages read are the decoded copy's
  }
  CsvReader reader(text, name);
  CsvRecord record;
  std::vector<int> skipped;
  Header header = find_header(reader, record, options.columns, skipped, notes);
  plan = plan_columns(std::move(header), options, notes);
  plan.skipped_above = std::move(skipped);
  for (NumberStyle& style : plan.styles) style.separator = reader.separator();
  decide_decimals(plan, reader, record, options.decimal);
  DateDecisions dates(options.date_order, name);
  if (plan.styles[1].decimal == ',') dates.prefer_day_first();
  Rows rows = read_rows(reader, record, plan, name, dates, options.date_order, options.threads, source);
  resolve_dates(rows, dates, [&](size_t i) { return field_at(reader.text(), rows.lines[i], rows.date_columns[i], reader.separator()); });
  for (std::string& note : dates.notes()) notes.push_back(std::move(note));
  if (plan.styles[1].decimal == ',' && !options.decimal) notes.push_back("numbers read with a decimal comma");
  finish_values(rows, plan, notes);
  note_skipped(plan, rows, notes);
  return rows;
}

// A series in date order, its prices checked, with its stamps.
Bars finish_checked(Series&& s, const Plan& plan, const ReadOptions& options) {
  check_prices(s, plan, plan.header.first_row_is_data && options.columns.empty());
  Bars bars = finish_series(std::move(s), plan.stamp);
  bars.absent = plan.absent;
  return bars;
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
    const std::string field = ascii_lower(part.substr(0, equals));
    const std::string column(part.substr(equals + 1));
    if (field == "date" || field == "time") {
      (field == "date" ? mapping.date : mapping.time) = column;
      continue;
    }
    size_t k = 0;
    while (k < bar_field_names.size() && ascii_lower(bar_field_names[k]) != field && default_columns[k] != field) ++k;
    if (k == bar_field_names.size())
      throw Error(quoted + "no bar field " + std::string(part.substr(0, equals)) +
                  " (the fields: stamp, priceA, priceB, priceC, close, extraA, extraB, or open, high, low, volume, "
                  "amount, date, time)");
    if (k == static_cast<size_t>(BarField::stamp) && ascii_lower(column) != "date" && ascii_lower(column) != "time" &&
        ascii_lower(column) != "none")
      throw Error(quoted + "the stamp takes date, time or none (--map date=COLUMN names the date column)");
    mapping.source[k] = column;
  }
}

void apply_read_option(ReadOptions& options, std::string_view option, std::string_view value) {
  const std::string quoted = std::string(option) + " \"" + std::string(value) + "\": ";
  if (option == "--map") {
    apply_map_option(options.mapping, value);
  } else if (option == "--columns") {
    options.columns.clear();
    for (size_t start = 0;;) {
      const size_t comma = value.find(',', start);
      options.columns.emplace_back(value.substr(start, comma - start));
      if (comma == value.npos) break;
      start = comma + 1;
    }
  } else if (option == "--date-order") {
    if (value != "dmy" && value != "mdy") throw Error(quoted + "expected dmy or mdy");
    options.date_order = value == "dmy" ? DateOrder::dmy : DateOrder::mdy;
  } else if (option == "--decimal") {
    if (value != "." && value != ",") throw Error(quoted + "expected . or ,");
    options.decimal = value.front();
  } else if (option == "--by") {
    options.by = value;
  } else {
    throw Error(std::string(option) + ": no such reading option (--map, --columns, --date-order, --decimal, --by)");
  }
}

DateColumn read_date_column(const std::vector<std::string_view>& texts, DateOrder order) {
  DateDecisions decisions(order, "the column");
  Series series;
  DateColumn column;
  for (size_t row = 0; row < texts.size(); ++row) {
    Stamp stamp;
    if (!parse_stamp(texts[row], stamp))
      throw Error("row " + std::to_string(row) + ": " + quote(texts[row]) + " is not a date (" + std::string(date_forms) + ")");
    decisions.take(stamp, static_cast<int>(row), 1);
    series.bars.dates.push_back(stamp.day_month ? -stamp.date : stamp.date);
    series.bars.seconds.push_back(stamp.seconds);
    series.lines.push_back(static_cast<int32_t>(row));
    series.date_columns.push_back(1);
    column.nanoseconds.push_back(stamp.nanoseconds);
  }
  try {
    resolve_dates(series, decisions, [&](size_t i) { return std::string(texts[i]); });
  } catch (const TextError& e) {
    throw Error("row " + std::to_string(e.line) + ": " + e.what());
  }
  column.dates = std::move(series.bars.dates);
  column.seconds = std::move(series.bars.seconds);
  return column;
}

Bars read_bars(std::string_view text, const std::string& name, const ReadOptions& options, const Bytes* source) try {
  Plan plan;
  std::vector<std::string> notes;
  Rows rows = read_file_rows(text, name, options, plan, notes, source);
  std::string order;
  try {
    order = put_in_order(rows);
  } catch (const TextError& e) {
    // Two bars at one time in a file with a column of instruments: say how to split it.
    for (std::string_view column : {"ticker", "symbol", "instrument", "code", "asset"}) {
      const int found = find_column(plan.header, column);
      if (found >= 0)
        throw TextError(e.line, e.column, std::string(e.what()) + "; --by " + plan.header.written[found] + " makes a series of each");
    }
    throw;
  }
  if (!order.empty()) notes.push_back(order);
  Bars bars = finish_checked(std::move(rows), plan, options);
  bars.name = name;
  bars.notes = std::move(notes);
  return bars;
} catch (const TextError& e) {
  throw in_input(e, name);
}

std::vector<Bars> read_bars_by(std::string_view text, const std::string& name, const ReadOptions& options,
                               std::vector<std::string>& notes, const Bytes* source) try {
  Plan plan;
  Rows rows = read_file_rows(text, name, options, plan, notes, source);
  const std::vector<std::string> values = std::move(rows.group_values);
  std::vector<Series> split(values.size());
  for (size_t i = 0; i < rows.groups.size(); ++i) {
    Series& s = split[rows.groups[i]];
    s.bars.bars.push_back(rows.bars.bars[i]);
    s.bars.dates.push_back(rows.bars.dates[i]);
    s.bars.seconds.push_back(rows.bars.seconds[i]);
    if (!rows.bars.nanoseconds.empty()) s.bars.nanoseconds.push_back(rows.bars.nanoseconds[i]);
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
    const std::string order = put_in_order(split[g]);
    if (!order.empty()) reordered[order].push_back(values[g]);
    Bars bars = finish_checked(std::move(split[g]), plan, options);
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
} catch (const TextError& e) {
  throw in_input(e, name);
}

char* put_date(char* out, const Bars& bars, size_t index) {
  const int32_t nanoseconds = index < bars.nanoseconds.size() ? bars.nanoseconds[index] : 0;
  return put_date_time(out, bars.dates[index], bars.seconds[index], bars.intraday, nanoseconds, bars.fraction_digits);
}

std::string format_date(const Bars& bars, size_t index) {
  char text[48];
  return std::string(text, put_date(text, bars, index));
}

}  // namespace barlines::cli
