// Records and cells of CSV text, well formed and not.
#include "platform/csv/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace csv {
namespace {

TEST(CsvReaderTest, SplitsRecordsAndCells) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Record> want;
  } cases[] = {
      {"empty text", "", {}},
      {"one cell", "a", {{"a"}}},
      {"final line feed starts no record", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"empty line is one empty cell", "a\n\nb", {{"a"}, {""}, {"b"}}},
      {"empty cells", ",,", {{"", "", ""}}},
      {"quoted separator and line feed", "\"a,b\",\"c\nd\"", {{"a,b", "c\nd"}}},
      {"doubled quote", "\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}},
      {"carriage return stays in the last cell", "a,b\r\n1,2\r\n", {{"a", "b\r"}, {"1", "2\r"}}},
      {"carriage return after a closing quote", "\"a\"\r\n", {{"a\r"}}},
      {"unclosed quote runs to the end", "a,\"b,c\nd", {{"a", "b,c\nd"}}},
      {"unclosed quote ending in a line feed", "\"b\n", {{"b\n"}}},
      {"text after a closing quote joins the cell", "\"a\"b,c", {{"ab", "c"}}},
      {"a quote inside an unquoted cell is text", "6\" pipe,2\n", {{"6\" pipe", "2"}}},
      {"spaces are kept", " a , b ", {{" a ", " b "}}},
  };
  for (const auto& c : cases) EXPECT_EQ(readRecords(c.text), c.want) << c.name;
}

TEST(CsvReaderTest, OtherSeparatorAndQuote) {
  EXPECT_EQ(readRecords("a;'b;c'\n", {.separator = ';', .quote = '\''}),
            (std::vector<Record>{{"a", "b;c"}}));
}

TEST(CsvReaderTest, ReadsALargeTextInOnePass) {
  std::string text = "part_number,qty\n";
  for (int i = 0; i < 10000; ++i)
    text += "P-" + std::to_string(i) + ",\"" + std::to_string(i) + "\"\n";
  const auto records = readRecords(text);
  ASSERT_EQ(records.size(), 10001u);
  EXPECT_EQ(records.back(), (Record{"P-9999", "9999"}));
}

}  // namespace
}  // namespace csv
