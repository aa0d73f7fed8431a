/*
 * Turns CSV text into bars, oldest first. read_bars settles from the header which column feeds
 * each field, reads every record into a Row, puts the rows in date order and only then copies them
 * into the parallel vectors of Bars. apply_map_option edits the Mapping that decides this lookup,
 * so it has to run before read_bars. The date and time parsers cut what they have read off the
 * front of a string view and report failure by returning false; read_bars turns that into an Error
 * with file, line and column.
 */
#include "bars.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "csv.h"
#include "error.h"

namespace barlines::cli {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a byte above 127 becomes where char is signed.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Column names that mean the same thing; a mapping source names any of them.
struct Aliases {
  // The name a message gives the whole group when two columns match it.
  std::string_view canonical;
  std::vector<std::string_view> names;
  bool optional;  // a file may lack it: the field is then NaN
};
// Built on the first call and never changed, so the pointers group_of hands out stay valid. The
// names must be in lower case, since they are compared with lowered text.
const std::vector<Aliases>& alias_groups() {
  static const std::vector<Aliases> groups{
      {"open", {"open"}, false},          {"high", {"high"}, false},
      {"low", {"low"}, false},            {"close", {"close"}, false},
      {"volume", {"volume", "vol"}, true}, {"amount", {"amount", "turnover"}, true},
  };
  return groups;
}

// Date columns in order of preference; "time" is the date column only when none of the others is there.
constexpr std::array<std::string_view, 4> date_names{"date", "datetime", "timestamp", "time"};

// The caller lowers the name first. Null means the name belongs to no group and has to match a
// header name exactly.
const Aliases* group_of(const std::string& name) {
  for (const Aliases& group : alias_groups())
    if (std::find(group.names.begin(), group.names.end(), name) != group.names.end()) return &group;
  return nullptr;
}

// names and columns run in parallel, and a position in them is also the index of that field in
// every later record. columns and line serve the error messages.
struct Header {
  std::vector<std::string> names;  // lower case
  std::vector<int> columns;
  int line;
};

std::string header_list(const Header& header) {
  std::string text;
  for (const std::string& name : header.names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The header column a mapping source names, -1 when the file has none. Two columns that both match
// make the mapping ambiguous.
int find_column(const Header& header, const std::string& file, const std::string& source) {
  const std::string wanted = lower(source);
  // A source from an alias group finds any name of that group, so "vol" finds a "volume" column;
  // any other source finds only itself.
  const Aliases* group = group_of(wanted);
  int found = -1;
  for (size_t k = 0; k < header.names.size(); ++k) {
    const bool match = group ? std::find(group->names.begin(), group->names.end(), header.names[k]) !=
                                   group->names.end()
                             : header.names[k] == wanted;
    if (!match) continue;
    if (found >= 0)
      throw Error(file + ":" + std::to_string(header.line) + ":" + std::to_string(header.columns[k]) +
                  ": a second " + (group ? std::string(group->canonical) : wanted) + " column (\"" +
                  header.names[k] + "\" after \"" + header.names[found] + "\")");
    // The loop runs on after a match, because only a full pass can notice a second one: a header
    // with both vol and volume throws at the later of the two.
    found = static_cast<int>(k);
  }
  return found;
}

// Takes up to max_digits digits off the front of text. With too few it returns false and leaves
// text as it was, though value is overwritten. Digits beyond the maximum stay in text: reading 1
// to 2 digits of "123" gives 12 and leaves "3" for the next step to refuse.
bool read_digits(std::string_view& text, int min_digits, int max_digits, int& value) {
  int count = 0;
  value = 0;
  while (count < max_digits && count < static_cast<int>(text.size()) && std::isdigit(static_cast<unsigned char>(text[count]))) {
    value = value * 10 + (text[count] - '0');
    ++count;
  }
  if (count < min_digits) return false;
  text.remove_prefix(count);
  return true;
}

// Leaves text alone on a mismatch, so a caller can also use it to test for an optional character.
bool read_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

bool valid_date(int year, int month, int day) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be checked before it indexes days. With years from 1000 on, a date as
  // YYYYMMDD always has eight digits.
  if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
  // 1900 divides by 100 but not by 400, so 29 February 1900 is refused; 29 February 2000 is
  // accepted.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap);
}

// HH:MM[:SS], or HHMM / HHMMSS as digits only.
bool parse_time(std::string_view text, int32_t& seconds) {
  int hour = 0, minute = 0, second = 0;
  if (text.size() == 4 || text.size() == 6) {
    std::string_view digits = text;
    if (read_digits(digits, 2, 2, hour) && read_digits(digits, 2, 2, minute) &&
        (digits.empty() || read_digits(digits, 2, 2, second)) && digits.empty())
      text = digits;
    else
      return false;
  } else {
    if (!read_digits(text, 1, 2, hour) || !read_char(text, ':') || !read_digits(text, 2, 2, minute)) return false;
    if (read_char(text, ':') && !read_digits(text, 2, 2, second)) return false;
  }
  // The digits-only branch has set text to its used-up view, so this one test refuses leftover
  // characters for both forms. 24:00 and a second of 60 are refused as well.
  if (!text.empty() || hour > 23 || minute > 59 || second > 59) return false;
  // Written only when all has passed, so a failure leaves the caller's value alone. 09:30 gives 9
  // * 3600 + 30 * 60 = 34200.
  seconds = hour * 3600 + minute * 60 + second;
  return true;
}

// Tells read_bars why a field gave no value, so that each cause gets its own message.
enum class Number { ok, empty, not_a_number, out_of_range };

// A decimal comma is read as a point in a file separated by semicolons or tabs.
Number parse_number(std::string_view text, char separator, float& value) {
  if (text.empty()) return Number::empty;
  // Declared outside the block below because text may view it until the function returns.
  std::string buffer;
  // The comma is replaced only when there is no point: "1,5" becomes 1.5, while "1.234,5" is left
  // alone and refused, as from_chars stops at its comma.
  if (separator != ',' && text.find(',') != text.npos && text.find('.') == text.npos) {
    buffer.assign(text);
    std::replace(buffer.begin(), buffer.end(), ',', '.');
    text = buffer;
  }
  // from_chars accepts no leading plus, so one is cut off here. A lone "+" leaves an empty view,
  // whose front() must not be read, hence the second test for empty.
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == ' ') return Number::not_a_number;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end is tested before the error code, so "1e99x" is not a number, while "1e99" is out of
  // range.
  if (end != text.data() + text.size()) return Number::not_a_number;
  if (error == std::errc::result_out_of_range) return Number::out_of_range;
  return error == std::errc() ? Number::ok : Number::not_a_number;
}

// One bar as read, before it is put in date order.
struct Row {
  tagBARDATA bar;
  int32_t date;
  int32_t seconds;
  // The line and the date's column are kept so that a duplicate found after sorting can still be
  // reported at its place in the file.
  int line;
  int date_column;
};

}  // namespace

bool parse_date_time(std::string_view text, int32_t& date, int32_t& seconds, bool& has_time) {
  int year = 0, month = 0, day = 0;
  std::string_view rest = text;
  int first = 0;
  // Each form is tried on probe, a fresh copy of the text, and rest moves on only when a form has
  // matched. What a failed try leaves in year or month is overwritten by the form that matches.
  std::string_view probe = rest;
  // The eight digits must be followed by the end or a time: 20040819 splits into 2004, 8 and 19,
  // while 200408190930 fits no form.
  if (read_digits(probe, 8, 8, first) && (probe.empty() || probe.front() == ' ' || probe.front() == 'T')) {
    year = first / 10000, month = first / 100 % 100, day = first % 100;  // YYYYMMDD
    rest = probe;
  } else if (probe = rest; read_digits(probe, 4, 4, year) && !probe.empty() &&
                           (probe.front() == '-' || probe.front() == '/')) {
    // The second separator has to equal the first, so 2004-08/19 is refused.
    const char separator = probe.front();  // YYYY-MM-DD or YYYY/MM/DD
    probe.remove_prefix(1);
    if (!read_digits(probe, 1, 2, month) || !read_char(probe, separator) || !read_digits(probe, 1, 2, day))
      return false;
    rest = probe;
  } else if (probe = rest; read_digits(probe, 1, 2, month) && read_char(probe, '/') &&
                           read_digits(probe, 1, 2, day) && read_char(probe, '/') &&
                           read_digits(probe, 4, 4, year)) {
    rest = probe;  // M/D/YYYY
  } else {
    return false;
  }
  if (!valid_date(year, month, day)) return false;
  // Up to here a failure leaves the outputs untouched. A bad time after a good date returns false
  // with date already written, so callers must not use the outputs after false.
  date = year * 10000 + month * 100 + day;
  seconds = 0;
  has_time = !rest.empty();
  if (!has_time) return true;
  if (rest.front() != ' ' && rest.front() != 'T') return false;
  rest.remove_prefix(1);
  // The Z is dropped without any shift of the time: 2004-08-19T09:30:00Z gives 34200 seconds.
  if (rest.ends_with('Z')) rest.remove_suffix(1);
  return parse_time(rest, seconds);
}

// Parts are applied from left to right, each as soon as it is checked. A later part for the same
// field wins, and when one throws, those before it stay applied. Whether a column exists is found
// out only in read_bars.
void apply_map_option(Mapping& mapping, std::string_view option) {
  while (!option.empty()) {
    const size_t comma = option.find(',');
    const std::string_view part = option.substr(0, comma);
    // The last part needs its own case: npos + 1 wraps to 0, which would start the same option
    // over without end.
    option = comma == option.npos ? std::string_view() : option.substr(comma + 1);
    const size_t equals = part.find('=');
    const std::string quoted = "--map \"" + std::string(part) + "\": ";
    // An empty part between two commas fails here, while a single trailing comma leaves an empty
    // option and just ends the loop. Only the first equals sign splits, so close=a=b asks for a
    // column "a=b".
    if (equals == part.npos || equals == 0 || equals + 1 == part.size())
      throw Error(quoted + "expected FIELD=COLUMN, such as close=adj_close");
    const std::string field = lower(part.substr(0, equals));
    const std::string column(part.substr(equals + 1));
    size_t k = 0;
    while (k < bar_field_names.size() && lower(bar_field_names[k]) != field) ++k;
    if (k == bar_field_names.size())
      throw Error(quoted + "no bar field " + std::string(part.substr(0, equals)) +
                  " (the fields: stamp, priceA, priceB, priceC, close, extraA, extraB)");
    // The stamp is computed from the parsed date and time and never looked up in the header, so
    // other column names have no meaning for it.
    if (k == static_cast<size_t>(BarField::stamp) && lower(column) != "date" && lower(column) != "time" &&
        lower(column) != "none")
      throw Error(quoted + "the stamp takes date, time or none");
    mapping.source[k] = column;
  }
}

Bars read_bars(std::string_view text, const std::string& name, const Mapping& mapping) {
  CsvReader reader(text, name);
  CsvRecord record;
  if (!reader.next(record)) throw Error(name + ": the file is empty");

  Header header{{}, {}, record.line};
  for (const CsvField& field : record.fields) {
    header.names.push_back(lower(field.text));
    header.columns.push_back(field.column);
  }
  const auto at = [&](int line, int column) { return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": "; };

  int date_column = -1;
  for (std::string_view wanted : date_names) {
    // The order of date_names decides, not that of the file: a header "time,date" takes date.
    // Going through find_column also makes a repeated date column an error.
    date_column = find_column(header, name, std::string(wanted));
    if (date_column >= 0) break;
  }
  if (date_column < 0) {
    int32_t date, seconds;
    bool has_time;
    // A first line that begins with a date is taken for data without a header and gets a message
    // saying so.
    if (!record.fields.empty() && parse_date_time(record.fields[0].text, date, seconds, has_time))
      throw Error(at(record.line, 1) + "the first line holds bars, not a header: name the columns, such as "
                                       "date,open,high,low,close,volume");
    throw Error(name + ":" + std::to_string(record.line) + ": no date column (the columns: " + header_list(header) + ")");
  }
  // A separate time column is looked for only beside a column named exactly "date", not beside
  // datetime or timestamp.
  const int time_column = header.names[date_column] == "date" ? find_column(header, name, "time") : -1;

  // The column of each bar field; -1 for NaN (or a stamp of 0).
  std::array<int, 7> columns;
  for (size_t k = 0; k < columns.size(); ++k) {
    const std::string source = lower(mapping.source[k]);
    columns[k] = -1;
    if (source == "none" || k == static_cast<size_t>(BarField::stamp)) continue;
    columns[k] = find_column(header, name, source);
    const Aliases* group = group_of(source);
    // The source decides here, not the field: the default volume may be absent and leaves -1,
    // while extraA=foo throws when the file has no foo column.
    if (columns[k] < 0 && !(group && group->optional))
      throw Error(name + ":" + std::to_string(record.line) + ": no " + mapping.source[k] + " column for " +
                  std::string(bar_field_names[k]) + " (the columns: " + header_list(header) + "; --map " +
                  std::string(bar_field_names[k]) + "=COLUMN or =none)");
  }
  const std::string stamp = lower(mapping.source[static_cast<size_t>(BarField::stamp)]);

  std::vector<Row> rows;
  bool intraday = false;
  while (reader.next(record)) {
    // A short line is an error only if a needed column lies beyond its end; the message then
    // points just past the last field. The result refers into record, so it must not be kept past
    // the next reader.next.
    const auto field_at = [&](int index, const std::string& what) -> const CsvField& {
      if (index < static_cast<int>(record.fields.size())) return record.fields[index];
      const CsvField& last = record.fields.back();
      throw Error(at(record.line, last.column + static_cast<int>(last.text.size())) + "no " + what +
                  " value: the line has " + std::to_string(record.fields.size()) + " fields, the header " +
                  std::to_string(header.names.size()));
    };
    Row row{};
    row.line = record.line;
    const CsvField& date_field = field_at(date_column, header.names[date_column]);
    row.date_column = date_field.column;
    bool has_time = false;
    if (!parse_date_time(date_field.text, row.date, row.seconds, has_time))
      throw Error(at(record.line, date_field.column) + "\"" + date_field.text +
                  "\" is not a date (YYYY-MM-DD, YYYYMMDD, YYYY/MM/DD or M/D/YYYY, optionally with a time)");
    if (time_column >= 0) {
      const CsvField& time_field = field_at(time_column, "time");
      // A time in both the date field and the time column is refused rather than one of them being
      // picked.
      if (has_time || !parse_time(time_field.text, row.seconds))
        throw Error(at(record.line, time_field.column) + "\"" + time_field.text + "\" is not a time of day (HH:MM[:SS])");
    }
    intraday = intraday || row.seconds != 0;

    // In the order of BarField, so that k means the same field here, in columns and in
    // mapping.source. The stamp has no float to fill, which is why the loop starts at 1.
    float* const fields[] = {nullptr, &row.bar.priceA, &row.bar.priceB, &row.bar.priceC, &row.bar.close, &row.bar.extraA, &row.bar.extraB};
    for (size_t k = 1; k < columns.size(); ++k) {
      if (columns[k] < 0) {
        *fields[k] = std::numeric_limits<float>::quiet_NaN();
        continue;
      }
      const std::string& column_name = header.names[columns[k]];
      const CsvField& field = field_at(columns[k], column_name);
      switch (parse_number(field.text, reader.separator(), *fields[k])) {
        case Number::ok: break;
        case Number::empty: throw Error(at(record.line, field.column) + "no " + column_name + " value (an empty field)");
        case Number::not_a_number:
          throw Error(at(record.line, field.column) + column_name + " \"" + field.text + "\" is not a number");
        case Number::out_of_range:
          throw Error(at(record.line, field.column) + column_name + " \"" + field.text + "\" is beyond the float range");
      }
    }
    rows.push_back(row);
  }
  if (rows.empty()) throw Error(name + ":" + std::to_string(header.line) + ": a header but no bars");

  // Oldest first: a newest-first file is reversed, any other order sorted; two bars at one time are an error.
  const auto key = [](const Row& r) { return int64_t{r.date} * 100000 + r.seconds; };
  Bars bars;
  bars.name = name;
  bars.intraday = intraday;
  // True when no neighbouring pair breaks the strict order. Equal keys break it in both
  // directions, so a file with a duplicate always reaches the sort below, where it is reported. In
  // the key, seconds stay below the factor 100000 (at most 86399), so the date decides first.
  const auto strictly = [&](auto before) {
    return std::adjacent_find(rows.begin(), rows.end(), [&](const Row& x, const Row& y) { return !before(key(x), key(y)); }) == rows.end();
  };
  if (!strictly(std::less<>())) {
    if (rows.size() > 1 && strictly(std::greater<>())) {
      std::reverse(rows.begin(), rows.end());
      bars.reordered = "newest bar first: reversed to oldest first";
    } else {
      // Sorting puts equal keys side by side, so comparing neighbours finds a duplicate; the line
      // numbers then tell which of the two came second in the file.
      std::stable_sort(rows.begin(), rows.end(), [&](const Row& x, const Row& y) { return key(x) < key(y); });
      for (size_t i = 1; i < rows.size(); ++i)
        if (key(rows[i]) == key(rows[i - 1])) {
          const Row& later = rows[i].line > rows[i - 1].line ? rows[i] : rows[i - 1];
          const Row& earlier = rows[i].line > rows[i - 1].line ? rows[i - 1] : rows[i];
          throw Error(at(later.line, later.date_column) + "a second bar at " +
                      format_date_time(later.date, later.seconds, intraday) +
                      " (the first is on line " + std::to_string(earlier.line) + ")");
        }
      bars.reordered = "bars not in date order: sorted oldest first";
    }
  }

  for (const Row& row : rows) {
    tagBARDATA bar = row.bar;
    // The time stamp is HHMMSS as a number: 34200 seconds give 9 * 10000 + 30 * 100 + 0 = 93000
    // for 09:30.
    bar.stamp = stamp == "date" ? row.date : stamp == "time" ? row.seconds / 3600 * 10000 + row.seconds / 60 % 60 * 100 + row.seconds % 60 : 0;
    // The three vectors must grow together, since format_date reads dates and seconds at the same
    // index as the bar.
    bars.bars.push_back(bar);
    bars.dates.push_back(row.date);
    bars.seconds.push_back(row.seconds);
  }
  return bars;
}

std::string format_date_time(int32_t date, int32_t seconds, bool with_time) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
  // The time is written over the terminator of the date. Ten characters of date and nine of time
  // fit well within the buffer.
  if (with_time)
    std::snprintf(text + length, sizeof text - length, " %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

// The index is not checked and must be below the number of bars. In an intraday file a bar at
// midnight shows its 00:00:00 too.
std::string format_date(const Bars& bars, size_t index) {
  return format_date_time(bars.dates[index], bars.seconds[index], bars.intraday);
}

}  // namespace barlines::cli
