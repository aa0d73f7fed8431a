// The columns of a bar file: its header found below any title lines and read as one even where it
// takes several rows, the names of a headerless file's columns taken from what its rows hold or from
// --columns, and each bar field's column found by name or alias.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reading/aliases.h"
#include "reading/csv.h"

namespace barlines::cli {

struct Header {
  std::vector<std::string> names;    // normalised
  std::vector<std::string> written;  // as the file (or --columns) writes them, for messages
  std::vector<int> columns;          // where each name starts on its line; 1 for --columns
  int line = 1;
  bool first_row_is_data = false;  // no header: the first row is a bar
};

// The header, read from `reader` (which is left after it): the first rows of the table that come
// before its first row of bars, up to three read as one (a row of names, a row of tickers, a row that
// names only the date), the lines above them that are no part of the table (a title, a URL, a source)
// skipped into `skipped`. Without a header (the first row of the table a date and numbers), `record`
// holds that first row, and the columns are named by the layout the rows show, with a note. The names
// of `given` (--columns) replace a header the file has. `record` is read into; its line is the header's.
Header find_header(CsvReader& reader, CsvRecord& record, const std::vector<std::string>& given,
                   std::vector<int>& skipped, std::vector<std::string>& notes);

// "date, open, high" as written, an empty name as "", for messages.
std::string header_list(const Header& header);

// The header column a source names (normalised or not, a name or any of its aliases), -1 when the file
// has none. Two columns that both match make the mapping ambiguous: a TextError at the second.
int find_column(const Header& header, std::string_view source);

// The date column when the mapping names none: the first of date_column_names() the header has.
int find_date_column(const Header& header);

}  // namespace barlines::cli
