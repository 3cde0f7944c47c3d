// Rows by column name: the header rule, cells kept as written, blank and short lines, repeated
// headers in both forms, the alias lookup and input that is not well-formed CSV.
#include "app/services/import/csv_parse_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace app {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Flattens the rows into pairs in key order, so a comparison checks the order of the columns as
// well as their values. A row without keys stays in the list as an empty entry.
std::vector<Entries> entriesOf(const std::vector<CsvRow>& rows) {
  std::vector<Entries> out;
  for (const auto& row : rows) out.push_back(row.entries());
  return out;
}

// The accented letters are two bytes each yet give one underscore apiece, since a run is replaced
// as a whole. The byte order mark and the no-break space must not survive in a name either, or the
// first column of many exported files would not be found.
TEST(CsvParseUtilsTest, HeaderRule) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Company Name  ", "company_name"},
      {"E-mail Address", "e_mail_address"},
      {"Qty.", "qty"},
      {"Part #", "part"},
      {"Mfg Part #", "mfg_part"},
      {"ZIP/Postal code", "zip_postal_code"},
      {"T\xC3\xA9l\xC3\xA9phone", "t_l_phone"},
      {"__first__name__", "first_name"},
      {"#%!", ""},
      {"\xEF\xBB\xBFName", "name"},
      {"\tFIRST\xC2\xA0NAME ", "first_name"},
  };
  for (const auto& [header, name] : cases)
    EXPECT_EQ(CsvParseUtils::_normalizeHeader(header), name) << header;
}

// Each case lists all the rows expected, so a line wrongly kept or dropped fails it just as a
// wrong cell does.
TEST(CsvParseUtilsTest, ParseKeepsLinesAndCellsAsWritten) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Entries> rows;
  };
  // In the repeated-name cases first_name is fed by columns 0 and 2. The line "Ann,555,Anne" gives
  // "Anne" in first place; "Ann,555" ends before column 2, so the value is empty and not "Ann". In
  // the all-blank header case "a,b" has text and becomes a row without keys, while "," has none
  // and becomes no row.
  const std::vector<Case> cases = {
      {"empty text", "", {}},
      {"header only", "Name,Phone\n", {}},
      {"a blank line is no row",
       "Name,Phone\n\n  , \nAcme,555\n",
       {{{"name", "Acme"}, {"phone", "555"}}}},
      {"a short line",
       "Name,Phone,City\nAcme\n",
       {{{"name", "Acme"}, {"phone", ""}, {"city", ""}}}},
      {"cells beyond the header", "Name\nAcme,extra\n", {{{"name", "Acme"}}}},
      {"cells trimmed",
       "Name,City\n  Acme  ,\t Boston\xC2\xA0\n",
       {{{"name", "Acme"}, {"city", "Boston"}}}},
      {"numbers stay text",
       "zip,quoted,hex,exp,plus,price,long\n"
       "02134,\"02134\",0x1F,1e3,+5,12.50,12345678901234567890\n",
       {{{"zip", "02134"},
         {"quoted", "02134"},
         {"hex", "0x1F"},
         {"exp", "1e3"},
         {"plus", "+5"},
         {"price", "12.50"},
         {"long", "12345678901234567890"}}}},
      {"a quoted last cell on a CRLF line",
       "part,code\r\nA-1,\"007\"\r\nA-2,008\r\n",
       {{{"part", "A-1"}, {"code", "007"}}, {{"part", "A-2"}, {"code", "008"}}}},
      {"a formula stays text", "name\n=1+1\n", {{{"name", "=1+1"}}}},
      {"text after a closing quote stays in its cell, the lines after it kept",
       "name,qty\n\"1/2\" drywall,12\nTape,3\n",
       {{{"name", "1/2 drywall"}, {"qty", "12"}}, {{"name", "Tape"}, {"qty", "3"}}}},
      {"quoted separators and line ends",
       "name,notes\n\"Acme, Inc\",\"two\nlines\"\n",
       {{{"name", "Acme, Inc"}, {"notes", "two\nlines"}}}},
      {"a later column of one name wins in the first's place",
       "First Name,Phone,first_name\nAnn,555,Anne\n",
       {{{"first_name", "Anne"}, {"phone", "555"}}}},
      {"a later column of one name wins even when the line ends first",
       "First Name,Phone,first_name\nAnn,555\n",
       {{{"first_name", ""}, {"phone", "555"}}}},
      {"symbol headers are skipped", "#,Name\n1,Acme\n", {{{"name", "Acme"}}}},
      {"an all-blank header keeps rows without keys", " , \na,b\n,\n", {{}}},
  };
  // The case's name is printed on failure, as the line number is the same for all of them.
  for (const auto& c : cases) EXPECT_EQ(entriesOf(CsvParseUtils::parse(c.text)), c.rows) << c.name;
}

// The same collector with the other naming rule: only trimming and numbering happen, so names that
// differ in case or spacing remain separate columns.
TEST(CsvParseUtilsTest, PreservingHeadersNumbersRepeats) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Entries> rows;
  };
  // In the last case the third header is the second "Phone" and is renamed "Phone (2)", the key
  // the second column already has. The two then share one place and the later value, 3, wins over
  // 2. An empty name takes no number, so the "Phone" after it is still the second.
  const std::vector<Case> cases = {
      {"repeats numbered",
       "Phone,Phone,Email,Phone\n1,2,a@b.c,3\n",
       {{{"Phone", "1"}, {"Phone (2)", "2"}, {"Email", "a@b.c"}, {"Phone (3)", "3"}}}},
      {"case tells names apart", "Phone,phone\n1,2\n", {{{"Phone", "1"}, {"phone", "2"}}}},
      {"headers trimmed, not normalised",
       " Company Name ,ZIP\nAcme,02134\n",
       {{{"Company Name", "Acme"}, {"ZIP", "02134"}}}},
      {"empty names neither counted nor kept",
       "Phone,,Phone\n1,x,2\n",
       {{{"Phone", "1"}, {"Phone (2)", "2"}}}},
      {"a made-up name that is already a header shares its key",
       "Phone,Phone (2),Phone\n1,2,3\n",
       {{{"Phone", "1"}, {"Phone (2)", "3"}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(entriesOf(CsvParseUtils::parsePreservingHeaders(c.text)), c.rows) << c.name;
}

TEST(CsvParseUtilsTest, AliasesTriedInOrderUntilOneHasAValue) {
  // The one data line leaves Company and Part Number blank and fills Customer and the "Mfg Part #"
  // column.
  const auto rows = CsvParseUtils::parse("Company,Customer,Mfg Part #,Part Number\n,Acme,V-1,\n");
  ASSERT_EQ(rows.size(), 1u);
  // "company_name" has no column and "company" is blank, so the third alias gives the value.
  EXPECT_EQ(CsvParseUtils::field(rows[0], {"company_name", "company", "customer"}), "Acme");
  // Aliases go through the header rule too, so they may be written the way a header is.
  EXPECT_EQ(CsvParseUtils::field(rows[0], {"Company Name", "Customer"}), "Acme");
  // "Mfg Part #" normalises to "mfg_part"; an alias must equal the whole name, and a shared
  // beginning is not enough.
  EXPECT_EQ(CsvParseUtils::field(rows[0], {"mfg_part_number", "manufacturer_part_number"}),
            std::nullopt);
  // Here the column exists but its cell is blank, which gives the same answer as no column at all.
  EXPECT_EQ(CsvParseUtils::field(rows[0], {"part_number"}), std::nullopt);
}

// Malformed text still yields rows and throws nothing; the two size checks stop the test before it
// indexes a row that is not there.
TEST(CsvParseUtilsTest, BadInputIsReadAsFarAsItGoes) {
  // An unclosed quote runs to the end of the text.
  EXPECT_EQ(entriesOf(CsvParseUtils::parse("name,notes\nAcme,\"never closed\nBeta,2\n")),
            (std::vector<Entries>{{{"name", "Acme"}, {"notes", "never closed\nBeta,2"}}}));
  // Binary bytes are cells like any other.
  std::string binary = "name,data\n";
  // The comma, line feed and quote are left out because they would split or quote the cell. The
  // other 253 values stay in, a carriage return among them, and must all fall into the first cell
  // of a single row.
  for (int b = 0; b < 256; ++b)
    if (b != ',' && b != '\n' && b != '"') binary += static_cast<char>(b);
  binary += ",x\n";
  const auto binaryRows = CsvParseUtils::parse(binary);
  ASSERT_EQ(binaryRows.size(), 1u);
  // Finding "x" under the second name shows that no byte before it was taken for a separator or a
  // line end.
  EXPECT_EQ(*binaryRows[0].find("data"), "x");
  // Only checked for not being empty: the cell begins with a NUL and ends with byte 255, so it
  // takes the trimming path and its exact text is left open.
  EXPECT_FALSE(binaryRows[0].find("name")->empty());
  // A cell of a megabyte comes through whole.
  const std::string big(1 << 20, 'x');
  // The 1,048,576 characters are compared in full, so a cell cut short or split at a buffer's edge
  // would show.
  const auto bigRows = CsvParseUtils::parse("name,notes\nAcme,\"" + big + "\"\n");
  ASSERT_EQ(bigRows.size(), 1u);
  EXPECT_EQ(*bigRows[0].find("notes"), big);
}

}  // namespace
}  // namespace app
