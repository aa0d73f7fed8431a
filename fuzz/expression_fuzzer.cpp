// Fuzzes the host's parser of line expressions: any text gives a checked expression or one Error that
// quotes the text, never a crash, a hang or another exception. An expression's canonical text reads
// back as itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "error.h"
#include "expression.h"

using namespace barlines::cli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Expressions come from the command line, where a NUL ends the argument.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view text = input.substr(0, input.find('\0'));
  std::string canonical;
  try {
    canonical = parse_expression(text).text;
  } catch (const Error& e) {
    if (!std::string_view(e.what()).starts_with("\"" + std::string(text) + "\"")) std::abort();
    return 0;
  }
  if (parse_expression(canonical).text != canonical) std::abort();
  return 0;
}
