// The reader of delimited text: separators, quotes, line ends.
#include "reading/csv.h"

#include <algorithm>
#include <array>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/error.h"

namespace barlines::cli {

namespace {

constexpr size_t max_record_length = 64 << 10;

// The separator of the first lines: the candidate that the most of them use the same number of times,
// outside quotes, so that a title or source line above the table does not decide it. Where two tie, a
// tab or semicolon wins over a comma, which such files also write as their decimal mark. A comma when
// no line uses any.
char detect_separator(std::string_view text) {
  constexpr std::array<char, 3> candidates{'\t', ';', ','};
  constexpr size_t lines_looked_at = 40;  // a CRLF counts twice
  std::array<std::array<int, lines_looked_at>, 3> counts{};
  size_t lines = 0;
  bool quoted = false;
  for (char c : text.substr(0, max_record_length * 4)) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if ((c == '\n' || c == '\r') && ++lines == lines_looked_at) break;
    for (size_t k = 0; k < candidates.size(); ++k) counts[k][lines] += c == candidates[k];
  }
  const size_t looked_at = std::min(lines + 1, lines_looked_at);
  size_t best = candidates.size() - 1;
  int best_score = 0;
  for (size_t k = 0; k < candidates.size(); ++k) {
    int score = 0;  // the lines sharing the most common nonzero count
    for (size_t i = 0; i < looked_at; ++i)
      if (counts[k][i] > 0)
        score = std::max(score, static_cast<int>(std::count(counts[k].begin(), counts[k].begin() + looked_at, counts[k][i])));
    if (score > best_score) best = k, best_score = score;
  }
  return candidates[best];
}

}  // namespace

CsvReader::CsvReader(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {
  if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
  separator_ = detect_separator(text_);
}

CsvReader::CsvReader(std::string_view text, std::string name, char separator, int line)
    : text_(text), name_(std::move(name)), line_(line), separator_(separator) {}

void CsvReader::fail(int line, int column, const std::string& what) const {
  throw Error(name_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

size_t CsvReader::next_line(size_t at) {
  if (at < text_.size() && text_[at] == '\r') ++at;
  if (at < text_.size() && text_[at] == '\n') ++at;
  ++line_;
  line_start_ = at;
  return at;
}

// From the opening quote at `at` to just past the closing one. The field is a view of the text unless
// it holds "" or a line break, which are unescaped into the record's storage.
size_t CsvReader::read_quoted(size_t at, CsvRecord& record, CsvField& field) {
  const int open_line = line_, open_column = field.column;
  const size_t start = ++at;
  std::string* copy = nullptr;
  for (;;) {
    if (at >= text_.size()) fail(open_line, open_column, "a quoted field is never closed");
    if (at - position_ > max_record_length) fail(open_line, 1, "a line of more than 64 KiB: not a bars file");
    const char c = text_[at];
    if (c == '"' && !(at + 1 < text_.size() && text_[at + 1] == '"')) break;
    if (!copy && (c == '"' || c == '\n' || c == '\r')) copy = &record.unescaped.emplace_back(text_.substr(start, at - start));
    if (c == '"') {
      *copy += '"';
      at += 2;
    } else if (c == '\n' || c == '\r') {
      *copy += '\n';
      at = next_line(at);
    } else {
      if (copy) *copy += c;
      ++at;
    }
  }
  field.text = copy ? std::string_view(*copy) : text_.substr(start, at - start);
  return at + 1;
}

bool CsvReader::next(CsvRecord& record) {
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
  record.unescaped.clear();
  size_t at = position_;
  // No record of a bars file comes near this: a longer one is junk, which the errors about its fields
  // would otherwise quote whole, and which could hold more fields than memory.
  const auto bounded = [&] {
    if (at - position_ > max_record_length) fail(record.line, 1, "a line of more than 64 KiB: not a bars file");
  };
  for (;;) {
    while (at < text_.size() && blank(text_[at])) ++at;
    CsvField field{{}, static_cast<int>(at - line_start_) + 1, false};
    if (at < text_.size() && text_[at] == '"') {
      field.quoted = true;
      at = read_quoted(at, record, field);
      while (at < text_.size() && blank(text_[at])) ++at;
      if (!end_of_line(at) && text_[at] != separator_)
        fail(line_, static_cast<int>(at - line_start_) + 1, "text after the closing quote of a field");
    } else {
      const size_t start = at;
      // Scanned no further than the bound on a record, so that a file without line breaks costs nothing.
      const char* p = text_.data() + at;
      const char* const end = text_.data() + std::min(text_.size(), position_ + max_record_length + 1);
      while (p < end && *p != separator_ && *p != '\n' && *p != '\r') ++p;
      at = static_cast<size_t>(p - text_.data());
      size_t stop = at;
      while (stop > start && blank(text_[stop - 1])) --stop;
      field.text = text_.substr(start, stop - start);
    }
    record.fields.push_back(field);
    bounded();
    if (end_of_line(at)) break;
    ++at;  // the separator
  }
  position_ = at < text_.size() ? next_line(at) : at;
  return true;
}

namespace {

// Calls `take(k)` for each k where text[k] is LF, CR or a double quote, in order; sixteen bytes at a
// time with SSE2.
template <class Take>
void each_line_break(std::string_view text, const Take& take) {
  const char* const data = text.data();
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), quote = _mm_set1_epi8('"');
  for (; k + 16 <= text.size(); k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
    const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)), _mm_cmpeq_epi8(bytes, quote));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0; mask &= mask - 1)
      take(k + static_cast<size_t>(std::countr_zero(mask)));
  }
#endif
  for (; k < text.size(); ++k)
    if (data[k] == '\n' || data[k] == '\r' || data[k] == '"') take(k);
}

}  // namespace

LineCounts count_lines(std::string_view text, char separator) {
  LineCounts counts;
  size_t start = 0;  // of the current line
  const auto holds_more_than_blanks = [&](size_t end) {
    for (size_t k = start; k < end; ++k)
      if (text[k] != ' ' && (text[k] != '\t' || separator == '\t')) return true;
    return false;
  };
  each_line_break(text, [&](size_t k) {
    if (text[k] == '"') {
      counts.quotes = true;
      return;
    }
    if (text[k] == '\n' && k == start && k > 0 && text[k - 1] == '\r') {
      start = k + 1;  // the LF of a CRLF, whose CR ended the line
      return;
    }
    ++counts.line_ends;
    counts.records += holds_more_than_blanks(k);
    start = k + 1;
  });
  counts.records += holds_more_than_blanks(text.size());
  return counts;
}

size_t after_line_end(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  const size_t end = text.find_first_of("\r\n", at);
  if (end == text.npos) return text.size();
  return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
}

}  // namespace barlines::cli
