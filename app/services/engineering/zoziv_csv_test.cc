// Rows keyed by normalised header, and the alias pick.
#include "app/services/engineering/zoziv_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using Cells = std::vector<std::pair<std::string, std::string>>;

// Reduces the rows to plain cell lists, so a comparison covers keys, values and column order at
// once. It passes no separator, so the cases also exercise the detection.
std::vector<Cells> cellsOf(const std::string& text) {
  std::vector<Cells> out;
  for (const auto& row : ZozivCsv::parse(text)) out.push_back(row.cells());
  return out;
}

// An accented letter takes two bytes in UTF-8 and still gives one underscore, hence "t_l_phone".
// The byte order mark before "sku" vanishes without leaving an underscore, while a lone "#"
// becomes one.
TEST(ZozivCsvTest, NormalisesHeaders) {
  struct Case {
    const char* header;
    const char* want;
  } cases[] = {
      {"Part_Number", "part_number"},
      {"  Qty. ", "qty_"},
      {"Unit Cost ($)", "unit_cost_"},
      {"Part #", "part_"},
      {"#", "_"},
      {"Téléphone", "t_l_phone"},
      {"\xEF\xBB\xBFsku", "sku"},
      {"MFG-Part--No", "mfg_part_no"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ZozivCsv::normalizeHeader(c.header), c.want) << c.header;
}

// Each case feeds a whole text through parse with a detected separator. In the tab case the comma
// of "$1,234.50" stands in the second line, so it does not affect the choice made from the header.
TEST(ZozivCsvTest, ReadsRows) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Cells> want;
  } cases[] = {
      {"blank text", " \n\t", {}},
      {"header only", "part_number,qty\n", {}},
      {"all headers empty", " , \nA,1\n", {}},
      {"values trimmed, numbers kept as written",
       "Part Number, Qty \r\n A-1 , 02.50 \r\n",
       {{{"part_number", "A-1"}, {"qty", "02.50"}}}},
      {"blank lines dropped", "sku\n\n , \nB\n", {{{"sku", "B"}}}},
      {"short line lacks later keys", "sku,qty,price\nC,2\n", {{{"sku", "C"}, {"qty", "2"}}}},
      {"cells past the header dropped", "sku\nD,9,9\n", {{{"sku", "D"}}}},
      {"empty header column skipped", "sku,,qty\nE,x,3\n", {{{"sku", "E"}, {"qty", "3"}}}},
      {"repeated header keeps the later value in the first place",
       "Qty,sku,QTY\n1,F,2\n",
       {{{"qty", "2"}, {"sku", "F"}}}},
      {"quoted cells",
       "sku,desc\n\"G,1\",\"a \"\"b\"\"\nc\"\n",
       {{{"sku", "G,1"}, {"desc", "a \"b\"\nc"}}}},
      {"text after a closing quote stays in its cell, the lines after it kept",
       "sku,desc\n\"1/2\" drywall,3\nB,2\n",
       {{{"sku", "1/2 drywall"}, {"desc", "3"}}, {{"sku", "B"}, {"desc", "2"}}}},
      {"a tab-separated header without commas",
       "Part Number\tUnit Cost ($)\nP-1\t$1,234.50\n",
       {{{"part_number", "P-1"}, {"unit_cost_", "$1,234.50"}}}},
      {"tabs in a comma-separated file stay in the cell",
       "sku,desc\nH,\ta\tb\n",
       {{{"sku", "H"}, {"desc", "a\tb"}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(cellsOf(c.text), c.want) << c.name;
}

// The header holds a comma and a tab, so detection would choose the comma. With the tab given,
// "sku,desc" is one header and its comma turns into an underscore.
TEST(ZozivCsvTest, AGivenSeparatorWins) {
  const auto rows = ZozivCsv::parse("sku,desc\tqty\nA,1\t2\n", '\t');
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].cells(), (Cells{{"sku_desc", "A,1"}, {"qty", "2"}}));
}

// Only a quote at the start of a cell can leave the text open. Inch marks after other text or
// after a closed quote do not count, and the last case needs the tab to be detected.
TEST(ZozivCsvTest, FindsAQuoteNeverClosed) {
  struct Case {
    const char* text;
    bool open;
  } cases[] = {
      {"sku,desc\n\"A,1\",ok\n", false},
      {"sku,desc\nA,\"say \"\"hi\"\"\"\n", false},
      {"sku,desc\nA,5\" bolt\n", false},
      {"sku,desc\nA,\"1/2\" 5\" bolt\nB,2\n", false},
      {"sku,desc\nA,\"never closed\nB,2\n", true},
      {"sku\tdesc\nA\t\"open\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ZozivCsv::endsInsideQuotes(c.text), c.open) << c.text;
}

// The part_number cell is present but blank, so the pick moves on to sku. The order of the keys
// decides, not the order of the columns, and a key without a column is passed over.
TEST(ZozivCsvTest, FirstFilledAlias) {
  const auto rows = ZozivCsv::parse("part_number,sku,item\n ,  S-1 ,I-1\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(ZozivCsv::first(rows[0], {"part_number", "sku", "item"}), "S-1");
  EXPECT_EQ(ZozivCsv::first(rows[0], {"item", "sku"}), "I-1");
  EXPECT_EQ(ZozivCsv::first(rows[0], {"part_number", "part"}), std::nullopt);
}

}  // namespace
}  // namespace app
