// Fuzzes the command's parser of line expressions: any text gives a checked expression or one Error that
// quotes the text (printably, cut to a bounded length) and is one printable line, never a crash, a hang
// or another exception. An expression's canonical text reads back as itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "lines/expression.h"
#include "message_checks.h"

using namespace barlines::cli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Expressions come from the command line, where a NUL ends the argument.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view text = input.substr(0, input.find('\0'));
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
