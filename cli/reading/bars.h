// Bars from a CSV file: columns found by name (or the layout of a headerless file), dates read in the
// common forms, bars put oldest first, and the columns mapped to the fields of the bar record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calcinfo.h"
#include "platform/file_bytes.h"
#include "reading/dates.h"

namespace barlines::cli {

enum class BarField { stamp, priceA, priceB, priceC, close, extraA, extraB };
inline constexpr std::array<std::string_view, 7> bar_field_names{"stamp",  "priceA", "priceB", "priceC",
                                                                  "close",  "extraA", "extraB"};

// The column each bar field is filled from: a column name (an alias such as "vol" or "turnover" finds
// its column too) or "none" (the field is NaN). The stamp takes "date" (YYYYMMDD), "time" (HHMMSS, the
// time of day) or "none" (0). `date` and `time` name the columns the dates and times of day are read
// from, empty for the ones found by name.
struct Mapping {
  std::array<std::string, 7> source{"date", "open", "high", "low", "close", "volume", "amount"};
  std::string date;
  std::string time;
};

// Applies a --map value: FIELD=COLUMN, several separated by commas; FIELD a bar field, the name of
// its default column (open, high, low, close, volume, amount), date or time. An Error names the part
// at fault.
void apply_map_option(Mapping& mapping, std::string_view option);

struct ReadOptions {
  Mapping mapping;
  std::vector<std::string> columns;  // --columns: the names of the file's columns, in order
  DateOrder date_order = DateOrder::unknown;
  char decimal = 0;  // --decimal: the decimal mark, '.' or ','; 0 to decide from the numbers
  std::string by;  // --by: the column whose values tell the instruments of one file apart
  unsigned threads = 1;  // that read the rows of a long file at once
};

// Applies a reading option as the command line gives it: "--map" (as apply_map_option), "--columns"
// NAME,..., "--date-order" dmy|mdy, "--decimal" .|, and "--by" COLUMN. An Error for any other.
void apply_read_option(ReadOptions& options, std::string_view option, std::string_view value);

struct Bars {
  std::string name;
  std::vector<tagBARDATA> bars;  // oldest first
  std::vector<int32_t> dates;    // YYYYMMDD, per bar
  std::vector<int32_t> seconds;  // time of day, per bar
  // The fraction of each bar's second, in nanoseconds; empty where no bar has one. The stamp holds none:
  // it is the date (or HHMMSS); the written time carries it, to `fraction_digits` digits (3, 6 or 9).
  std::vector<int32_t> nanoseconds;
  int fraction_digits = 0;
  bool intraday = false;         // some bar has a time of day other than 00:00:00
  std::vector<std::string> notes;  // what reading decided where the file is not the plain case
  std::array<bool, 7> absent{};    // per bar field: the file has no column for it, and it is NaN
};

// Reads bars from CSV text; `name` is the file name for messages. Bad input throws an Error naming the
// file, line and column. When the text is in `source`, its pages are given back as they are read.
Bars read_bars(std::string_view text, const std::string& name, const ReadOptions& options,
               const Bytes* source = nullptr);

// With `options.by`: one series per value of that column, in the values' byte order, each named by its
// value and read as a file of its own would be. Notes about the whole file go to `notes`.
std::vector<Bars> read_bars_by(std::string_view text, const std::string& name, const ReadOptions& options,
                               std::vector<std::string>& notes, const Bytes* source = nullptr);

// A column of dates as the reader reads a file's: each text's date (YYYYMMDD), time of day (seconds) and
// fraction of a second (nanoseconds), an A/B/YYYY date in the order the column's dates decide (or
// `order`). A text that is no date is an Error "row N: ..." counting rows from 0.
struct DateColumn {
  std::vector<int32_t> dates, seconds, nanoseconds;
};
DateColumn read_date_column(const std::vector<std::string_view>& texts, DateOrder order);

// "2004-08-19", or "2004-08-19 09:30:00" for an intraday file, "2004-08-19 09:30:00.250" for one whose
// bars have fractions of seconds (to their digits).
std::string format_date(const Bars& bars, size_t index);
// The same written at `out` (at most 30 bytes), returning its end.
char* put_date(char* out, const Bars& bars, size_t index);

}  // namespace barlines::cli
