// Fields and rows written for spreadsheets, and file bytes read back as text.
#include "platform/csv/csv_writer.h"

#include <gtest/gtest.h>

#include "platform/csv/text_decoding.h"

namespace csv {
namespace {

// The guard looks at the first character only, so "a=b" passes unchanged. "-x,y" needs both
// treatments, and its apostrophe must end up inside the quotes.
TEST(CsvWriterTest, QuotesOnlyWhenNeededAndGuardsFormulas) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"6\" pipe", "\"6\"\" pipe\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\ronly", "\"cr\ronly\""},
      {"=SUM(A1)", "'=SUM(A1)"},
      {"+1", "'+1"},
      {"-x,y", "\"'-x,y\""},
      {"@cmd", "'@cmd"},
      {"a=b", "a=b"},
  };
  for (const auto& c : cases) EXPECT_EQ(field(c.in), c.want) << c.in;
  // The empty last field still gets its comma, so the column count survives.
  EXPECT_EQ(row({"a", "b,c", ""}), "a,\"b,c\",");
}

// Only a minus, digits and an optional decimal part escape the guard. "-3+HYPERLINK" begins like a
// number but has text after the digits, and "-.5" has no digit before the point, so both get the
// apostrophe.
TEST(CsvWriterTest, ReportCellsKeepNegativeNumbersAndGuardEveryOtherFormula) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"-3.00", "-3.00"},
      {"-12", "-12"},
      {"5.0", "5.0"},
      {"-", "'-"},
      {"-.5", "'-.5"},
      {"-3+HYPERLINK(\"x\")", "\"'-3+HYPERLINK(\"\"x\"\")\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"=SUM(A1)", "'=SUM(A1)"},
      {"+1", "'+1"},
      {"@cmd", "'@cmd"},
      {"-x,y", "\"'-x,y\""},
      {" =x", " =x"},
  };
  for (const auto& c : cases) EXPECT_EQ(cell(c.in), c.want) << c.in;
  EXPECT_EQ(cellRow({"-1", "-a", ""}), "-1,'-a,");
}

// Bytes that fail as UTF-8 are converted one at a time. In the cut sequence E2 announces three
// bytes but two are there, so E2 becomes C3 A2 and 82 becomes C2 82.
TEST(TextDecodingTest, Utf8KeptMarkDroppedOtherBytesLatin1) {
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"ascii", "Part,Qty", "Part,Qty"},
      {"byte-order mark dropped", "\xEF\xBB\xBFPart", "Part"},
      {"a mark later is kept", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"utf-8 kept", "T\xC3\xA9l\xC3\xA9phone \xE2\x82\xAC \xF0\x9F\x94\xA7",
       "T\xC3\xA9l\xC3\xA9phone \xE2\x82\xAC \xF0\x9F\x94\xA7"},
      {"latin-1 bytes", "T\xE9l\xE9phone 6\xB0", "T\xC3\xA9l\xC3\xA9phone 6\xC2\xB0"},
      {"mixed in one text", "\xC3\xA9 \xE9", "\xC3\xA9 \xC3\xA9"},
      {"cut sequence at the end", "ab\xE2\x82", "ab\xC3\xA2\xC2\x82"},
      {"overlong form is not utf-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate is not utf-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeText(c.in), c.want) << c.name;
}

}  // namespace
}  // namespace csv
