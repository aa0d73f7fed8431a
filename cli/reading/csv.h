// A hand-written reader of delimited text as people have it: comma, semicolon or tab separated (the
// separator that the first line uses most), fields optionally in double quotes ("" inside is one quote,
// and a quoted field may hold separators and line breaks), CRLF or LF, a UTF-8 byte order mark, blank
// lines and spaces around unquoted fields ignored.
//
// Fields are views: into the text itself, or, for a quoted field whose text had to be unescaped, into
// storage the record owns. They stay valid until the record is read into again.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace barlines::cli {

struct CsvField {
  std::string_view text;
  int column;   // 1-based, where the field starts on its line
  bool quoted;  // it was in double quotes
};

struct CsvRecord {
  int line;  // 1-based, where the record starts
  std::vector<CsvField> fields;
  std::deque<std::string> unescaped;  // the text of quoted fields that held "" or line breaks
};

class CsvReader {
 public:
  // `name` is the file name used in error messages ("bars.csv:3:14: ...").
  CsvReader(std::string_view text, std::string name);
  // A part of a text whose separator is known, starting on line `line` of it.
  CsvReader(std::string_view text, std::string name, char separator, int line);

  // The next non-blank record; false at the end. A malformed record, or one longer than 64 KiB, throws
  // an Error.
  bool next(CsvRecord& record);

  char separator() const { return separator_; }
  const std::string& name() const { return name_; }
  // The text after the byte order mark, and how far the reader has come in it.
  std::string_view text() const { return text_; }
  size_t position() const { return position_; }
  int line() const { return line_; }  // where the next record starts

 private:
  [[noreturn]] void fail(int line, int column, const std::string& what) const;
  bool blank(char c) const { return c == ' ' || (c == '\t' && separator_ != '\t'); }
  bool end_of_line(size_t at) const { return at >= text_.size() || text_[at] == '\n' || text_[at] == '\r'; }
  size_t next_line(size_t at);
  size_t read_quoted(size_t at, CsvRecord& record, CsvField& field);
  std::string_view text_;
  std::string name_;
  size_t position_ = 0;
  int line_ = 1;
  size_t line_start_ = 0;
  char separator_ = ',';
};

// The lines of a text, counted as CsvReader reads them where it holds no quote (which alone lets a record
// span lines), for a reader that cuts a file into parts: `line_ends` (LF, CRLF and a lone CR each one)
// and `records`, the lines that hold more than blanks. In one pass at the speed of memory, whichever line
// ends the text uses.
struct LineCounts {
  size_t records = 0;
  int line_ends = 0;
  bool quotes = false;  // the text holds a double quote: the counts are not CsvReader's
};
LineCounts count_lines(std::string_view text, char separator);

// Just after the first line end at or after `at`, a CRLF taken whole; the text's end where there is none.
size_t after_line_end(std::string_view text, size_t at);

}  // namespace barlines::cli
