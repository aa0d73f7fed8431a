// The formula parser: recursive descent over the precedence levels, each node checked as it is made.
#include "lines/expression.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "common/ascii.h"
#include "common/error.h"
#include "common/numbers.h"
#include "common/quote.h"

namespace barlines::cli {

namespace {

// The names must be in lower case, since find_elementwise compares them with the folded word. The
// number is the argument count that finish_elementwise demands.
constexpr std::array elementwise{
    ElementwiseFunction{"abs", Operation::abs, 1, "|x|: x with its sign bit cleared"},
    ElementwiseFunction{"max", Operation::max, 2, "the larger of x and y; NaN if either is; max(+0, -0) = +0"},
    ElementwiseFunction{"min", Operation::min, 2, "the smaller of x and y; NaN if either is; min(+0, -0) = -0"},
    ElementwiseFunction{"if", Operation::choose, 3, "y where c is true (nonzero, not NaN), else z; first valid index the largest of the three"},
    ElementwiseFunction{"sqrt", Operation::sqrt, 1, "the square root of x, rounded once; NaN below -0"},
};

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Operator levels, loosest first; a node's level decides where its canonical text needs parentheses.
enum Level { level_or, level_and, level_not, level_comparison, level_sum, level_product, level_unary, level_primary };

// A word token must be in lower case, since operator_here folds the typed word before it compares.
struct Binary {
  std::string_view token;
  Operation operation;
};

// Every binary operator; a longer token before its prefix ("<=" before "<").
constexpr Binary binaries[] = {
    {"or", Operation::logical_or},     {"and", Operation::logical_and},    {"<=", Operation::less_equal},
    {">=", Operation::greater_equal},  {"==", Operation::equal},           {"!=", Operation::not_equal},
    {"<", Operation::less},            {">", Operation::greater},          {"+", Operation::add},
    {"-", Operation::subtract},        {"*", Operation::multiply},         {"/", Operation::divide},
};

std::string_view symbol(Operation operation) {
  for (const Binary& b : binaries)
    if (b.operation == operation) return b.token;
  return "";
}

// Calls, names, numbers and the functions of the table above fall to level_primary: their text
// holds together without parentheses. operand_text treats a negative number apart.
Level level_of(Operation operation) {
  switch (operation) {
    case Operation::logical_or: return level_or;
    case Operation::logical_and: return level_and;
    case Operation::logical_not: return level_not;
    case Operation::add:
    case Operation::subtract: return level_sum;
    case Operation::multiply:
    case Operation::divide: return level_product;
    case Operation::negate: return level_unary;
    case Operation::less:
    case Operation::less_equal:
    case Operation::greater:
    case Operation::greater_equal:
    case Operation::equal:
    case Operation::not_equal: return level_comparison;
    default: return level_primary;
  }
}

// A node's text where its parent needs at least `level`.
std::string operand_text(const Expression& e, Level level) {
  // A negative number reads back as a negation, which binds as tightly as unary minus.
  const Level own = e.operation == Operation::number && e.text.starts_with('-') ? level_unary : level_of(e.operation);
  // A sum under a product has level_sum < level_product and becomes (a + b) * c. A product under a
  // sum stays bare, as in a * b + c.
  return own < level ? "(" + e.text + ")" : e.text;
}

using Node = std::unique_ptr<Expression>;

// One parser reads one text, and at_ moves only forward. Control goes from formula to binary,
// prefix and primary, which comes back to formula for parentheses and arguments. Each function
// leaves at_ after what it took, and an error leaves through fail, so no half-built tree is
// returned.
class Parser {
 public:
  Parser(std::string_view text, const Place& place, size_t offset) : text_(text), place_(place), offset_(offset) {}

  Expression parse() {
    skip_blanks();
    if (at_ == text_.size()) fail(at_, "expected a formula, found nothing");
    Node expression = formula();
    skip_blanks();
    // formula stops at the first thing that cannot continue it, so "a b" ends here with b
    // unexpected after a.
    if (at_ < text_.size()) fail(at_, "unexpected " + quote(text_.substr(at_)) + " after " + printable(expression->text));
    return std::move(*expression);
  }

 private:
  [[noreturn]] void fail(size_t position, const std::string& what) const {
    // `position` counts from the start of text_, and offset_ shifts it to the place's own text.
    // With offset 4 and position 2, at() gets 6 and shows column 7.
    throw Error(place_.at(offset_ + position) + ": " + what);
  }

  void skip_blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }

  // Gives an empty view when no name character stands at `position`, which may be the end of the
  // text.
  std::string_view word_at(size_t position) const {
    size_t end = position;
    while (end < text_.size() && name_char(text_[end])) ++end;
    return text_.substr(position, end - position);
  }

  bool take_word(std::string_view word) {
    skip_blanks();
    // The whole word is compared, so "nothing" is not taken as "not". `word` must be given in
    // lower case.
    if (fold_case(word_at(at_)) != word) return false;
    at_ += word.size();
    return true;
  }

  bool take(std::string_view token) {
    // Blanks are skipped even when the token is not there, so a caller that then fails at at_
    // points to the character in the way.
    skip_blanks();
    if (text_.substr(at_, token.size()) != token) return false;
    at_ += token.size();
    return true;
  }

  // Each level below recurses once for every parenthesis, call or prefix operator: counted, so that no
  // formula nests deeper than every pass over it can take.
  void enter(size_t position) {
    // The caller lowers nesting_ again when its part is done, so this counts the levels open at
    // once: (a) + (b) reaches 1, ((a)) reaches 2.
    if (++nesting_ > max_text_nesting)
      fail(position, "the formula is nested more than " + std::to_string(max_text_nesting) + " deep in its parentheses, calls and signs");
  }

  // Out of line, like every helper that builds a node: the recursive functions' frames then hold little
  // more than pointers, which keeps the stack a level of nesting takes small.
  [[gnu::noinline]] Node make(Operation operation, size_t position, std::vector<Argument> operands) {
    Node node = std::make_unique<Expression>();
    Expression& e = *node;
    e.operation = operation;
    e.position = position;
    e.arguments = std::move(operands);
    for (const Argument& a : e.arguments) no_companion(*a.series, a.position);
    // Left-associative chains grow deep without parentheses: their depth counts too.
    set_depth(e);
    const Level level = level_of(operation);
    if (operation == Operation::negate) {
      e.text = "-" + operand_text(*e.arguments[0].series, level_unary);
    } else if (operation == Operation::logical_not) {
      e.text = "not " + operand_text(*e.arguments[0].series, level_not);
    } else {
      // Left-associative: a right operand of the same level keeps its parentheses.
      const Level right = static_cast<Level>(level + 1);
      // A left operand of the same level loses its parentheses: (a - b) - c becomes a - b - c,
      // while a - (b - c) keeps them because level_sum is below `right`.
      e.text = operand_text(*e.arguments[0].series, level) + " " + std::string(symbol(operation)) + " " +
               operand_text(*e.arguments[1].series, right);
    }
    return node;
  }

  static Argument operand(Node e) {
    Argument a;
    // Read before the move, which leaves e null.
    a.position = e->position;
    a.series = std::move(e);
    return a;
  }

  Node formula() { return binary(level_or); }

  // Operators of level `lowest` or tighter, left-associative, by precedence climbing: each level costs
  // no stack frame of its own, so the stack a parenthesis takes stays small.
  Node binary(Level lowest) {
    // In a - b * c + d, the minus asks for a right side of level_product or tighter. That call
    // takes b * c and stops at the plus, which is looser, so this loop makes a - b * c the left
    // side and goes on with + d.
    Node left = prefix();
    bool compared = false;
    for (;;) {
      skip_blanks();
      const size_t position = at_;
      const Binary* b = operator_here();
      // The operator is not consumed here, so the caller's loop finds it again at at_ and can take
      // it.
      if (!b || level_of(b->operation) < lowest) return left;
      const Level level = level_of(b->operation);
      // In a < b < c the right side of the first < is read at level_sum and so stops before the
      // second, which this loop then meets with `compared` set.
      if (level == level_comparison && compared) fail(position, "comparisons do not chain: write a < b and b < c");
      compared = level == level_comparison;
      at_ += b->token.size();
      // A comparison's operands are sums: a < b < c is refused above rather than read as (a < b) < c.
      Node right = binary(level == level_comparison ? level_sum : static_cast<Level>(level + 1));
      left = make(b->operation, position, pair(std::move(left), std::move(right)));
    }
  }

  const Binary* operator_here() const {
    for (const Binary& b : binaries) {
      const bool word = std::isalpha(static_cast<unsigned char>(b.token[0]));
      // A word operator must match the whole word in either case: OR is one, "order" is not. A
      // symbol matches as a prefix, which is why the order of the table matters. Nothing is
      // consumed.
      if (word ? fold_case(word_at(at_)) == b.token : text_.substr(at_, b.token.size()) == b.token) return &b;
    }
    return nullptr;
  }

  // Unary minus and plus, which bind tighter than any operator, and not, whose operand is a comparison.
  Node prefix() {
    skip_blanks();
    const size_t position = at_;
    if (take_word("not")) {
      enter(position);
      // Read from level_comparison up, so not a < b and c means (not a < b) and c.
      Node operand_ = binary(level_comparison);
      --nesting_;
      return unary(Operation::logical_not, position, std::move(operand_));
    }
    const bool minus = take("-");
    if (!minus && !take("+")) return primary();
    enter(position);
    // The operand is a prefix and not a whole product, so -a * b is (-a) * b. Signs may repeat,
    // and each one counts as a level of nesting.
    Node e = prefix();
    --nesting_;
    // A plus leaves no node behind: +a is the node of a itself.
    if (!minus) return e;
    return unary(Operation::negate, position, std::move(e));
  }

  [[gnu::noinline]] Node unary(Operation operation, size_t position, Node e) {
    // A negative number is a number: it may stand where a call takes one, and is the float nearest to
    // what was typed either way, since rounding to nearest is symmetric.
    if (operation == Operation::negate && e->operation == Operation::number) {
      e->number = -e->number;
      e->literal = "-" + e->literal;
      e->text = format_float(e->number);
      // The node now begins at its sign, so a message about the number points there.
      e->position = position;
      return e;
    }
    std::vector<Argument> operands;
    operands.push_back(operand(std::move(e)));
    return make(operation, position, std::move(operands));
  }

  static std::vector<Argument> pair(Node left, Node right) {
    std::vector<Argument> operands;
    // Pushed one by one, because an Argument owns its node and an initializer list would have to
    // copy it.
    operands.push_back(operand(std::move(left)));
    operands.push_back(operand(std::move(right)));
    return operands;
  }

  Node primary() {
    skip_blanks();
    const size_t start = at_;
    if (at_ == text_.size()) fail(at_, "expected a formula, found nothing");
    const char c = text_[at_];
    if (c == '(') {
      ++at_;
      enter(start);
      Node e = formula();
      --nesting_;
      if (!take(")")) fail(at_, at_ < text_.size() ? "expected \")\"" : "missing \")\"");
      // The node's text is left alone, so extra parentheses vanish from it: ((a)) reads a. Where
      // an operator needs them, operand_text puts them back.
      e->position = start;
      return e;
    }
    // Tested before names, because nan and inf are spelled with letters.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || number_word(word_at(at_))) return number();
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') fail(at_, "expected a formula");
    const std::string_view word = word_at(at_);
    at_ += word.size();
    // The number words were taken above and "not" by prefix, so the word refused here is "and" or
    // "or", standing where an operand should.
    if (reserved_word(word)) fail(start, quote(word) + " is a word of the formula language, not a line");
    if (const Function* f = find_function(word)) return call(*f, start);
    if (const ElementwiseFunction* f = find_elementwise(word)) return elementwise_call(*f, start);
    // Whether a line of that name exists is not checked here.
    return name(word, start);
  }

  static const ElementwiseFunction* find_elementwise(std::string_view word) {
    const std::string lowered = fold_case(word);
    for (const ElementwiseFunction& f : elementwise)
      if (f.name == lowered) return &f;
    return nullptr;
  }

  [[gnu::noinline]] Node name(std::string_view word, size_t start) {
    skip_blanks();
    // Known functions were found before this point, so a name with a parenthesis after it, blanks
    // between or not, is a call to nothing known.
    if (at_ < text_.size() && text_[at_] == '(') fail(start, "unknown function " + printable(word) + nearest_function(word));
    Node e = std::make_unique<Expression>();
    e->operation = Operation::name;
    e->literal = word;
    e->text = word;
    e->position = start;
    return e;
  }

  [[gnu::noinline]] Node number() {
    const size_t start = at_;
    // Otherwise the number starts with a digit or a dot, as primary has checked, so looking one
    // character back stays inside it. The sign in 1e-5 belongs to the number, while 1-5 stops at
    // 1.
    if (number_word(word_at(at_))) {
      at_ += word_at(at_).size();
    } else {
      // The number's extent: name characters and dots, with the sign of an exponent.
      while (at_ < text_.size() && (name_char(text_[at_]) || text_[at_] == '.' ||
                                    ((text_[at_] == '+' || text_[at_] == '-') && (text_[at_ - 1] == 'e' || text_[at_ - 1] == 'E'))))
        ++at_;
    }
    Node node = std::make_unique<Expression>();
    Expression& e = *node;
    e.operation = Operation::number;
    e.position = start;
    e.literal = std::string(text_.substr(start, at_ - start));
    const std::string_view digits = e.literal;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), e.number);
    // The whole extent must be used up: 0x10 is refused because from_chars stops at the x. A
    // number out of range, such as 1e99, passes here to get its own message below.
    if (end != digits.data() + digits.size() || (error != std::errc() && error != std::errc::result_out_of_range))
      fail(start, quote(e.literal) + " is not a number");
    if (error == std::errc::result_out_of_range) fail(start, printable(e.literal) + " " + beyond_float_range(digits));
    // Made from the value, so 1.50 and 1.5 have the same text, while the literal keeps what was
    // typed.
    e.text = format_float(e.number);
    return node;
  }

  // Arguments in parentheses, each a formula; none without parentheses.
  std::vector<Argument> arguments() {
    std::vector<Argument> list;
    skip_blanks();
    if (at_ == text_.size() || text_[at_] != '(') return list;
    enter(at_);
    ++at_;
    // An empty pair of parentheses gives the same empty list as none at all.
    if (take(")")) {
      --nesting_;
      return list;
    }
    for (;;) {
      skip_blanks();
      const size_t position = at_;
      // Catches an empty argument, both in (, 1) and after the comma in (1, ).
      if (at_ < text_.size() && (text_[at_] == ',' || text_[at_] == ')')) fail(at_, "expected a formula");
      Argument a = operand(formula());
      // operand took the node's own position, which for a + b is that of the plus. Messages about
      // an argument should point to its start.
      a.position = position;
      list.push_back(std::move(a));
      if (take(",")) continue;
      if (take(")")) break;
      fail(at_, at_ < text_.size() ? "expected \",\" or \")\"" : "missing \")\"");
    }
    --nesting_;
    return list;
  }

  // arguments has returned before finish_call starts, so the larger frame of finish_call is not on
  // the stack while nested arguments are read.
  Node call(const Function& f, size_t start) { return finish_call(f, start, arguments()); }

  [[gnu::noinline]] Node finish_call(const Function& f, size_t start, std::vector<Argument> list) {
    Node node = std::make_unique<Expression>();
    Expression& e = *node;
    e.operation = Operation::call;
    e.function = &f;
    e.position = start;
    e.arguments = std::move(list);
    // Must come before the text is built: it turns the number arguments into plain numbers without
    // a series, which the loop below tells apart.
    check_kinds(e);
    e.text = std::string(f.name);
    if (!e.arguments.empty()) {
      e.text += '(';
      for (size_t k = 0; k < e.arguments.size(); ++k) {
        if (k) e.text += ", ";
        const Argument& a = e.arguments[k];
        e.text += a.series ? a.series->text : format_float(a.number);
      }
      e.text += ')';
    }
    set_depth(e);
    return node;
  }

  // A call's series is a formula that is no number and no companion; its numbers are numbers, kept as
  // numbers (the float nearest to what was typed).
  void check_kinds(Expression& e) const {
    const Function& f = *e.function;
    const std::string takes = std::string(f.name) + " takes " + std::string(describe(f.arguments));
    const int count = argument_count(f.arguments);
    // Checked first, so that the loop below indexes only arguments that exist.
    if (static_cast<int>(e.arguments.size()) != count)
      fail(e.position, takes + ", not " + std::to_string(e.arguments.size()) + " argument" + (e.arguments.size() == 1 ? "" : "s"));
    for (int k = 0; k < count; ++k) {
      Argument& a = e.arguments[k];
      const bool number = a.series->operation == Operation::number;
      if (k == 0 && takes_series(f.arguments)) {
        if (number) fail(a.position, takes + ": argument 1 is a number, not a series");
        const Expression& series = *a.series;
        if (series.operation == Operation::call && series.function->kind == Kind::companion)
          fail(a.position, std::string(series.function->name) +
                               " is a companion: it gives a count, not a line, so it cannot be a series");
        continue;
      }
      // Here 5, -5 and (5) are numbers, since signs and parentheses leave a number node. 2 + 3 is
      // an addition and is refused.
      if (!number) fail(a.position, takes + ": argument " + std::to_string(k + 1) + " is a series, not a number");
      a.number = a.series->number;
      a.literal = a.series->literal;
      // Last, because it destroys the node that the two lines above copy from. A null series marks
      // a number argument from here on.
      a.series.reset();
    }
  }

  Node elementwise_call(const ElementwiseFunction& f, size_t start) { return finish_elementwise(f, start, arguments()); }

  [[gnu::noinline]] Node finish_elementwise(const ElementwiseFunction& f, size_t start, std::vector<Argument> operands) {
    if (static_cast<int>(operands.size()) != f.arguments)
      fail(start, std::string(f.name) + " takes " + std::to_string(f.arguments) + " argument" + (f.arguments == 1 ? "" : "s") +
                      ", not " + std::to_string(operands.size()));
    Node node = std::make_unique<Expression>();
    Expression& e = *node;
    e.operation = f.operation;
    e.position = start;
    e.text = std::string(f.name) + "(";
    for (size_t k = 0; k < operands.size(); ++k) {
      // The series is there even for a number: unlike a call's, these arguments stay nodes, so the
      // 0 in max(x, 0) is one too.
      const Expression& operand_ = *operands[k].series;
      no_companion(operand_, operands[k].position);
      e.text += (k ? ", " : "") + operand_.text;
    }
    e.text += ")";
    e.arguments = std::move(operands);
    set_depth(e);
    return node;
  }

  void set_depth(Expression& e) const {
    // Operands are finished before their parent, so one look at their depths is enough. In a + b +
    // c + d each further operator adds 1 although nesting_ stays 0, which is why this has a limit
    // of its own.
    for (const Argument& a : e.arguments)
      if (a.series) e.depth = std::max(e.depth, 1 + a.series->depth);
    if (e.depth > max_nesting) fail(e.position, "the formula is nested more than " + std::to_string(max_nesting) + " deep");
  }

  void no_companion(const Expression& e, size_t position) const {
    // Checked for operands only. A companion that is the whole formula passes the parser.
    if (e.operation == Operation::call && e.function->kind == Kind::companion)
      fail(position, std::string(e.function->name) + " is a companion: it gives a count, not a line");
  }

  // "nan" and "inf" are numbers, not names.
  static bool number_word(std::string_view word) {
    const std::string lowered = fold_case(word);
    return lowered == "nan" || lowered == "inf" || lowered == "infinity";
  }

  static std::string nearest_function(std::string_view word) {
    std::vector<std::string> names;
    for (const Function& f : functions()) names.emplace_back(f.name);
    for (const ElementwiseFunction& f : elementwise) names.emplace_back(f.name);
    // nearest_name keeps the first of equally near names, so the library's functions, listed
    // first, win a tie.
    const std::string near = nearest_name(word, names);
    return near.empty() ? " (barlines list shows them)" : ": did you mean " + near + "? (barlines list shows them)";
  }

  std::string_view text_;
  // A reference, like the view above: the place and the text must outlive the parser.
  const Place& place_;
  size_t offset_;
  size_t at_ = 0;
  int nesting_ = 0;
};

}  // namespace

std::span<const ElementwiseFunction> elementwise_functions() { return elementwise; }

std::string fold_case(std::string_view name) { return ascii_lower(name); }

bool reserved_word(std::string_view word) {
  // Keep in step with the word operators, prefix and number_word: a line named like one of these
  // could not be read as a name in a formula.
  const std::string lowered = fold_case(word);
  return lowered == "and" || lowered == "or" || lowered == "not" || lowered == "nan" || lowered == "inf" ||
         lowered == "infinity";
}

std::string nearest_name(std::string_view word, const std::vector<std::string>& known) {
  // Edits (a letter added, dropped, changed, or two swapped), case ignored: a name within a third of the
  // word's length (at least one edit), sharing a letter with it, is suggested.
  const std::string typed = fold_case(word);
  // A word of up to 5 letters allows 1 edit, one of 6 allows 2. Starting one above the limit lets
  // the strict comparison below accept the limit itself.
  const size_t allowed = std::max<size_t>(1, typed.size() / 3);
  std::string best;
  size_t best_distance = allowed + 1;
  for (const std::string& name : known) {
    const std::string candidate = fold_case(name);
    const size_t columns = candidate.size() + 1;
    // Cell (i, j) holds the edits between the first i letters typed and the first j of the
    // candidate. The last cell is the answer.
    std::vector<size_t> d((typed.size() + 1) * columns);
    for (size_t i = 0; i <= typed.size(); ++i)
      for (size_t j = 0; j <= candidate.size(); ++j) {
        size_t& here = d[i * columns + j];
        if (i == 0 || j == 0) {
          here = i + j;
          continue;
        }
        here = std::min({d[(i - 1) * columns + j] + 1, d[i * columns + j - 1] + 1,
                         d[(i - 1) * columns + j - 1] + (typed[i - 1] == candidate[j - 1] ? 0 : 1)});
        // Two neighbours swapped cost 1 edit, not 2: for "asb" against "abs" the last cell becomes
        // d(1, 1) + 1 = 1, within the limit for 3 letters.
        if (i > 1 && j > 1 && typed[i - 1] == candidate[j - 2] && typed[i - 2] == candidate[j - 1])
          here = std::min(here, d[(i - 2) * columns + j - 2] + 1);
      }
    const size_t distance = d.back();
    // A distance as large as the longer word means that nothing matched: "q" is 1 edit from "a",
    // and is not worth suggesting.
    if (distance < best_distance && distance < std::max(typed.size(), candidate.size())) {
      best_distance = distance;
      best = name;
    }
  }
  return best;
}

std::string Place::at(size_t column) const {
  // Columns count from 0 inside and from 1 in messages.
  if (file.empty()) return quote(text) + ", column " + std::to_string(column + 1);
  return file + ":" + std::to_string(line) + ":" + std::to_string(column + 1) + ": " + quote(text);
}

// The tree's positions count from the start of `text`, without the offset, which is added in
// messages alone.
Expression parse_expression(std::string_view text, const Place& place, size_t offset) {
  return Parser(text, place, offset).parse();
}

Expression parse_expression(std::string_view text) {
  // With no file set, messages quote the formula and give the column.
  Place place;
  place.text = text;
  return parse_expression(text, place, 0);
}

}  // namespace barlines::cli
