// A bar file's bytes told apart: text, or the kind of binary it is.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reading/bar_text.h"

using namespace barlines::cli;

TEST(BarText, BinaryIsToldFromText) {
  for (const auto& [bytes, kind] : std::vector<std::pair<std::string, std::string>>{
           {"date,open\n2024-01-02,1\n", ""},
           {"\xEF\xBB\xBF" "Datum;Eröffnung\n", ""},
           {std::string("\x7f" "ELF\x02\x01\x01\0\0", 9), "binary"},
           {"PK\x03\x04\x14\0", "a zip archive"},
           {"BZh91AY&SY", "a bzip2 archive"},
           {std::string("\xfd" "7zXZ\0\0", 7), "an xz archive"},
           {std::string("\xff\xfe" "d\0a\0", 6), ""},  // UTF-16, read as such
           {std::string(100, '\x01'), "binary"},
       }) {
    EXPECT_EQ(binary_kind(bytes), kind);
  }
}
