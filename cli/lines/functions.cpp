// The list of functions, made from the export table.
#include "lines/functions.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "export_table.h"
#include "lines/expression.h"

namespace barlines::cli {

namespace {

// Turns one row of the export table into a Function initializer. The name and family become
// strings, while linkage, kind and arguments become enumerators of their types. `bars` and any
// columns after `windows64_name` are accepted but dropped, so a row may carry more than is used
// here.
#define BARLINES_FUNCTION_ROW(ordinal, name, linkage, windows_name, kind, arguments, family, description, \
                              first_valid, bars, windows64_name, ...)                                   \
  Function{ordinal,          #name,       Linkage::linkage, windows_name, Kind::kind, Arguments::arguments, \
           #family,          description, first_valid,      windows64_name},
// The array's size is deduced from the rows, so a new row in the export table needs no count
// changed here.
constexpr std::array table{BARLINES_EXPORT_TABLE(BARLINES_FUNCTION_ROW)};
#undef BARLINES_FUNCTION_ROW

// The sizes are compared first because std::equal is given no end for `b` and would otherwise read
// past a shorter one.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// How a call is written, for the list: "A9(series, N)".
std::string_view signature(Arguments arguments) {
  switch (arguments) {
    case Arguments::none: return "";
    case Arguments::number: return "(N)";
    case Arguments::series_number: return "(series, N)";
    case Arguments::series_number_number: return "(series, N, M)";
  }
  return "";
}

}  // namespace

// The span refers to the static table, so it stays valid for the whole run and callers own
// nothing.
std::span<const Function> functions() { return table; }

// A linear search that ignores case and returns the first match, or null when no name matches. The
// pointer is into the static table, so it can be kept, and must not be freed.
const Function* find_function(std::string_view name) {
  for (const Function& f : table)
    if (same_name(f.name, name)) return &f;
  return nullptr;
}

std::string_view describe(Arguments arguments) {
  switch (arguments) {
    case Arguments::none: return "no arguments";
    case Arguments::number: return "a number";
    case Arguments::series_number: return "a series and a number";
    case Arguments::series_number_number: return "a series and two numbers";
  }
  return "";
}

std::string function_list() {
  size_t width = 0;
  // The widest call sets the column for the descriptions. `A9(series, N)` counts 13: two for the
  // name and 11 for the signature.
  for (const Function& f : table) width = std::max(width, f.name.size() + signature(f.arguments).size());
  std::string text;
  for (const Function& f : table) {
    std::string call = std::string(f.name) + std::string(signature(f.arguments));
    // `width` is the maximum over this same table, so the subtraction cannot wrap below zero, and
    // the longest call still gets two spaces. With a width of 20, a call of 13 characters is
    // followed by 9.
    text += call + std::string(width + 2 - call.size(), ' ');
    text += f.description;
    // A companion gives a count, so it has no first valid index to print.
    if (f.kind == Kind::companion)
      text += " (a companion: a count, not a line)";
    else
      text += "; first valid index " + std::string(f.first_valid);
    text += '\n';
  }
  text += "series: a line, any formula (A1, MYMACLOSE(5), A9(A1 - A4, 12), dif, ...); N, M: numbers;\n"
          "a = the first valid index of the series.\n\nElement-wise, on lines and numbers, each element rounded "
          "once to float:\n";
  for (const ElementwiseFunction& f : elementwise_functions()) {
    // Indexed by the number of arguments, so the entries must stay in order from 0 to 3: abs takes
    // one and prints as `abs(x)`, max takes two and prints as `max(x, y)`. A function with four
    // arguments would need a fifth entry.
    static constexpr std::string_view parameters[] = {"", "(x)", "(x, y)", "(c, y, z)"};
    const std::string call = std::string(f.name) + std::string(parameters[f.arguments]);
    text += call + std::string(width + 2 - call.size(), ' ') + std::string(f.description) + '\n';
  }
  text += "x + y, x - y, x * y, x / y, -x   arithmetic, * and / before + and -; -x flips the sign bit\n"
          "x < y, <=, >, >=, ==, !=         1 or 0, and 0 whenever x or y is NaN\n"
          "x and y, x or y, not x           1 or 0; true is nonzero and not NaN, so not NaN is 1\n"
          "A line's first valid index is the largest of its operands' (a number's is 0). NAME = FORMULA names a\n"
          "line for later lines; a name beginning with _ is kept out of the output.\n";
  return text;
}

}  // namespace barlines::cli
