// The exports as the tests see them, generated from the export table.
#include "export_list.h"

#include <stdexcept>
#include <string>

#include "exports.h"

namespace support {

// Expands the export table once into an array that pairs each library function with the reference
// function of the same name, and answers lookups and yes-or-no questions about the entries.
std::span<const Export> exports() {
#define SUPPORT_EXPORT(ordinal, name, linkage, windows_name, kind, arguments, family, description, first_valid, \
                       bars, ...)                                                                          \
  {ordinal, #name, &::name, &reference::name, Kind::kind, Arguments::arguments, #family, Bars::bars},
  // Static storage keeps the returned span valid, and with it the references that export_named
  // hands out, until the program ends.
  static const Export table[] = {BARLINES_EXPORT_TABLE(SUPPORT_EXPORT)};
#undef SUPPORT_EXPORT
  return table;
}

void PrintTo(const Export& e, std::ostream* os) { *os << e.name; }

const Export& export_named(std::string_view name) {
  for (const Export& e : exports())
    if (e.name == name) return e;
  throw std::invalid_argument("no export named " + std::string(name));
}

bool copies_bits(const Export& e) { return barlines::copies_bits(e.family); }

bool needs_positive_period(const Export& e) {
  return e.kind == Kind::line && e.arguments != Arguments::none && e.name != "A12" && e.name != "A13";
}

}  // namespace support
