// Fuzzes the command's parser of formulas: any text of one line gives a checked formula or one Error that
// quotes the text (printably, cut to a bounded length) and is one printable line, never a crash, a hang
// or another exception; a formula's canonical text reads back as itself. A text of several lines is
// read as formulas one a line and compiled into a plan (names, cycles, intermediates): a plan whose
// steps come after their operands, or one such Error that names a place.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "lines/expression.h"
#include "lines/formulas.h"
#include "lines/plan.h"
#include "message_checks.h"

using namespace barlines::cli;

namespace {

void compile(std::string_view text) {
  try {
    const Plan plan(parse_formula_text(text));
    for (size_t k = 0; k < plan.steps().size(); ++k)
      for (const int32_t operand : plan.steps()[k].operands) fuzz::require(operand < static_cast<int32_t>(k));
    for (const Output& output : plan.outputs()) fuzz::require(output.step >= 0 && output.step < static_cast<int32_t>(plan.steps().size()));
  } catch (const Error& e) {
    fuzz::require_printable_message(e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Formulas come from the command line, where a NUL ends the argument.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view text = input.substr(0, input.find('\0'));
  if (text.find('\n') != text.npos) {
    compile(text);
    return 0;
  }
  std::string canonical;
  try {
    canonical = parse_expression(text).text;
  } catch (const Error& e) {
    fuzz::require_printable_message(e.what());
    fuzz::require(std::string_view(e.what()).starts_with(quote(text)));
    return 0;
  }
  fuzz::require(parse_expression(canonical).text == canonical);
  return 0;
}
