// The columns of a bar file: its header's names compared the way people write them (case, spaces,
// punctuation and <...> brackets ignored), the names of a headerless file's columns taken from its
// first row or from --columns, and each bar field's column found by name or alias.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reading/csv.h"

namespace barlines::cli {

// "Adj Close", "<TICKVOL>" and "tick_volume" become "adjclose", "tickvol" and "tickvolume".
std::string normal_name(std::string_view name);

struct Header {
  std::vector<std::string> names;    // normalised
  std::vector<std::string> written;  // as the file (or --columns) writes them, for messages
  std::vector<int> columns;          // where each name starts on its line; 1 for --columns
  int line = 1;
  bool first_row_is_data = false;  // no header: the first row is a bar
};

// The header from the file's first record, or the names of `given` (--columns), which replace a header
// the file has. A first row of a date and numbers is no header: its columns are named by the layout
// its fields show, with a note.
Header read_header(const CsvRecord& first, const std::vector<std::string>& given, std::vector<std::string>& notes);

// "date, open, high" as written, for messages.
std::string header_list(const Header& header);

// What a mapping source names: a column by name, or a group of aliases.
struct Aliases {
  std::string_view canonical;
  std::vector<std::string_view> names;
  bool optional;  // a file may lack it: the field is then NaN
};

// The group a normalised name belongs to, null for none.
const Aliases* alias_group(const std::string& name);

// The header column a source names (normalised or not), -1 when the file has none. Two columns that both
// match make the mapping ambiguous: an Error naming `file`.
int find_column(const Header& header, const std::string& file, std::string_view source);

// The date column when the mapping names none: date, datetime, timestamp, open time, and time only
// where none of those is there. -1 when the file has none.
int find_date_column(const Header& header, const std::string& file);

}  // namespace barlines::cli
