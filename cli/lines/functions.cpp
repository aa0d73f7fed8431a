// The list of functions, made from the export table.
#include "lines/functions.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "export_table.h"

namespace barlines::cli {

namespace {

#define BARLINES_FUNCTION_ROW(ordinal, name, linkage, windows_name, kind, arguments, family, description, \
                              first_valid, bars, windows64_name, ...)                                   \
  Function{ordinal,          #name,       Linkage::linkage, windows_name, Kind::kind, Arguments::arguments, \
           #family,          description, first_valid,      windows64_name},
constexpr std::array table{BARLINES_EXPORT_TABLE(BARLINES_FUNCTION_ROW)};
#undef BARLINES_FUNCTION_ROW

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

std::span<const Function> functions() { return table; }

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
  for (const Function& f : table) width = std::max(width, f.name.size() + signature(f.arguments).size());
  std::string text;
  for (const Function& f : table) {
    std::string call = std::string(f.name) + std::string(signature(f.arguments));
    text += call + std::string(width + 2 - call.size(), ' ');
    text += f.description;
    if (f.kind == Kind::companion)
      text += " (a companion: a count, not a line)";
    else
      text += "; first valid index " + std::string(f.first_valid);
    text += '\n';
  }
  text += "series: a line, written as a call (A1, MYMACLOSE(5), A9(A1, 12), ...); N, M: numbers;\n"
          "a = the first valid index of the series.\n";
  return text;
}

}  // namespace barlines::cli
