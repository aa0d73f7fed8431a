// The reader of delimited text: separators, quotes and line ends as files have them, and one clear error
// for each malformed quote.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "reading/csv.h"

using namespace barlines::cli;

// Walks CsvReader through texts held in memory, one next call per record, until it returns false
// or throws an Error for a malformed quote. The same CsvRecord is passed to each call of a loop.
// Lines and columns count from 1 in the text as written, so a blank line gives no record but still
// moves the next one down.
TEST(CsvReader, QuotesSeparatorsAndLineEnds) {
  // The literal is split after \xBF because the a would otherwise join the hex escape.
  CsvReader reader("\xEF\xBB\xBF" "a;\"b;c\";\"say \"\"hi\"\"\"\r\n\r\n  x ; \"two\nlines\" ;3\n", "t.csv");
  EXPECT_EQ(reader.separator(), ';');
  CsvRecord r;
  ASSERT_TRUE(reader.next(r));
  EXPECT_EQ(r.line, 1);
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(r.fields[1].text, "b;c");
  EXPECT_EQ(r.fields[2].text, "say \"hi\"");
  ASSERT_TRUE(reader.next(r));
  EXPECT_EQ(r.line, 3);
  EXPECT_EQ(r.fields[0].text, "x");
  EXPECT_EQ(r.fields[0].column, 3);
  EXPECT_EQ(r.fields[1].text, "two\nlines");
  EXPECT_EQ(r.fields[2].text, "3");
  EXPECT_FALSE(reader.next(r));
}

TEST(CsvReader, MalformedQuotes) {
  // An unclosed quote is reported where it opens, at column 3, not where the text ends.
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"a,b\n1,\"2\n3,4\n", "t.csv:2:3: a quoted field is never closed"},
           {"a,b\n1,\"2\"x\n", "t.csv:2:6: text after the closing quote of a field"},
       }) {
    CsvReader reader(text, "t.csv");
    CsvRecord r;
    try {
      while (reader.next(r)) {
      }
      ADD_FAILURE() << "no error for " << text;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}
