// The one table of the names bar files give their columns, in the languages they are written in: every
// reader of bar files (the command's, and Python's through the engine) finds its columns by it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace barlines::cli {

// "Adj Close", "<TICKVOL>", "tick_volume" and "Eröffnung" become "adjclose", "tickvol", "tickvolume"
// and "eroffnung": ASCII and full-width letters lower-cased, Latin letters without their accents,
// Cyrillic lower-cased, spaces and punctuation gone; other letters (CJK, Hangul) kept as they are.
std::string normal_name(std::string_view name);

// A group of names that mean one thing: a bar field's column, a date or a time of day.
struct Aliases {
  std::string_view canonical;
  std::vector<std::string_view> names;  // normalised
  bool optional;  // a file may lack it: the field is then NaN
};

// The group a normalised name belongs to, null for none.
const Aliases* alias_group(std::string_view name);

// The date groups in the order a date column is looked for: date, datetime, timestamp, open time, and
// time only where none of those is there.
const std::vector<std::string_view>& date_column_names();

}  // namespace barlines::cli
