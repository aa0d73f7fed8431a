// Input made safe to print in messages, and valid UTF-8 for JSON and SVG.
#include <gtest/gtest.h>

#include <string>

#include "common/quote.h"

using namespace barlines::cli;

namespace {

// Checks a table of inputs against printable, valid_utf8 and quote, then the length limit of
// printable and the escapes of json_string. The two cleaned forms differ on control characters:
// printable spells them out, while valid_utf8 lets them through and replaces only malformed bytes.
struct Case {
  std::string input, printable, valid;
};

// The UTF-8 bytes of U+FFFD. It must stay above the table, whose entries are built from it in
// order of definition.
const std::string fffd = "\xEF\xBF\xBD";

// Each malformed byte gets its own replacement, so a character cut after two bytes gives two.
// Literals are split after some hex escapes because a following hex digit, as in "es", would join
// the escape.
const Case cases[] = {
    {"close", "close", "close"},
    {"donn\xC3\xA9" "es \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x88", "donn\xC3\xA9" "es \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x88",
     "donn\xC3\xA9" "es \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x88"},
    {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m", "\x1b[31mred\x1b[0m"},
    {std::string("a\0b", 3), "a\\x00b", std::string("a\0b", 3)},
    {"line\nbreak\r\ttab\x7f", "line\\nbreak\\r\\ttab\\x7f", "line\nbreak\r\ttab\x7f"},
    {"\xC2\x9B" "2J", "\\u009b2J", "\xC2\x9B" "2J"},  // the one-byte CSI of C1
    {"\xFF", fffd, fffd},
    {"\xC0\xAF", fffd + fffd, fffd + fffd},                 // an overlong '/'
    {"\xED\xA0\x80", fffd + fffd + fffd, fffd + fffd + fffd},  // a surrogate
    {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, fffd + fffd + fffd + fffd},  // beyond U+10FFFF
    {"cut \xE2\x82", "cut " + fffd + fffd, "cut " + fffd + fffd},
};

TEST(Quote, ControlsEscapedAndBadBytesReplaced) {
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.input));
    EXPECT_EQ(printable(c.input), c.printable);
    EXPECT_EQ(valid_utf8(c.input), c.valid);
    EXPECT_EQ(quote(c.input), '"' + c.printable + '"');
  }
}

TEST(Quote, CutWithAnEllipsisNeverInsideACharacter) {
  const std::string ellipsis = "\xE2\x80\xA6";
  EXPECT_EQ(printable(std::string(1000, 'x'), 256), std::string(256, 'x') + ellipsis);
  EXPECT_EQ(printable(std::string(256, 'x'), 256), std::string(256, 'x'));
  std::string accents, half;
  for (int k = 0; k < 200; ++k) accents += "\xC3\xA9";
  for (int k = 0; k < 128; ++k) half += "\xC3\xA9";
  // The character that crosses the limit is kept whole: at 255, 127 accents fill 254 bytes and the
  // 128th ends at 256, the same text as for 256. The ellipsis comes on top.
  for (size_t limit : {255, 256}) EXPECT_EQ(printable(accents, limit), half + ellipsis) << limit;
  // What is already printable stays as it is: a message may pass through twice.
  const std::string once = printable("\x1b\xFF" + std::string(300, 'y'), 100);
  EXPECT_EQ(printable(once, 1000), once);
}

TEST(Quote, JsonStringsAreValidWhateverTheyCarry) {
  // The explicit length of 7 keeps the zero byte and the z after it.
  EXPECT_EQ(json_string(std::string("a\"\\\x01\x1f\0z", 7)), "\"a\\\"\\\\\\u0001\\u001f\\u0000z\"");
  EXPECT_EQ(json_string("bad\xFF\xC3.csv"), "\"bad" + fffd + fffd + ".csv\"");
  // JSON requires escapes only below U+0020, so 0x7f stays raw here though printable escapes it.
  EXPECT_EQ(json_string("\xE6\x97\xA5\x7f"), "\"\xE6\x97\xA5\x7f\"");
}

}  // namespace
