// Pasted option tables and configurator sheets, and amounts into cents.
#include "app/show/show_option_spreadsheet.h"

#include <gtest/gtest.h>

#include <limits>

namespace app {
namespace {

using Rows = std::vector<ShowOptionRow>;

// The two texts the paste dialogs start with.
constexpr const char* kOptionSample =
    "group,name,price,description,part number\n"
    "Cab,Crew cab,0,Four full doors,\n"
    "Engine,6.7L,4500,Higher output,\n";
// The two-cell lines give the sheet's own fields, and the five-cell line starting with "group"
// opens the option table. "customer name" and "list price" occur in both places: as table columns
// they mean an option's name and price, so the expected sheet still has customer "Crew Cab 4x4"
// and list price "48900".
constexpr const char* kSheetSample =
    "customer name, Crew Cab 4x4\n"
    "engineering name, CREW-CAB-BOM\n"
    "part number, 4412-CC\n"
    "list price, 48900\n"
    "group, customer name, list price, description, part number\n"
    "Cab, Crew cab, 0, Four full doors,\n"
    "Engine, 6.7 liter, 4500, Higher output, ENG-67\n";

// Each case is a complete paste compared with complete rows, whose fields stand in the order
// group, name, price, description, code. Prices compare as text, so "4500" and "4500.00" would
// count as different here although both are 450000 cents.
TEST(ShowOptionSpreadsheet, Tables) {
  struct Case {
    const char* name;
    const char* text;
    Rows want;
  } cases[] = {
      {"dialog sample", kOptionSample,
       {{"Cab", "Crew cab", "0", "Four full doors", ""},
        {"Engine", "6.7L", "4500", "Higher output", ""}}},
      {"nothing", " \n\r\n\t\n", {}},
      {"plain names", "Crew cab\r\nLong bed\n\nTow package",
       {{"", "Crew cab", "0", "", ""}, {"", "Long bed", "0", "", ""}, {"", "Tow package", "0", "", ""}}},
      {"two cells", "Winch\t$1,200", {{"", "Winch", "1200", "", ""}}},
      {"commas split a thousands separator", "Engine, 6.7 liter, $4,500, Higher output",
       {{"Engine", "6.7 liter", "4", "500", "Higher output"}}},
      {"tabs keep it", "Engine\t6.7 liter\t$4,500\tHigher output",
       {{"Engine", "6.7 liter", "4500", "Higher output", ""}}},
      {"cells past the fifth ignored", "A\tB\t1\tC\tD\tE\tF", {{"A", "B", "1", "C", "D"}}},
      {"tab line loses its empty first cell", "\tCrew cab\t0\tFour doors",
       {{"Crew cab", "0", "0", "", ""}}},
      {"comma line keeps it", ",Crew cab,0,Four doors", {{"", "Crew cab", "0", "Four doors", ""}}},
      {"quotes at the outer ends only", "Cab, \"Crew cab, long bed\", 5",
       {{"Cab", "Crew cab", "0", "5", ""}}},
      {"inner quotes kept and not trimmed again", "\" a \"\"b\"\" \"\t\"x",
       {{"", " a \"\"b\"\" ", "0", "", ""}}},
      {"a real option taken as the header", "Nameplate, 25 price tag\nWinch, 900",
       {{"", "Winch", "900", "", ""}}},
      {"header only on the first line", "Winch, 900\nname, price",
       {{"", "Winch", "900", "", ""}, {"", "name", "0", "", ""}}},
      {"empty names dropped", "Cab,,5\nCab,Crew,5", {{"Cab", "Crew", "5", "", ""}}},
      {"lone CR is no line end", "A\rB", {{"", "A\rB", "0", "", ""}}},
  };
  // The defaulted operator== of ShowOptionRow compares every field, so a field added to the row
  // takes part in this check by itself.
  for (const Case& c : cases) EXPECT_EQ(ShowOptionSpreadsheet::parse(c.text), c.want) << c.name;
}

// Expected values stand in the order customer, engineering name, part number, list price, options.
// Head lines join their cells again, so "list price, 48,900" gives 48900, whereas a
// comma-separated option line with "$4,500" splits into price 4 and description 500.
TEST(ShowSpreadsheetSheet, Sheets) {
  struct Case {
    const char* name;
    const char* text;
    ShowSpreadsheetSheet want;
  } cases[] = {
      {"dialog sample", kSheetSample,
       {"Crew Cab 4x4", "CREW-CAB-BOM", "4412-CC", "48900",
        {{"Cab", "Crew cab", "0", "Four full doors", ""},
         {"Engine", "6.7 liter", "4500", "Higher output", "ENG-67"}}}},
      {"trailing comma stays in the value", "customer name, Crew Cab 4x4,",
       {"Crew Cab 4x4,", "", "", "0", {}}},
      {"cells joined", "Customer   Name, Crew Cab, 4x4", {"Crew Cab, 4x4", "", "", "0", {}}},
      {"thousands in a head line", "list price, 48,900", {"", "", "", "48900", {}}},
      {"fall-back keys", "name, Van\nengineering, V-1\nsku, S-9\nprice, 12.5",
       {"Van", "V-1", "S-9", "12.5", {}}},
      {"present but empty counts", "customer name,\nname, Van\nlist price,\nprice, 5",
       {"", "", "", "0", {}}},
      {"later line replaces", "name, A\nname, B", {"B", "", "", "0", {}}},
      {"two-cell header is a head line", "name, price\nCab, 5", {"price", "", "", "0", {}}},
      {"head lines, no table", "customer name, Van\nWinch", {"Van", "", "", "0", {}}},
      {"no head lines read: whole text is the table", "Winch\nTow package",
       {"", "", "", "0", {{"", "Winch", "0", "", ""}, {"", "Tow package", "0", "", ""}}}},
      {"no head line before the table", "group\tname\tprice\nCab\tCrew\t5",
       {"", "", "", "0", {{"Cab", "Crew", "5", "", ""}}}},
  };
  // ShowSpreadsheetSheet has no operator==, so each field is compared on its own. A field added to
  // the sheet goes untested until it gets a line here.
  for (const Case& c : cases) {
    const ShowSpreadsheetSheet got = ShowSpreadsheetSheet::parse(c.text);
    EXPECT_EQ(got.customerName, c.want.customerName) << c.name;
    EXPECT_EQ(got.engineeringName, c.want.engineeringName) << c.name;
    EXPECT_EQ(got.partNumber, c.want.partNumber) << c.name;
    EXPECT_EQ(got.listPrice, c.want.listPrice) << c.name;
    EXPECT_EQ(got.options, c.want.options) << c.name;
  }
}

TEST(ShowSpreadsheetAmounts, TextToAmountToCents) {
  // 92233720368547758.07 is exactly this many cents. Another half cent rounds up to one past it,
  // so the result is nullopt.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // The negative range reaches one cent further than the positive one, which is why
  // -92233720368547758.08 still fits and .09 does not.
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* cell;
    const char* amount;
    std::optional<std::int64_t> cents;
  } cases[] = {
      {"$4,500.00", "4500.00", 450000},
      {"(45)", "45", 4500},
      {"1e3", "13", 1300},
      {"", "0", 0},
      {"-", "0", 0},
      {"1.2.3", "0", 0},
      {"1-2", "0", 0},
      {"abc", "0", 0},
      {"12.5", "12.5", 1250},
      {"19.99", "19.99", 1999},
      {"0.005", "0.005", 1},
      {"-0.005", "-0.005", -1},
      {"0.0049999", "0.0049999", 0},
      {".5", ".5", 50},
      {"-2.675", "-2.675", -268},
      {"92233720368547758.07", "92233720368547758.07", kMax},
      {"92233720368547758.075", "92233720368547758.075", std::nullopt},
      {"-92233720368547758.08", "-92233720368547758.08", kMin},
      {"-92233720368547758.09", "-92233720368547758.09", std::nullopt},
      {"99999999999999999999999999999999", "99999999999999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(showSpreadsheetAmount(c.cell), c.amount) << c.cell;
    // This step starts from the expected amount and not from the result above, so a fault in
    // cleaning a cell does not also show up as a fault in the cents.
    EXPECT_EQ(showCentsFromAmount(c.amount), c.cents) << c.cell;
  }
  // Only the cleaning step removes currency signs. The conversion to cents takes plain decimal
  // text and answers nullopt for anything else.
  EXPECT_EQ(showCentsFromAmount("$5"), std::nullopt);
}

TEST(ShowPastedOptionFields, TheSampleTableAsStoredRows) {
  const Rows rows = ShowOptionSpreadsheet::parse(kOptionSample);
  // An assertion that ends the test, because the lines below index both rows.
  ASSERT_EQ(rows.size(), 2u);
  // Three options listed before the import: the pasted ones go after them.
  EXPECT_EQ(showPastedOptionFields(rows[0], "p1", 3),
            (base::Json{{"machine_id", "p1"}, {"name", "Crew cab"}, {"option_group", "Cab"},
                        {"description", "Four full doors"}, {"option_code", nullptr},
                        {"price_cents", 0}, {"published", true}, {"sort_order", 3}}));
  // The price text "4500" counts currency units, so it is stored as 450000 cents.
  EXPECT_EQ(showPastedOptionFields(rows[1], "p1", 4)["price_cents"], 450000);
  // Twenty nines are about 10^20 units, while 64-bit cents end near 9.2 × 10^16 units. The
  // conversion has no value to give, and the row must fail instead of being stored with a wrong
  // price.
  ShowOptionRow huge{.name = "Huge", .price = "99999999999999999999"};
  EXPECT_THROW(showPastedOptionFields(huge, "p1", 0), std::runtime_error);
}

}  // namespace
}  // namespace app
