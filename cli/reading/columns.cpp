// Finding a bar file's header and its columns by name.
#include "reading/columns.h"

#include <algorithm>
#include <array>

#include "common/error.h"
#include "reading/cells.h"
#include "reading/dates.h"

namespace barlines::cli {

namespace {

constexpr size_t rows_looked_at = 64;  // for the header, below the lines above the table
constexpr size_t most_header_rows = 3;

// A record as the header search keeps it: the fields own their text, the reader moves on.
struct Row {
  int line = 0;
  std::vector<std::string> fields;
  std::vector<int> columns;
};

Row kept(const CsvRecord& record) {
  Row row{record.line, {}, {}};
  for (const CsvField& field : record.fields) {
    row.fields.emplace_back(field.text);
    row.columns.push_back(field.column);
  }
  return row;
}

bool is_number(std::string_view text) {
  float value;
  return parse_cell(text, NumberStyle{',', '.', true}, value) == Cell::number ||
         parse_cell(text, NumberStyle{';', ',', true}, value) == Cell::number;
}

// A row of bars: a date (or Unix time) somewhere and a number beside it.
bool holds_a_bar(const Row& row) {
  Stamp stamp;
  for (size_t k = 0; k < row.fields.size(); ++k) {
    if (!parse_stamp(row.fields[k], stamp)) continue;
    for (size_t j = 0; j < row.fields.size(); ++j)
      if (j != k && is_number(row.fields[j])) return true;
  }
  return false;
}

// The first row of a headerless file: a date (or Unix time) first, then at least four numbers.
bool starts_headerless(const Row& row) {
  Stamp stamp;
  if (row.fields.size() < 5 || !parse_stamp(row.fields[0], stamp)) return false;
  return std::count_if(row.fields.begin() + 1, row.fields.end(), [](const std::string& f) { return is_number(f); }) >= 4;
}

// A second column of times of day: H:MM[:SS], or HHMMSS digits where they cannot be a price of the bar
// beside them (a daily export's 000000, or a file with a volume after the four prices).
bool holds_times(const std::vector<Row>& rows) {
  return std::all_of(rows.begin(), rows.end(), [&](const Row& row) {
    if (row.fields.size() < 6) return false;
    const std::string& text = row.fields[1];
    int32_t seconds, fraction;
    if (!parse_clock(text, seconds, fraction)) return false;
    if (text.find(':') != text.npos) return true;
    if (text.size() != 6) return false;
    if (rows.front().fields.size() >= 7) return true;
    float value, high, low;
    const NumberStyle style{',', '.', false};
    if (parse_cell(text, style, value) != Cell::number || parse_cell(row.fields[3], style, high) != Cell::number ||
        parse_cell(row.fields[4], style, low) != Cell::number)
      return false;
    return value > high || value < low;  // read as the open, it would lie outside the bar
  });
}

// The names of a headerless file's columns, from what its first rows hold.
std::vector<std::string> headerless_names(const std::vector<Row>& rows, std::string& layout) {
  const std::vector<std::string>& fields = rows.front().fields;
  Stamp first, seventh;
  std::vector<std::string> names;
  if (fields.size() == 12 && parse_stamp(fields[0], first) && first.epoch != EpochUnit::none &&
      parse_stamp(fields[6], seventh) && seventh.epoch != EpochUnit::none) {
    names = {"open_time", "open", "high", "low", "close", "volume", "close_time", "quote_volume", "trades",
             "taker_buy_volume", "taker_buy_quote_volume", "ignore"};
    layout = " (an exchange's kline dump)";
    return names;
  }
  names = holds_times(rows) ? std::vector<std::string>{"date", "time", "open", "high", "low", "close", "volume"}
                            : std::vector<std::string>{"date", "open", "high", "low", "close", "volume"};
  names.resize(std::min(names.size(), fields.size()));
  while (names.size() < fields.size()) names.push_back("column" + std::to_string(names.size() + 1));
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

bool known_name(const std::string& written) { return alias_group(normal_name(written)) != nullptr; }

// Rows of names read as one: each column takes the first name of a field, date or time it has, or else
// its first name at all (a row of tickers or an empty date row adds nothing but the date's name).
Header joined_header(const std::vector<Row>& rows) {
  Header header;
  header.line = rows.front().line;
  size_t width = 0;
  for (const Row& row : rows) width = std::max(width, row.fields.size());
  for (size_t k = 0; k < width; ++k) {
    const Row* chosen = nullptr;
    for (const Row& row : rows)
      if (k < row.fields.size() && known_name(row.fields[k])) {
        chosen = &row;
        break;
      }
    for (const Row& row : rows)
      if (!chosen && k < row.fields.size() && !row.fields[k].empty()) chosen = &row;
    if (!chosen) chosen = &rows.front();
    header.written.push_back(k < chosen->fields.size() ? chosen->fields[k] : "");
    header.columns.push_back(k < chosen->columns.size() ? chosen->columns[k] : 1);
  }
  return header;
}

}  // namespace

Header find_header(CsvReader& reader, CsvRecord& record, const std::vector<std::string>& given,
                   std::vector<int>& skipped, std::vector<std::string>& notes) {
  std::vector<Row> rows;
  {
    CsvReader ahead = reader;
    CsvRecord next;
    while (rows.size() < rows_looked_at && ahead.next(next)) rows.push_back(kept(next));
  }
  if (rows.empty()) throw TextError(0, 0, "the file is empty");
  size_t bars = 0;  // the first row of bars
  while (bars < rows.size() && !holds_a_bar(rows[bars])) ++bars;
  // The table's header: the rows just above its first bar that hold as many fields as the nearest.
  size_t top = bars;
  if (bars == rows.size()) {
    top = 0, bars = 1;  // no bar in sight: the first row is the header, and the errors say what it lacks
  } else {
    while (top > 0 && bars - top < most_header_rows && rows[top - 1].fields.size() >= 2 &&
           (top == bars || rows[top - 1].fields.size() == rows[bars - 1].fields.size()))
      --top;
    if (top == bars && !starts_headerless(rows[bars]) && bars > 0) --top;  // one row above it, whatever it holds
    if (top == bars && !starts_headerless(rows[bars])) ++bars;  // nor a headerless first bar: the errors tell
  }
  for (size_t k = 0; k < top; ++k) skipped.push_back(rows[k].line);

  const bool headerless = top == bars;
  Header header = headerless ? Header{} : joined_header({rows.begin() + top, rows.begin() + bars});
  for (size_t k = 0; k < (headerless ? bars + 1 : bars); ++k) reader.next(record);
  if (bars - top > 1)
    notes.push_back("a header of " + std::to_string(bars - top) + " rows (lines " + std::to_string(rows[top].line) + "-" +
                    std::to_string(rows[bars - 1].line) + ") read as one: " + joined(header.written));
  header.first_row_is_data = headerless;
  if (headerless) header.line = rows[bars].line;
  if (!given.empty()) {
    header.written = given;
    header.columns.assign(given.size(), 1);
    if (!headerless) notes.push_back("the header replaced by --columns");
  } else if (headerless) {
    std::string layout;
    header.written = headerless_names({rows.begin() + bars, rows.end()}, layout);
    header.columns.assign(header.written.size(), 1);
    notes.push_back("no header: columns taken as " + joined(header.written) + layout + "; --columns names them");
  }
  for (const std::string& name : header.written) header.names.push_back(normal_name(name));
  return header;
}

std::string header_list(const Header& header) {
  std::string text;
  for (const std::string& name : header.written) text += (text.empty() ? "" : ", ") + (name.empty() ? "\"\"" : name);
  return text;
}

int find_column(const Header& header, std::string_view source) {
  const std::string wanted = normal_name(source);
  const Aliases* group = alias_group(wanted);
  int found = -1;
  for (size_t k = 0; k < header.names.size(); ++k) {
    const bool match = group ? alias_group(header.names[k]) == group : header.names[k] == wanted;
    if (!match) continue;
    if (found >= 0)
      throw TextError(header.line, header.columns[k],
                      "a second " + (group ? std::string(group->canonical) : wanted) + " column (\"" + header.written[k] +
                          "\" after \"" + header.written[found] + "\")");
    found = static_cast<int>(k);
  }
  return found;
}

int find_date_column(const Header& header) {
  for (std::string_view wanted : date_column_names()) {
    const int column = find_column(header, wanted);
    if (column >= 0) return column;
  }
  return -1;
}

}  // namespace barlines::cli
