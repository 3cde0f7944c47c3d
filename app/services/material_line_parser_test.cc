// Reading shopping lists, receipts and take-offs into material lines.
#include "app/services/material_line_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/csv/text_decoding.h"

namespace app {
namespace {

using Opt = std::optional<std::string>;

// Expected values for one parsed line. A field left out of the braces is still checked, so
// {"Paint"} demands quantity 1, no unit and no price. Part number, store and raw text are not held
// here, and tests that care about them compare them separately.
struct Want {
  std::string title;
  double quantity = 1;
  Opt unit;
  std::optional<double> price;
};

// Uses EXPECT rather than ASSERT so one bad line reports all its wrong fields together, and the
// trace adds the context to each failure until the function returns. The quantity comparison
// tolerates tiny rounding differences, while the price, being an optional, must match exactly.
void expectLine(const MaterialLine& got, const Want& want, const std::string& context) {
  SCOPED_TRACE(context);
  EXPECT_EQ(got.title, want.title);
  EXPECT_DOUBLE_EQ(got.quantity, want.quantity);
  EXPECT_EQ(got.unit, want.unit);
  EXPECT_EQ(got.unitPrice, want.price);
}

// Runs parseLine on its own, without the choice between CSV and text. A number inside a dimension
// stays in the title: "2x4x8 stud 12" takes the trailing 12, and "4 x 8 OSB sheathing" falls back
// to 1. A number followed by a dot or a closing bracket is a list number, so "3) Primer" has
// quantity 1, while the fully bracketed "(6) Joist hangers" has 6.
TEST(MaterialLineParserTest, TextLines) {
  struct Case {
    std::string line;
    std::optional<Want> want;  // none: the line is dropped
  };
  // Expected units are the parser's short singular forms, whatever the line used: "boxes" becomes
  // box and "gallons" becomes gal. A written zero becomes 1 here, as "0 wire nuts" shows, unlike a
  // zero in a CSV quantity column.
  const Case cases[] = {
      // Typical list and receipt lines.
      {"40 2x4x8 SPF", Want{"2x4x8 SPF", 40}},
      {"4 bags mortar", Want{"mortar", 4, "bag"}},
      {"3 bags of mortar @ $5.98 ea", Want{"mortar", 3, "bag", 5.98}},
      {"• Drywall screws 2 boxes", Want{"Drywall screws", 2, "box"}},
      {"2x4x8 stud 12", Want{"2x4x8 stud", 12}},
      {"2x4x8 stud", Want{"2x4x8 stud", 1}},
      {"(6) Joist hangers — $12.49", Want{"Joist hangers", 6, std::nullopt, 12.49}},
      {"Roofing nails 5 lbs", Want{"Roofing nails", 5, "lb"}},
      {"Subtotal 145.20", std::nullopt},
      {"0 wire nuts", Want{"wire nuts", 1}},
      // Receipt noise, totals, tax, payment, dates, page numbers and headings.
      {"TOTAL $152.40", std::nullopt},
      {"Sub Total: 98.00", std::nullopt},
      {"Tax 12.19", std::nullopt},
      {"VISA ************1234", std::nullopt},
      {"Thank you for shopping with us", std::nullopt},
      {"Cash box 2", std::nullopt},
      {"Change order 3", std::nullopt},
      {"Dates 5", Want{"Dates", 5}},
      {"Date: 03/07/2025", std::nullopt},
      {"03/07/2025 14:32", std::nullopt},
      {"Page 2 of 3", std::nullopt},
      {"Qty Description", std::nullopt},
      {"Shopping list", std::nullopt},
      {"#1024", std::nullopt},
      {"x", std::nullopt},
      {"12 12", std::nullopt},
      // Dimensions are not quantities.
      {"1/2 drywall 12 sheets", Want{"1/2 drywall", 12, "sheet"}},
      {"4 x 8 OSB sheathing", Want{"4 x 8 OSB sheathing", 1}},
      {"2x4 12", Want{"2x4", 12}},
      // Trailing quantities after dashes and multiplication signs.
      {"PEX tubing – 3 rolls", Want{"PEX tubing", 3, "roll"}},
      {"Wire nuts — 25", Want{"Wire nuts", 25}},
      {"Hinges × 6", Want{"Hinges", 6}},
      {"Hinges x 6 pairs", Want{"Hinges", 6, "pair"}},
      {"Studs 3 BDL", Want{"Studs", 3, "bdl"}},
      // Bullets and list numbers.
      {"· Primer 2 gal", Want{"Primer", 2, "gal"}},
      {"▪ Tape 4 rolls", Want{"Tape", 4, "roll"}},
      {"- Caulk 3 tubes", Want{"Caulk", 3, "tube"}},
      {"* Shims 2 bundles", Want{"Shims", 2, "bundle"}},
      {"o rings 10", Want{"rings", 10}},
      {"3. Primer 2 gal", Want{"Primer", 2, "gal"}},
      {"3) Primer", Want{"Primer", 1}},
      // No-break and other Unicode spaces.
      {"12\u00A0sheets\u00A0drywall", Want{"drywall", 12, "sheet"}},
      {"\u00A0Drywall screws\u2003\u2003 2 boxes\u00A0", Want{"Drywall screws", 2, "box"}},
      // Unit synonyms, leading and trailing.
      {"Paint 2 gallons", Want{"Paint", 2, "gal"}},
      {"Baseboard 16 feet", Want{"Baseboard", 16, "ft"}},
      {"Tile 40 sqft", Want{"Tile", 40, "sf"}},
      {"Screws 2 each", Want{"Screws", 2, "ea"}},
      {"6 PCS anchors", Want{"anchors", 6, "pc"}},
      {"1.5 yds mulch", Want{"mulch", 1.5, "yd"}},
      // Prices at the end of the line.
      {"Lumber - $1,234.50", Want{"Lumber", 1, std::nullopt, 1234.5}},
      {"Copper pipe $4.25/ft", Want{"Copper pipe", 1, std::nullopt, 4.25}},
      {"Copper pipe 10 ft @ 4.25", Want{"Copper pipe", 10, "ft", 4.25}},
      {"Anchors 4 @ $0.35 each", Want{"Anchors", 4, std::nullopt, 0.35}},
      {"Qty: 3 – nails", Want{"nails", 3}},
      {"Hammer –", Want{"Hammer", 1}},
      {"Nails:", Want{"Nails", 1}},
      {"$5.00", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = MaterialLineParser::parseLine(c.line);
    if (!c.want) {
      // The message is evaluated only when the check fails, which is when got holds a value, so
      // calling toString through it is valid.
      EXPECT_FALSE(got) << c.line << " gave " << got->toString();
      continue;
    }
    // ASSERT is needed because the next line dereferences got. A failure leaves the whole test, so
    // the rows after it are not tried.
    ASSERT_TRUE(got) << c.line;
    expectLine(*got, *c.want, c.line);
    EXPECT_FALSE(got->partNumber);
    EXPECT_FALSE(got->store);
  }
}

// The input mixes CRLF, a lone CR and LF. The two CRs after "mortar" end that line and then an
// empty one. The heading, the empty line and the subtotal give nothing, which leaves two
// materials. The raw text keeps the bullet that the title loses.
TEST(MaterialLineParserTest, TextKeepsTheTrimmedSourceAndEveryLineEnd) {
  const auto lines = MaterialLineParser::parse(
      "Shopping list\r\n  4 bags mortar  \r\rSubtotal 9.00\n• Caulk 3 tubes\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rawText, "4 bags mortar");
  EXPECT_EQ(lines[1].rawText, "• Caulk 3 tubes");
  EXPECT_EQ(lines[1].title, "Caulk");
}

// Covers an empty string, whitespace with mixed line ends, and rows made only of delimiters. With
// the CSV file name, an empty CSV result leads on to the text path, so both readers must reject
// the same input.
TEST(MaterialLineParserTest, EmptyInputGivesNothingOnEveryPath) {
  for (const std::string text : {"", "\n\n  \r\n\t", " , \n ,"}) {
    EXPECT_TRUE(MaterialLineParser::parse(text).empty());
    EXPECT_TRUE(MaterialLineParser::parse(text, "takeoff.csv").empty());
    EXPECT_TRUE(MaterialLineParser::parseCsv(text).empty());
    EXPECT_TRUE(MaterialLineParser::parseText(text).empty());
  }
}

// Detection rests on lines agreeing in their number of delimiters. "Paint, white, 2", "Tape 3" and
// "Screws, 4" have two, none and one, so they are not CSV. A comma inside quotes does not count:
// the treated lumber row has one separator, the same as "Nails,2".
TEST(MaterialLineParserTest, LooksLikeCsv) {
  struct Case {
    std::string text;
    bool csv;
  };
  const Case cases[] = {
      {"Paint,2\nTape,3\n", true},
      {"Paint\t2\nTape\t3", true},
      {"Paint;2\nTape;3", true},
      {"Paint, 2\n", false},  // one line is never enough
      {"Paint, white, 2\nTape 3\nScrews, 4", false},
      {"\"Lumber, treated\",8\nNails,2", true},
      {"a,b\nc,d\nx,y\n1,2\n3,4\n5,6\n7,8\n9,0\nonly one\n", true},  // the ninth line is not read
      {"Paint 2 gal\nTape 3 rolls", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MaterialLineParser::looksLikeCsv(c.text), c.csv) << c.text;
}

// No file name is passed, so the content alone must select CSV. Header names match despite upper
// case and leading spaces. Of the seven data rows, the subtotal and the all-empty row are dropped,
// leaving five.
TEST(MaterialLineParserTest, CsvWithHeader) {
  const std::string text =
      "DESCRIPTION, Part #, Qty, Unit Price, Total, UOM, Vendor\n"
      "\"Lumber, treated 2x6\",LT-26,8,$12.50,,ea,Lumber yard\n"
      "Screws,SC-1,4,,30,,\n"
      "Anchors,,0,,30,,\n"
      ",HG-4,2,1.25,,,\n"
      "Sales tax,,,,8.00,,\n"
      "Subtotal,,,,150.00,,\n"
      ",,,,,,\n";
  const auto lines = MaterialLineParser::parse(text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].title, "Lumber, treated 2x6");
  EXPECT_EQ(lines[0].partNumber, "LT-26");
  EXPECT_EQ(lines[0].quantity, 8);
  EXPECT_EQ(lines[0].unitPrice, 12.5);
  EXPECT_EQ(lines[0].unit, "ea");
  EXPECT_EQ(lines[0].store, "Lumber yard");
  // The cells are joined without their quotes, so the comma within the description looks like a
  // separator, and the empty total shows up as ", , ". Raw text is therefore not valid CSV to
  // parse again.
  EXPECT_EQ(lines[0].rawText, "Lumber, treated 2x6, LT-26, 8, $12.50, , ea, Lumber yard");
  // The unit price cell is empty, so the total is divided by the quantity: 30 / 4 = 7.5.
  EXPECT_EQ(lines[1].unitPrice, 7.5);  // from the total
  // An empty cell becomes no value, not an empty string.
  EXPECT_FALSE(lines[1].unit);
  EXPECT_FALSE(lines[1].store);
  EXPECT_EQ(lines[2].quantity, 0);  // kept as written on this path
  // A total of 30 is present, but a quantity of 0 leaves nothing to divide by, so no price is
  // derived.
  EXPECT_FALSE(lines[2].unitPrice);
  EXPECT_EQ(lines[3].title, "HG-4");  // no description: the part number names it
  EXPECT_EQ(lines[3].partNumber, "HG-4");
  EXPECT_EQ(lines[3].unitPrice, 1.25);
  EXPECT_EQ(lines[3].quantity, 2);
  // "Sales tax" does not start with a noise word, so it stays; "Subtotal" goes.
  EXPECT_EQ(lines[4].title, "Sales tax");
  // The 8.00 sits in the total column and the quantity cell is empty, so the default quantity of 1
  // applies: 8 / 1 = 8.
  EXPECT_EQ(lines[4].unitPrice, 8);
}

// Each case words its header differently to show which column takes which role. Words after a
// number in the quantity cell are ignored and do not become the unit: "1 1/2 sticks" reads as 1 +
// 0.5 = 1.5 with no unit. Brackets around money mean a negative amount, and an unreadable quantity
// or price falls back to 1 or none.
TEST(MaterialLineParserTest, CsvHeaderRoles) {
  struct Case {
    std::string name, text;
    Want want;
    Opt partNumber;
  };
  const Case cases[] = {
      {"tab delimited", "Item\tQty\tEach\nPaint\t2\t$30.00\n", Want{"Paint", 2, std::nullopt, 30}},
      {"semicolons", "material;count\nMulch;3\n", Want{"Mulch", 3}},
      {"amount due is taken as the quantity first", "Material,Amount Due\nMulch,6\n",
       Want{"Mulch", 6}},
      {"item number is taken as the description first", "Item Number,Qty,Price\nAB-1,2,3.00\n",
       Want{"AB-1", 2, std::nullopt, 3}, std::nullopt},
      {"a fraction and words in the quantity", "Product,Qty Needed\nPipe,1/2 box\n",
       Want{"Pipe", 0.5}},
      {"a whole number and a fraction", "Product,Qty\nPipe,1 1/2 sticks\n", Want{"Pipe", 1.5}},
      {"money with thousands and a sign", "Name,Qty,Cost\nTruss,1,\"($1,250.00)\"\n",
       Want{"Truss", 1, std::nullopt, -1250}},
      {"a price that does not read", "Name,Qty,Cost\nTruss,two,1.2.3\n", Want{"Truss", 1}},
      {"an inch mark inside a quoted description", "Description,Qty\n\"Screw 1/2\" grade 5\",3\n",
       Want{"Screw 1/2\" grade 5", 3}},
      {"an unclosed quote still gives its rows", "Description,Qty\nNails,2\n\"Lumber, treated,4\n",
       Want{"Nails", 2}},
  };
  for (const Case& c : cases) {
    const auto lines = MaterialLineParser::parse(c.text, "takeoff.CSV");
    ASSERT_FALSE(lines.empty()) << c.name;
    // Only the first line is compared, so the case with an unclosed quote in its last row makes no
    // demand on what that row turns into.
    expectLine(lines[0], c.want, c.name);
    EXPECT_EQ(lines[0].partNumber, c.partNumber) << c.name;
  }
}

// Here the quote opens in the first data row, so the "Nails" row is swallowed into the same cell
// and one line comes out instead of two.
TEST(MaterialLineParserTest, UnclosedQuoteReadsToTheEnd) {
  const auto lines =
      MaterialLineParser::parse("Description,Qty\n\"Lumber, treated,4\nNails,2\n", "takeoff.csv");
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The rest of the title is whatever the open quote took in.
  EXPECT_EQ(lines[0].title.rfind("Lumber, treated", 0), 0u) << lines[0].title;
}

// Roles are worked out from the cells of whole columns. One "$3.50" marks its column as money, so
// the bare 12.00 below it is a price too. With no currency sign, "2x4 stud, 3.50, 10" gives
// quantity 3.5 and no price.
TEST(MaterialLineParserTest, CsvWithoutHeader) {
  struct Case {
    std::string name, text;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"text, number, money",
       "2x4 stud, 10, $3.50\nOSB sheathing, 4, $12.00\n",
       {{"2x4 stud", 10, std::nullopt, 3.5}, {"OSB sheathing", 4, std::nullopt, 12}}},
      {"text, money, number",
       "2x4 stud, $3.50, 10\nOSB sheathing, 12.00, 4\n",
       {{"2x4 stud", 10, std::nullopt, 3.5}, {"OSB sheathing", 4, std::nullopt, 12}}},
      {"a bare decimal is the quantity", "2x4 stud, 3.50, 10\n", {{"2x4 stud", 3.5}}},
      {"the longest column is the description",
       "A1,Blue,Widget assembly\nB2,Red,Gadget kit\n",
       {{"Widget assembly"}, {"Gadget kit"}}},
      {"noise rows are dropped", "Caulk,3\nTotal,3\n", {{"Caulk", 3}}},
      {"a quoted inch mark then words keeps the lines after it",
       "\"1/2\" drywall,12\nTape,3\n",
       {{"1/2 drywall", 12}, {"Tape", 3}}},
  };
  for (const Case& c : cases) {
    // The cases use commas although the name ends in tsv, so the delimiter has to come from the
    // content, not from the extension.
    const auto lines = MaterialLineParser::parse(c.text, "list.tsv");
    // The loop below indexes both lists, so a difference in size must stop the test here.
    ASSERT_EQ(lines.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      expectLine(lines[i], c.want[i], c.name);
      EXPECT_FALSE(lines[i].partNumber);
    }
  }
}

TEST(MaterialLineParserTest, ChoosesBetweenTextAndCsv) {
  // One line with a comma is a text line unless the file is named as CSV.
  const auto typed = MaterialLineParser::parse("2x4 stud, 10");
  ASSERT_EQ(typed.size(), 1u);
  expectLine(typed[0], {"2x4 stud", 10}, "typed");
  EXPECT_EQ(typed[0].rawText, "2x4 stud, 10");
  const auto file = MaterialLineParser::parse("2x4 stud, 10", "Takeoff.csv");
  ASSERT_EQ(file.size(), 1u);
  expectLine(file[0], {"2x4 stud", 10}, "file");
  // There are two spaces because the second cell keeps its leading space and the join adds ", " in
  // front of it.
  EXPECT_EQ(file[0].rawText, "2x4 stud,  10");
  // One column gives no CSV lines: the text path reads the file.
  const auto single = MaterialLineParser::parse("Paint 2 gal\nTape 3 rolls\n", "list.csv");
  ASSERT_EQ(single.size(), 2u);
  expectLine(single[1], {"Tape", 3, "roll"}, "single column");
}

// Six lines fall into four groups. Title and unit match despite case and padding, but a different
// unit or a part number on one side only keeps lines apart: "Paint" appears as gal, as qt, and as
// gal with P-1.
TEST(MaterialLineParserTest, Merge) {
  auto line = [](std::string title, double qty, Opt unit, Opt part = {},
                 std::optional<double> price = {}, Opt store = {}) {
    MaterialLine l;
    l.title = std::move(title);
    l.quantity = qty;
    l.unit = std::move(unit);
    l.partNumber = std::move(part);
    l.unitPrice = price;
    l.store = std::move(store);
    return l;
  };
  const auto merged = MaterialLineParser::merge({
      line("Drywall screws", 2, "box"),
      line("Paint", 2, "gal"),
      line("  drywall SCREWS ", 3, " BOX", std::nullopt, 8.5, "Yard"),
      line("Paint", 1, "qt"),
      line("Paint", 1, "gal", "P-1"),
      line("Drywall screws", 1, "box", std::nullopt, 9.0, "Depot"),
  });
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[0].title, "Drywall screws");
  EXPECT_EQ(merged[0].unit, "box");
  // The sum over the three screw lines: 2 + 3 + 1 = 6.
  EXPECT_EQ(merged[0].quantity, 6);
  EXPECT_EQ(merged[0].unitPrice, 8.5);  // the first price that was given
  // As with the price, the first line has no store, so the first one given fills it and the later
  // "Depot" does not replace it.
  EXPECT_EQ(merged[0].store, "Yard");
  EXPECT_EQ(merged[1].unit, "gal");
  EXPECT_EQ(merged[2].unit, "qt");
  EXPECT_EQ(merged[3].partNumber, "P-1");
}

// Quantities print in the shortest form that reads back to the same double: 12 has no decimal
// point, while 0.1 + 0.2 shows its full digits. The log form differs for the price, writing a
// whole 4 as 4.0 and a missing one as null. Unit and store are trimmed, and blank ones leave out
// their space or brackets.
TEST(MaterialLineParserTest, DisplayLine) {
  struct Case {
    double quantity;
    Opt unit;
    std::string title;
    Opt store;
    std::optional<double> price;
    std::string display, log;
  };
  const Case cases[] = {
      {12, " sheet ", "1/2 drywall", " Lumber yard ", 5.98, "12 sheet 1/2 drywall (Lumber yard)",
       "MaterialLine(12 sheet 1/2 drywall (Lumber yard) @ 5.98)"},
      {2.5, std::nullopt, "Paint", std::nullopt, std::nullopt, "2.5 Paint",
       "MaterialLine(2.5 Paint @ null)"},
      {0.1 + 0.2, "  ", "Tape", "  ", 4, "0.30000000000000004 Tape",
       "MaterialLine(0.30000000000000004 Tape @ 4.0)"},
  };
  for (const Case& c : cases) {
    MaterialLine l;
    l.quantity = c.quantity;
    l.unit = c.unit;
    l.title = c.title;
    l.store = c.store;
    l.unitPrice = c.price;
    EXPECT_EQ(l.displayLine(), c.display);
    EXPECT_EQ(l.toString(), c.log);
  }
}

// Files a user may pick by mistake: binary data (nothing read from it), or a very long take-off.
TEST(MaterialLineParserTest, BadFiles) {
  std::string bytes(5 * 1024 * 1024, '\0');
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::uint32_t state = 12345;
  for (char& b : bytes) {
    // Unsigned 32-bit arithmetic wraps by definition, and the generator relies on that.
    state = state * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of such a generator repeat after a short cycle.
    b = static_cast<char>(state >> 24);
  }
  const std::string decoded = csv::decodeText(bytes);
  for (const std::string name : {"photo.csv", "photo.txt", ""})
    EXPECT_TRUE(MaterialLineParser::parse(decoded, name).empty()) << name;
  // A line of megabytes outgrows the patterns' backtracking limit: it gives no material, no error.
  std::string oneLine;
  while (oneLine.size() < 2 * 1024 * 1024) oneLine += "2 x ";
  // Declared outside the macro so the result is still in scope for the checks that follow.
  std::vector<MaterialLine> afterLong;
  EXPECT_NO_THROW(afterLong = MaterialLineParser::parse(oneLine + "\nCaulk 3 tubes"));
  // Just the overlong line is lost; the one after it must still be read.
  ASSERT_EQ(afterLong.size(), 1u);
  EXPECT_EQ(afterLong[0].title, "Caulk");
  // Control characters other than NUL are text like any other.
  const auto controls = MaterialLineParser::parse(
      "\x01"
      "Caulk 3 tubes\n\x1b[0mTape 2 rolls");
  // The first literal is split after \x01 because a hex escape takes in every hex digit that
  // follows, which would include the "Ca" of "Caulk".
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[1].unit, "roll");

  std::string takeoff = "Description,Part Number,Qty,Unit Price\n";
  for (int i = 0; i < 10000; ++i)
    takeoff += "Stud " + std::to_string(i) + ",ST-" + std::to_string(i) + "," +
               std::to_string(i % 7 + 1) + ",3.25\n";
  // Every row has its own title and part number, so merging must keep all 10000 in order.
  const auto lines = MaterialLineParser::merge(MaterialLineParser::parse(takeoff, "big.csv"));
  ASSERT_EQ(lines.size(), 10000u);
  EXPECT_EQ(lines.back().title, "Stud 9999");
  EXPECT_EQ(lines.back().partNumber, "ST-9999");
  // Quantities cycle from 1 to 7; for the last row 9999 % 7 is 3, which gives 4.
  EXPECT_EQ(lines.back().quantity, 9999 % 7 + 1);
}

}  // namespace
}  // namespace app
