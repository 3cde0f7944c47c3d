// Records and cells of CSV text, well formed and not.
#include "platform/csv/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace csv {
namespace {

// The table runs with the default options: comma, double quote and records ending at a line feed
// only. Each want lists records, then cells, so {} is no record at all while {{""}} would be one
// record with one empty cell. For "a\n\nb" the first line feed ends {"a"}, the second ends a
// record with nothing in it, and b runs to the end of the text.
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
      {"carriage return before the line feed dropped", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"carriage return after a closing quote", "\"a\"\r\n", {{"a"}}},
      {"carriage return inside a cell kept", "a\rb\n", {{"a\rb"}}},
      {"blank line with CRLF", "a\r\n\r\nb", {{"a"}, {""}, {"b"}}},
      {"unclosed quote runs to the end", "a,\"b,c\nd", {{"a", "b,c\nd"}}},
      {"unclosed quote ending in a line feed", "\"b\n", {{"b\n"}}},
      {"text after a closing quote joins the cell", "\"a\"b,c\nd", {{"ab", "c"}, {"d"}}},
      {"a quoted inch mark then words", "\"1/2\" drywall,12\nTape,3\n",
       {{"1/2 drywall", "12"}, {"Tape", "3"}}},
      {"a quote after the closing quote is text", "\"1/2\" 5\" bolt,2", {{"1/2 5\" bolt", "2"}}},
      {"an inch mark inside a cell that closes later on the line",
       "\"Screw 1/2\" grade 5\",x\n\"a 1/2\" b 3/4\" c\"\r\n",
       {{"Screw 1/2\" grade 5", "x"}, {"a 1/2\" b 3/4\" c"}}},
      {"a later closing quote past a separator does not count", "\"1/2\" drywall,\"x\"\n",
       {{"1/2 drywall", "x"}}},
      {"doubled quote then text", "\"x\"\"y\"z\n", {{"x\"yz"}}},
      {"carriage return after text after a closing quote", "\"a\"b\r\nc", {{"ab"}, {"c"}}},
      {"separator at the very end", "a,", {{"a", ""}}},
      {"a quote inside an unquoted cell is text", "6\" pipe,2\n", {{"6\" pipe", "2"}}},
      {"spaces are kept", " a , b ", {{" a ", " b "}}},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
  // which one failed.
  for (const auto& c : cases) EXPECT_EQ(readRecords(c.text), c.want) << c.name;
}

// With kAny a carriage return takes a following line feed with it, so the pair ends one record and
// not two. In "a\r\n\nb\r\rc" the pair ends a, the lone line feed ends an empty record, the next
// carriage return ends b and the one after it another empty record, which leaves c: five records.
TEST(CsvReaderTest, AnyLineEnd) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Record> want;
  } cases[] = {
      {"line feed", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"carriage return and line feed", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"carriage return", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},
      {"mixed, blank lines kept", "a\r\n\nb\r\rc", {{"a"}, {""}, {"b"}, {""}, {"c"}}},
      {"line ends inside quotes stay", "\"x\r\ny\",2\r\n", {{"x\r\ny", "2"}}},
      {"leading zeros stay text", "00123,2.50\r\n", {{"00123", "2.50"}}},
      {"text after a closing quote ends at a carriage return", "\"a\"b\rc", {{"ab"}, {"c"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readRecords(c.text, {.lineEnds = LineEnds::kAny}), c.want) << c.name;
}

// The semicolon inside the single quotes stays text, which shows that both options reach the
// reader together.
TEST(CsvReaderTest, OtherSeparatorAndQuote) {
  EXPECT_EQ(readRecords("a;'b;c'\n", {.separator = ';', .quote = '\''}),
            (std::vector<Record>{{"a", "b;c"}}));
}

// The text is one header line and 10000 rows whose second cell is quoted. The line feed after the
// last row adds no record, hence 10001.
TEST(CsvReaderTest, ReadsALargeTextInOnePass) {
  std::string text = "part_number,qty\n";
  for (int i = 0; i < 10000; ++i)
    text += "P-" + std::to_string(i) + ",\"" + std::to_string(i) + "\"\n";
  const auto records = readRecords(text);
  // ASSERT stops the test here on a wrong count, because back() on an empty vector is undefined.
  ASSERT_EQ(records.size(), 10001u);
  EXPECT_EQ(records.back(), (Record{"P-9999", "9999"}));
}

}  // namespace
}  // namespace csv
