// Bars from a CSV file: columns found by name, dates read in the common forms, bars put oldest first,
// and the columns mapped to the fields of the bar record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calcinfo.h"

namespace barlines::cli {

enum class BarField { stamp, priceA, priceB, priceC, close, extraA, extraB };
inline constexpr std::array<std::string_view, 7> bar_field_names{"stamp",  "priceA", "priceB", "priceC",
                                                                  "close",  "extraA", "extraB"};

// The column each bar field is filled from: a column name (an alias such as "vol" or "turnover" finds
// its column too) or "none" (the field is NaN). The stamp takes "date" (YYYYMMDD), "time" (HHMMSS, the
// time of day) or "none" (0).
struct Mapping {
  std::array<std::string, 7> source{"date", "open", "high", "low", "close", "volume", "amount"};
};

// Applies a --map value: FIELD=COLUMN, several separated by commas. An Error names the part at fault.
void apply_map_option(Mapping& mapping, std::string_view option);

struct Bars {
  std::string name;
  std::vector<tagBARDATA> bars;  // oldest first
  std::vector<int32_t> dates;    // YYYYMMDD, per bar
  std::vector<int32_t> seconds;  // time of day, per bar
  bool intraday = false;         // some bar has a time of day other than 00:00:00
  std::string reordered;         // how the file's order was changed, empty when it was oldest first
};

// Reads bars from CSV text; `name` is the file name for messages. Bad input throws an Error naming the
// file, line and column.
Bars read_bars(std::string_view text, const std::string& name, const Mapping& mapping);

// "2004-08-19", or "2004-08-19 09:30:00" for an intraday file.
std::string format_date(const Bars& bars, size_t index);
std::string format_date_time(int32_t date, int32_t seconds, bool with_time);

// Parses a date with an optional time: YYYY-MM-DD, YYYYMMDD, YYYY/MM/DD or M/D/YYYY, followed by
// " HH:MM[:SS]" or "THH:MM[:SS]" and an optional "Z". False when the text is none of these.
bool parse_date_time(std::string_view text, int32_t& date, int32_t& seconds, bool& has_time);

}  // namespace barlines::cli
