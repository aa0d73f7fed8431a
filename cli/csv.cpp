/*
 * Splits delimited text into records of fields, one record for each call. The constructor drops a
 * byte order mark and settles the separator once, from the first line; every later split relies on
 * that choice. Each call then skips blank lines, collects fields up to an unquoted line break and
 * leaves the position after it. The position, line number and line start advance together, which
 * lets errors name a line and column. The reader keeps only a view, so the text must outlive it.
 */
#include "csv.h"

#include <array>

#include "error.h"

namespace barlines::cli {

namespace {

constexpr size_t max_record_length = 64 << 10;

// The separator the first line uses most, outside quotes; a comma when it uses none.
char detect_separator(std::string_view text) {
  std::array<int, 3> counts{};
  constexpr std::array<char, 3> candidates{',', ';', '\t'};
  bool quoted = false;
  for (char c : text) {
    // A doubled quote toggles twice and so changes nothing. Testing this before the line break
    // lets a quoted header name span lines.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    for (size_t k = 0; k < candidates.size(); ++k) counts[k] += c == candidates[k];
  }
  size_t best = 0;
  // Strictly greater, so a tie keeps the earlier candidate: counts of 0, 0, 0 leave the comma, and
  // 1, 2, 0 choose the semicolon.
  for (size_t k = 1; k < candidates.size(); ++k)
    if (counts[k] > counts[best]) best = k;
  return candidates[best];
}

}  // namespace

CsvReader::CsvReader(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {
  if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
  separator_ = detect_separator(text_);
}

void CsvReader::fail(int line, int column, const std::string& what) const {
  throw Error(name_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

bool CsvReader::next(CsvRecord& record) {
  // A tab is padding only when it doesn't separate; otherwise empty fields in tab-separated text
  // would be swallowed.
  const auto blank = [this](char c) { return c == ' ' || (c == '\t' && separator_ != '\t'); };
  const auto end_of_line = [this](size_t at) { return at >= text_.size() || text_[at] == '\n' || text_[at] == '\r'; };
  // Takes CRLF, a lone CR or a lone LF as one break, so the line count is right for each.
  const auto next_line = [this](size_t at) {
    if (at < text_.size() && text_[at] == '\r') ++at;
    if (at < text_.size() && text_[at] == '\n') ++at;
    ++line_;
    line_start_ = at;
    return at;
  };

  // Skip blank lines.
  for (;;) {
    if (position_ >= text_.size()) return false;
    size_t at = position_;
    while (at < text_.size() && blank(text_[at])) ++at;
    if (!end_of_line(at)) break;
    position_ = next_line(at);
  }

  record.line = line_;
  record.fields.clear();
  size_t at = position_;
  for (;;) {
    while (at < text_.size() && blank(text_[at])) ++at;
    // Columns count bytes from the start of the current line, which may be a later line than the
    // record's when an earlier quoted field held a break.
    CsvField field{{}, static_cast<int>(at - line_start_) + 1};
    if (at < text_.size() && text_[at] == '"') {
      const int open_line = line_, open_column = field.column;
      ++at;
      for (;;) {
        if (at >= text_.size()) fail(open_line, open_column, "a quoted field is never closed");
        const char c = text_[at];
        if (c == '"') {
          if (at + 1 < text_.size() && text_[at + 1] == '"') {
            field.text += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        // Any break inside quotes is stored as one LF, and goes through next_line to keep later
        // error positions right.
        if (c == '\n' || c == '\r') {
          field.text += '\n';
          at = next_line(at);
          continue;
        }
        field.text += c;
        ++at;
      }
      while (at < text_.size() && blank(text_[at])) ++at;
      if (!end_of_line(at) && text_[at] != separator_)
        fail(line_, static_cast<int>(at - line_start_) + 1, "text after the closing quote of a field");
    } else {
      const size_t start = at;
      while (!end_of_line(at) && text_[at] != separator_) ++at;
      size_t stop = at;
      while (stop > start && blank(text_[stop - 1])) --stop;
      field.text.assign(text_.substr(start, stop - start));
    }
    record.fields.push_back(std::move(field));
    // Tested after the field is stored, so a trailing separator yields a last empty field: "a,"
    // gives two.
    if (end_of_line(at)) break;
    ++at;  // the separator
  }
  // No record of a bars file comes near this: a longer one is junk, which the errors about its fields
  // would otherwise quote whole.
  if (at - position_ > max_record_length) fail(record.line, 1, "a line of more than 64 KiB: not a bars file");
  position_ = at < text_.size() ? next_line(at) : at;
  return true;
}

}  // namespace barlines::cli
