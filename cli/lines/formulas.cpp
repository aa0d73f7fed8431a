// Named lines and formula files: where each formula's name ends and its text begins.
#include "lines/formulas.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "common/error.h"
#include "platform/platform.h"
#include "common/quote.h"

namespace barlines::cli {

namespace {

// The "=" that names a line: the first one, when it is not part of ==, <=, >= or !=.
size_t naming_equals(std::string_view text) {
  // Only the first = is examined. In `up = A1 >= A4` it stands at index 3 after a space, so it
  // names the line; in `A1 >= A4` it follows >, so the result is npos and the whole text is read
  // as a formula.
  const size_t equals = text.find('=');
  if (equals == text.npos) return equals;
  if (equals + 1 < text.size() && text[equals + 1] == '=') return text.npos;
  if (equals > 0 && std::string_view("<>!").find(text[equals - 1]) != std::string_view::npos) return text.npos;
  return equals;
}

// In bytes: 1 << 20 is 1,048,576, the 1 MiB that the error message quotes.
constexpr size_t formula_file_limit = 1 << 20;

}  // namespace

// `text` and `name` are views into `place.text`, so `place` may be moved into the result only
// after the last use of either. Both branches move it last for that reason.
Formula parse_formula(Place place) {
  Formula formula;
  const std::string_view text = place.text;
  const size_t equals = naming_equals(text);
  if (equals == text.npos) {
    formula.expression = parse_expression(text, place, 0);
    formula.name = formula.expression.text;
    formula.place = std::move(place);
    return formula;
  }
  size_t begin = 0, end = equals;
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  const std::string_view name = text.substr(begin, end - begin);
  const auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'; };
  // The empty test comes first because front() needs a character; text such as `=A1` stops here
  // with an error at column index 0.
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name.front())) || name.front() == '_') ||
      !std::all_of(name.begin(), name.end(), name_char))
    throw Error(place.at(begin) + ": a line's name is a letter or _ followed by letters, digits, _, . or -");
  // Folding the case first rejects Date and DATE as well.
  if (fold_case(name) == "date") throw Error(place.at(begin) + ": date names the date column, not a line");
  // The offset keeps error columns relative to the whole text: in `ma20=MYMACLOSE(20)` the = is at
  // index 4, so the formula begins at column 5.
  formula.expression = parse_expression(text.substr(equals + 1), place, equals + 1);
  formula.name = name;
  formula.named = true;
  formula.name_column = begin;
  formula.place = std::move(place);
  return formula;
}

std::vector<Formula> parse_formula_file(std::string_view text, const std::string& path, bool bare) {
  std::vector<Formula> formulas;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == text.npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so messages give the line's true number
    // in the file.
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A comment runs from # to the end of the line.
    const std::string_view formula_text = line.substr(0, line.find('#'));
    if (std::all_of(formula_text.begin(), formula_text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
      continue;
    Place place;
    place.file = path;
    place.line = number;
    // Leading spaces stay, because dropping them would shift the columns in messages; only
    // trailing ones are trimmed.
    place.text = formula_text;
    while (!place.text.empty() && std::isspace(static_cast<unsigned char>(place.text.back()))) place.text.pop_back();
    Formula formula = parse_formula(std::move(place));
    // `place` was moved from by the call above, so the message reads the copy held in `formula`.
    if (!formula.named && !bare)
      throw Error(formula.place.at(0) + ": a formula file's line is NAME = FORMULA, which names the line");
    formulas.push_back(std::move(formula));
  }
  if (formulas.empty()) throw Error(path + ": no formula in the file (each line NAME = FORMULA; # begins a comment)");
  return formulas;
}

std::vector<Formula> parse_formula_text(std::string_view text) {
  // A newline anywhere, even a final one, selects the file rules; without one, # is not cut off as
  // a comment here.
  if (text.find('\n') != text.npos) return parse_formula_file(text, "formulas", true);
  Place place;
  place.text = text;
  std::vector<Formula> formulas;
  formulas.push_back(parse_formula(std::move(place)));
  return formulas;
}

std::vector<Formula> read_formula_file(const std::string& path) {
  std::ifstream file(to_path(path), std::ios::binary);
  if (!file) throw Error("--formulas " + printable(path) + ": cannot read the file");
  // One byte more than the limit is requested, so an oversized file shows itself without being
  // read whole.
  std::string text(formula_file_limit + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets eofbit and failbit on a normal read, so only bad() tells
  // of a real failure; gcount() then gives the length.
  if (file.bad()) throw Error("--formulas " + printable(path) + ": cannot read the file");
  text.resize(static_cast<size_t>(file.gcount()));
  if (text.size() > formula_file_limit) throw Error("--formulas " + printable(path) + ": larger than 1 MiB, which no formula file is");
  return parse_formula_file(text, printable(path));
}

}  // namespace barlines::cli
