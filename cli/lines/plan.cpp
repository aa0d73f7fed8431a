// Compiling formulas into a plan: names resolved in order, equal computations shared.
#include "lines/plan.h"

#include <bit>
#include <map>

#include "common/error.h"
#include "common/quote.h"

namespace barlines::cli {

namespace {

// Collects name nodes depth first, left to right, repeats included. The pointers lead into the
// expression tree, so they are good only while that tree stays put.
void names_used(const Expression& e, std::vector<const Expression*>& names) {
  if (e.operation == Operation::name) names.push_back(&e);
  for (const Argument& a : e.arguments)
    if (a.series) names_used(*a.series, names);
}

// Every name is registered at construction, then the formulas are compiled one by one in index
// order. Having all the names first lets reference() tell a name whose line comes later from an
// unknown one.
class Compiler {
 public:
  Compiler(const std::vector<Formula>& formulas, std::vector<Step>& steps) : formulas_(formulas), steps_(steps) {
    for (size_t k = 0; k < formulas.size(); ++k) define(k);
  }

  int32_t compile(size_t formula) {
    current_ = formula;
    const int32_t step = compile(formulas_[formula].expression);
    // Recorded only after the expression is compiled, so a line that uses its own name does not
    // find it here and ends in the cycle error.
    if (formulas_[formula].named) defined_[fold_case(formulas_[formula].name)] = step;
    return step;
  }

 private:
  const Formula& current() const { return formulas_[current_]; }
  std::string at(const Expression& e) const { return current().place.at(offset(e)); }
  // A node's column is counted from the formula's text, which begins after NAME= in place.text.
  size_t offset(const Expression& e) const { return e.position + begin_of(current()); }
  static size_t begin_of(const Formula& f) {
    // With place.text "UP=A+B" and name_column 0, '=' is at 2 and the formula begins at 3, so B,
    // at position 2 in the formula, has offset 5.
    return f.named ? f.place.text.find('=', f.name_column) + 1 : 0;
  }
  std::string place_of(const Formula& f) const { return f.place.at(f.name_column); }

  void define(size_t k) {
    const Formula& f = formulas_[k];
    if (!f.named) return;
    const std::string name = fold_case(f.name);
    const auto taken = [&](const std::string& what) { throw Error(place_of(f) + ": " + f.name + " " + what + ": give the line another name"); };
    if (find_function(name)) taken("is the name of the function " + std::string(find_function(name)->name) + " (barlines list)");
    for (const ElementwiseFunction& e : elementwise_functions())
      if (e.name == name) taken("is the name of the function " + std::string(e.name) + " (barlines list)");
    if (reserved_word(name)) taken("is a word of the formula language");
    // try_emplace leaves an existing entry alone, so on a duplicate the slot still holds the first
    // formula, which the message cites.
    const auto [slot, fresh] = lines_.try_emplace(name, k);
    if (!fresh)
      throw Error(place_of(f) + ": a second line named " + f.name + ", the first at " + place_of(formulas_[slot->second]));
  }

  // Whether formula k, through the names it uses, reaches `target`'s name.
  bool reaches(size_t k, const std::string& target, std::vector<bool>& seen) const {
    // Marking a formula before following its names ends the search when later lines form a loop
    // that misses the target. With x=y, y=z, z=y, the search from y for x meets y again and gives
    // false, so x gets the "used before its line" error.
    if (seen[k]) return false;
    seen[k] = true;
    std::vector<const Expression*> names;
    names_used(formulas_[k].expression, names);
    for (const Expression* n : names) {
      const std::string name = fold_case(n->literal);
      if (name == target) return true;
      const auto line = lines_.find(name);
      if (line != lines_.end() && reaches(line->second, target, seen)) return true;
    }
    return false;
  }

  // Gives the step of a line already compiled, adding none; any other outcome is an error.
  int32_t reference(const Expression& e) {
    const std::string name = fold_case(e.literal);
    if (const auto found = defined_.find(name); found != defined_.end()) return found->second;
    const auto later = lines_.find(name);
    if (later == lines_.end()) {
      std::vector<std::string> known;
      for (const auto& [lowered, k] : lines_) known.push_back(formulas_[k].name);
      for (const Function& f : functions()) known.emplace_back(f.name);
      for (const ElementwiseFunction& f : elementwise_functions()) known.emplace_back(f.name);
      const std::string near = nearest_name(e.literal, known);
      throw Error(at(e) + ": unknown name " + printable(e.literal) + (near.empty() ? "" : ": did you mean " + near + "?"));
    }
    const Formula& other = formulas_[later->second];
    if (later->second == current_) throw Error(at(e) + ": " + other.name + " uses itself: a cycle");
    std::vector<bool> seen(formulas_.size());
    // Only a named formula can close a cycle, since no line can refer to an unnamed one.
    if (current().named && reaches(later->second, fold_case(current().name), seen))
      throw Error(at(e) + ": " + other.name + " is defined later, at " + place_of(other) + ", and uses " + current().name +
                  ": a cycle");
    throw Error(at(e) + ": " + other.name + " is used before its line, at " + place_of(other) + ": put that line first");
  }

  // Operands are compiled before their parent is pushed, which keeps every operand's index below
  // that of the step reading it.
  int32_t compile(const Expression& e) {
    if (e.operation == Operation::name) return reference(e);
    Step step;
    step.operation = e.operation;
    step.expression = &e;
    // Equal computations are one step: the key is the operation with its operands' steps and numbers.
    std::string key = std::to_string(static_cast<int>(e.operation));
    if (e.function) key += std::string(e.function->name);
    // The bits, not the value, go into the key: +0 and -0 stay separate steps, and a NaN matches
    // one of the same bits.
    if (e.operation == Operation::number) key.append(1, ':').append(std::to_string(std::bit_cast<uint32_t>(e.number)));
    // `operand` advances only on a series, so series are packed from slot 0 whatever their
    // argument position. The '#' keeps step 3 (",#3") apart from a number whose bits are 3 (",3").
    for (size_t k = 0, operand = 0; k < e.arguments.size(); ++k) {
      const Argument& a = e.arguments[k];
      if (a.series) {
        step.operands[operand] = compile(*a.series);
        key.append(",#").append(std::to_string(step.operands[operand++]));
      } else {
        key.append(1, ',').append(std::to_string(std::bit_cast<uint32_t>(a.number)));
      }
    }
    // The size is read after the operands were added, so it is the index push_back gives this
    // step. A repeated computation drops the new Step, and the first one's place stays.
    const auto [slot, fresh] = shared_.try_emplace(key, static_cast<int32_t>(steps_.size()));
    if (!fresh) return slot->second;
    step.place = at(e) + ": ";
    step.whole = &e == &current().expression;
    steps_.push_back(std::move(step));
    return slot->second;
  }

  const std::vector<Formula>& formulas_;
  std::vector<Step>& steps_;
  std::map<std::string, size_t> lines_;     // every named line, lower case -> its formula
  std::map<std::string, int32_t> defined_;  // the named lines compiled so far -> their steps
  std::map<std::string, int32_t> shared_;
  size_t current_ = 0;
};

}  // namespace

bool companion(const Step& step) {
  // The operation is tested first because function is meant for calls and may be null on other
  // nodes.
  return step.operation == Operation::call && step.expression->function->kind == Kind::companion;
}

// The compiler works on the member, not the parameter, because steps keep pointers into these
// expressions. Moving a Plan hands over the vector's buffer, so they stay good.
Plan::Plan(std::vector<Formula> formulas) : formulas_(std::move(formulas)) {
  Compiler compiler(formulas_, steps_);
  // The columns written so far by name: the first of each, and the first given that name.
  std::map<std::string, std::pair<const Formula*, const Formula*>> written;
  for (size_t k = 0; k < formulas_.size(); ++k) {
    // Intermediates are compiled too, before being skipped as outputs, so that later lines can use
    // them.
    const int32_t step = compiler.compile(k);
    const Formula& f = formulas_[k];
    if (intermediate(f)) continue;
    // The same bare formula twice gives two equal columns, as it always has; a given name is unique.
    auto& [first, first_named] = written[f.name];
    // A named line clashes with any earlier column of its name, a bare one only with an earlier
    // named one.
    if (const Formula* other = f.named ? first : first_named)
      throw Error(f.place.at(f.name_column) + ": a second line named " + f.name + ", the first at " +
                  other->place.at(other->name_column) + ": name one of them, as NAME=" + f.expression.text);
    if (!first) first = &f;
    if (f.named && !first_named) first_named = &f;
    outputs_.push_back({f.name, step});
  }
  if (outputs_.empty() && !formulas_.empty())
    throw Error("every line is an intermediate (its name begins with _): there is nothing to write");
  // Steps are visited in ascending order, so the last write wins: a step read by steps 1 and 4
  // ends with 4. Being an output does not count as a read, so an output's step can hold -1.
  last_reader_.assign(steps_.size(), -1);
  for (size_t k = 0; k < steps_.size(); ++k)
    for (const int32_t operand : steps_[k].operands)
      if (operand >= 0) last_reader_[operand] = static_cast<int32_t>(k);
}

}  // namespace barlines::cli
