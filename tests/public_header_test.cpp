// The installed header declares every export as the library defines it: included beside the library's
// own declarations, a function whose linkage differed would not compile, and one missing would leave
// its name undeclared here. (The C declarations are built by the installed package's test.)
#include <barlines/barlines.h>
#include <gtest/gtest.h>

#include "exports.h"

TEST(PublicHeader, DeclaresEveryExportAsTheLibraryDefinesIt) {
#define BARLINES_ADDRESS(ordinal, name, ...) &::name,
  int (*const functions[])(tagCALCINFO*) = {BARLINES_EXPORT_TABLE(BARLINES_ADDRESS)};
#undef BARLINES_ADDRESS
  for (const auto function : functions) EXPECT_NE(function, nullptr);
}
