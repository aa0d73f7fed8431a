#include "lines/expression.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/error.h"
#include "common/numbers.h"
#include "common/quote.h"

namespace barlines::cli {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Expression parse() {
    skip_blanks();
    Expression expression = call(true);
    skip_blanks();
    if (at_ < text_.size()) fail(at_, "unexpected " + quote(text_.substr(at_)) + " after " + printable(expression.text));
    return expression;
  }

 private:
  [[noreturn]] void fail(size_t position, const std::string& what) const {
    throw Error(quote(text_) + ", column " + std::to_string(position + 1) + ": " + what);
  }

  void skip_blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }

  static bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  Expression call(bool top) {
    const size_t start = at_;
    while (at_ < text_.size() && name_char(text_[at_])) ++at_;
    const std::string_view name = text_.substr(start, at_ - start);
    if (name.empty()) fail(start, at_ < text_.size() ? "expected a function name" : "expected a function name, found nothing");
    Expression expression;
    expression.function = find_function(name);
    if (!expression.function) fail(start, "unknown function " + printable(name) + " (barlines list shows them)");
    const Function& f = *expression.function;
    if (!top && f.kind == Kind::companion)
      fail(start, std::string(f.name) + " is a companion: it gives a count, not a line, so it cannot be a series");

    std::vector<size_t> positions;
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == '(') {
      ++at_;
      skip_blanks();
      if (at_ < text_.size() && text_[at_] == ')') {
        ++at_;
      } else {
        for (;;) {
          skip_blanks();
          positions.push_back(at_);
          expression.arguments.push_back(argument());
          skip_blanks();
          if (at_ < text_.size() && text_[at_] == ',') {
            ++at_;
            continue;
          }
          if (at_ < text_.size() && text_[at_] == ')') {
            ++at_;
            break;
          }
          fail(at_, at_ < text_.size() ? "expected \",\" or \")\"" : "missing \")\"");
        }
      }
    }
    check_kinds(expression, start, positions);

    expression.text = std::string(f.name);
    if (!expression.arguments.empty()) {
      expression.text += '(';
      for (size_t k = 0; k < expression.arguments.size(); ++k) {
        const Argument& a = expression.arguments[k];
        if (k) expression.text += ", ";
        expression.text += a.call ? a.call->text : format_float(a.number);
      }
      expression.text += ')';
    }
    return expression;
  }

  Argument argument() {
    Argument argument;
    const size_t start = at_;
    if (at_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[at_])) &&
        !number_word(text_.substr(at_))) {
      // Parsing, evaluating and freeing a call each recurse once per level: a bound keeps them within
      // the stack, far above any line a person writes.
      if (++depth_ > max_depth) fail(start, "calls nested more than " + std::to_string(max_depth) + " deep");
      argument.call = std::make_unique<Expression>(call(false));
      --depth_;
      return argument;
    }
    while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) && text_[at_] != ',' &&
           text_[at_] != ')')
      ++at_;
    argument.literal = std::string(text_.substr(start, at_ - start));
    if (argument.literal.empty()) fail(start, "expected a number or a function");
    std::string_view digits = argument.literal;
    if (digits.front() == '+') digits.remove_prefix(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), argument.number);
    if (digits.empty() || digits.front() == '+' || end != digits.data() + digits.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range))
      fail(start, quote(argument.literal) + " is not a number");
    if (error == std::errc::result_out_of_range) fail(start, printable(argument.literal) + " " + beyond_float_range(digits));
    return argument;
  }

  // "nan" and "inf" are numbers, not function names.
  static bool number_word(std::string_view text) {
    size_t length = 0;
    while (length < text.size() && name_char(text[length])) ++length;
    std::string word;
    for (char c : text.substr(0, length)) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "nan" || word == "inf" || word == "infinity";
  }

  void check_kinds(const Expression& expression, size_t start, const std::vector<size_t>& positions) const {
    const Function& f = *expression.function;
    const std::string takes = std::string(f.name) + " takes " + std::string(describe(f.arguments));
    const int count = argument_count(f.arguments);
    if (static_cast<int>(expression.arguments.size()) != count)
      fail(start, takes + ", not " + std::to_string(expression.arguments.size()) + " argument" +
                      (expression.arguments.size() == 1 ? "" : "s"));
    for (int k = 0; k < count; ++k) {
      const bool series = k == 0 && takes_series(f.arguments);
      const bool is_call = expression.arguments[k].call != nullptr;
      if (series && !is_call) fail(positions[k], takes + ": argument 1 is a number, not a series");
      if (!series && is_call) fail(positions[k], takes + ": argument " + std::to_string(k + 1) + " is a series, not a number");
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  static constexpr int max_depth = 1000;
  int depth_ = 0;
};

}  // namespace

Expression parse_expression(std::string_view text) {
  Expression expression = Parser(text).parse();
  expression.name = expression.text;
  return expression;
}

Expression parse_line(std::string_view text) {
  const size_t equals = text.find('=');
  if (equals == text.npos) return parse_expression(text);
  std::string_view name = text.substr(0, equals);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  const auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'; };
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name.front())) || name.front() == '_') ||
      !std::all_of(name.begin(), name.end(), name_char))
    throw Error("\"" + std::string(text) + "\": a line's name is a letter or _ followed by letters, digits, _, . or -");
  std::string lowered(name);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered == "date") throw Error("\"" + std::string(text) + "\": date names the date column, not a line");
  Expression expression = parse_expression(text.substr(equals + 1));
  expression.name = name;
  return expression;
}

}  // namespace barlines::cli
