// A hand-written reader of delimited text as people have it: comma, semicolon or tab separated (the
// separator that the header uses most), fields optionally in double quotes ("" inside is one quote, and
// a quoted field may hold separators and line breaks), CRLF or LF, a UTF-8 byte order mark, blank lines
// and spaces around unquoted fields ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace barlines::cli {

struct CsvField {
  std::string text;
  int column;  // 1-based, where the field starts on its line
};

struct CsvRecord {
  int line;  // 1-based, where the record starts
  std::vector<CsvField> fields;
};

class CsvReader {
 public:
  // `name` is the file name used in error messages ("bars.csv:3:14: ...").
  CsvReader(std::string_view text, std::string name);

  // The next non-blank record; false at the end. A malformed record, or one longer than 64 KiB, throws
  // an Error.
  bool next(CsvRecord& record);

  char separator() const { return separator_; }
  const std::string& name() const { return name_; }

 private:
  [[noreturn]] void fail(int line, int column, const std::string& what) const;
  std::string_view text_;
  std::string name_;
  size_t position_ = 0;
  int line_ = 1;
  size_t line_start_ = 0;
  char separator_ = ',';
};

}  // namespace barlines::cli
