// BOM files read into lines (CSV, XML, by name and by content) and lines compared with parts.
#include "app/services/assembly_boms/bom_parser_service.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Argument order differs from the struct: the line number comes before the two optional fields so
// that most cases can leave out unit and manufacturer. drawingUrl and drawingRev stay empty, and
// because BomLineItem compares all its members, a reader that filled them would fail the cases.
BomLineItem item(std::string pn, std::string desc, std::optional<double> qty, int number,
                 std::optional<std::string> unit = {}, std::optional<std::string> mfr = {}) {
  // Designated initializers must follow the member order of BomLineItem, so moving a member there
  // means moving it here.
  return {.partNumber = std::move(pn),
          .description = std::move(desc),
          .quantity = qty,
          .unit = std::move(unit),
          .manufacturer = std::move(mfr),
          .lineNumber = number};
}

// The class declares no data members and its methods are const, so sharing the one instance lets
// no case influence the next.
const BomParserService& parser() { return BomParserService::instance(); }

using Lines = std::vector<BomLineItem>;
// A text and the complete list it must give. Lists are compared whole, so a surplus line, another
// order or a shifted line number fails a case just as a wrong cell does.
struct LinesCase {
  const char* name;
  std::string text;
  Lines want;
};

TEST(BomParserServiceTest, ReadsCsv) {
  // A cell that is there but blank differs from one that is missing: B-1 ends in a blank vendor
  // cell and gets "", while the short row of B-2 has no unit or vendor at all and gets none.
  // Without a header the third cell is not read as a quantity, so the 4 after Bolt is dropped.
  const LinesCase cases[] = {
      {"header, a blank row still takes a number",
       "Part Number,Description,Qty\nP-1,Bolt,4\n,,\nP-2, Nut ,x\n",
       {item("P-1", "Bolt", 4, 1), item("P-2", "Nut", std::nullopt, 3)}},
      {"no header: cells 1 and 2", "P-1,Bolt,4\nP-2,Nut\n",
       {item("P-1", "Bolt", std::nullopt, 1), item("P-2", "Nut", std::nullopt, 2)}},
      {"Name and Qty: the name is the part number, the quantity the description",
       "Name,Qty\nFrame rail,2\n", {item("Frame rail", "2", 2, 1)}},
      {"CRLF", "pn,qty\r\nA,1\r\nB,2\r\n", {item("A", "", 1, 1), item("B", "", 2, 2)}},
      {"CR alone", "pn,qty\rA,1\rB,2", {item("A", "", 1, 1), item("B", "", 2, 2)}},
      {"LF alone", "pn,qty\nA,1\nB,2\n", {item("A", "", 1, 1), item("B", "", 2, 2)}},
      {"leading zeros and decimals stay as written", "pn,description\n00123,2.50\n\"00124\",x\n",
       {item("00123", "2.50", std::nullopt, 1), item("00124", "x", std::nullopt, 2)}},
      {"quantity with blanks, unit and manufacturer",
       "Item,Qty,UOM,Vendor\nB-1, 2.5 ,ea,  \nB-2,1\n",
       {item("B-1", "", 2.5, 1, "ea", ""), item("B-2", "", 1, 2)}},
      {"a key containing an alias: unit price is the unit",
       "pn,unit price\nA,9.99\n", {item("A", "", std::nullopt, 1, "9.99")}},
      {"byte-order mark and Latin-1 bytes", "\xEF\xBB\xBFpn,description\nA,Caf\xE9\n",
       {item("A", "Caf\xC3\xA9", std::nullopt, 1)}},
      {"text after a closing quote stays in its cell, the lines after it kept",
       "pn,description,qty\nD-1,\"1/2\" drywall,12\nD-2,Tape,3\n",
       {item("D-1", "1/2 drywall", 12, 1), item("D-2", "Tape", 3, 2)}},
      {"empty text", "", {}},
      {"only a header", "Part Number,Qty\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parser().parseCsv(c.text), c.want) << c.name;
}

TEST(BomParserServiceTest, ReadsXml) {
  // The name is settled first and the form second. ItemNumber as an attribute therefore beats a
  // Number child, while for one and the same name the child's text wins over the attribute unless
  // it is blank.
  const LinesCase cases[] = {
      {"Row elements: an empty part number drops the row, its number stays used",
       "<bom><Row><PartNumber>A</PartNumber><Qty>2</Qty><UOM>ea</UOM></Row>"
       "<Row><Description>only text</Description></Row>"
       "<x><Row Number='C' Name='Cap' Vendor='Acme'/></x></bom>",
       {item("A", "", 2, 1, "ea"), item("C", "Cap", std::nullopt, 3, std::nullopt, "Acme")}},
      {"item elements keep a line with a description only",
       "<bom><item><description>only text</description></item>"
       "<item partNumber='B' qty='x'/></bom>",
       {item("", "only text", std::nullopt, 1), item("B", "", std::nullopt, 2)}},
      {"groups one after the other: item, part, BOMItem, Component",
       "<bom><Component id='4'/><part id='2'/><item id='1'/><BOMItem id='3'/></bom>",
       {item("1", "", std::nullopt, 1), item("2", "", std::nullopt, 2),
        item("3", "", std::nullopt, 3), item("4", "", std::nullopt, 4)}},
      {"child text over attribute, blank child falls back",
       "<bom><Row PartNumber='attr'><PartNumber> child </PartNumber></Row>"
       "<Row PartNumber='attr2'><PartNumber>  </PartNumber></Row></bom>",
       {item("child", "", std::nullopt, 1), item("attr2", "", std::nullopt, 2)}},
      {"an earlier name beats a later one, whichever form",
       "<bom><Row ItemNumber='early'><Number>late</Number></Row></bom>",
       {item("early", "", std::nullopt, 1)}},
      {"not well-formed", "<bom><Row><PartNumber>A</Row>", {}},
      {"no known elements", "<bom><thing/></bom>", {}},
  };
  // Text that is not well-formed gives the same empty list as text without known elements; the
  // part number A that came before the error is not kept.
  for (const auto& c : cases) EXPECT_EQ(parser().parseXml(c.text), c.want) << c.name;
}

TEST(BomParserServiceTest, ChoosesTheReaderByNameThenByContent) {
  // The leading blanks and line break make the content check skip white space before it looks for
  // "<".
  const std::string xml = "  \n<bom><item id='X'/></bom>";
  const std::string csv = "pn,qty\nY,1\n";
  // The first part number is enough to tell the readers apart. The XML reader finds X, while the
  // CSV reader takes the same text as a row without a header and returns the raw tags as a part
  // number.
  struct Case {
    const char* name;
    std::string text, fileName, wantFirst;
  } cases[] = {
      {"txt starting with <", xml, "parts.txt", "X"},
      {"upper-case .XML", xml, "PARTS.XML", "X"},
      {"csv name is always CSV", xml, "parts.csv", "<bom><item id='X'/></bom>"},
      {"no extension, CSV text", csv, "parts", "Y"},
      {"xml name, CSV text gives nothing", csv, "parts.xml", ""},
  };
  for (const auto& c : cases) {
    const auto lines = parser().parseFile(c.text, c.fileName);
    // front() on an empty vector is undefined, so an empty list is turned into "" first.
    EXPECT_EQ(lines.empty() ? "" : lines.front().partNumber, c.wantFirst) << c.name;
  }
}

TEST(BomParserServiceTest, ComparesWithInventoryByTheStrongestRule) {
  // The order of the parts works against the strength of the rules: BOLT-9 comes first and its
  // description holds "bolt", yet a line with number AB-1 and description "bolt" must find the
  // second part.
  const std::vector<base::Json> parts = {
      {{"part_number", "BOLT-9"}, {"description", "Hex bolt M8"}, {"quantity", 40}},
      {{"part_number", "AB-1"}, {"description", "Bracket"}, {"quantity", 3.5}},
      {{"mfg_part_number", "MX-77"}, {"description", "Acme valve MX-77"}, {"part_type", "Acme"}},
      {{"part_number", "Q-1"}, {"mfg_part_number", "CR-5"}, {"description", "Relay"},
       {"part_type", "Bosch"}, {"quantity", nullptr}},
      {{"part_number", "V-2"}, {"mfg_part_number", "vx-9"}, {"description", "Acme valve MX-77"}},
  };
  // The quantity is the stock of the part, not the amount on the line: AB-1 asks for 1 and expects
  // 3.5. None can also belong to a matched part, as with CR-5, whose stock is null, so only the
  // rule tells whether there was a match.
  struct Case {
    const char* name;
    BomLineItem line;
    std::optional<std::string> rule;
    std::optional<double> quantity;
  } cases[] = {
      {"ab-1 against AB-1", item("ab-1", "", 1, 1), "part_number", 3.5},
      {"the exact number beats an earlier description match", item("AB-1", "bolt", 1, 2),
       "part_number", 3.5},
      {"a part without a number is keyed by its manufacturer's number", item("mx-77", "", 1, 3),
       "part_number", std::nullopt},
      {"manufacturer's number", item("CR-5", "", 1, 4), "mfg_part_number", std::nullopt},
      {"a description holding only part of the number", item("MX-77x", "", 1, 5, {}, "acme"),
       std::nullopt, std::nullopt},
      {"manufacturer and number in a description, first part holding both",
       item("valve", "", 1, 6, {}, "ACME"), "manufacturer_description", std::nullopt},
      {"description", item("", "HEX BOLT", 1, 8), "description", 40},
      {"nothing", item("nope", "nothing like it", 1, 9), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto rows = parser().compareWithInventory({c.line}, parts);
    // Stops the test before rows[0] is read from a list of another size.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].line, c.line) << c.name;
    EXPECT_EQ(rows[0].matched, c.rule.has_value()) << c.name;
    EXPECT_EQ(rows[0].matchedBy, c.rule) << c.name;
    EXPECT_EQ(rows[0].inventoryQuantity, c.quantity) << c.name;
  }
  // The cross reference holds only where the manufacturer's number already matches.
  EXPECT_EQ(parser().compareWithInventory({item("Y", "", 1, 1, {}, "bosch")},
                                          {{{"part_number", "Y1"}, {"mfg_part_number", "y"},
                                            {"part_type", "Bosch"}}})[0]
                .matchedBy,
            "mfg_part_number");
}

TEST(BomParserServiceTest, AQuantityThatIsNoNumberReachesTheCaller) {
  // The number has to match first, since the stock is read from the matched part. A null stock is
  // accepted as unknown, but the text "many" must end the call.
  EXPECT_THROW(parser().compareWithInventory({item("A", "", 1, 1)},
                                             {{{"part_number", "A"}, {"quantity", "many"}}}),
               base::JsonTypeError);
  EXPECT_TRUE(parser().compareWithInventory({}, {}).empty());
}

TEST(BomLineItemTest, JsonKeys) {
  // Absent values must appear as null and not be left out. Comparing the whole object also catches
  // a key that was added or renamed.
  const auto json = item("A", "Bolt", std::nullopt, 3, "ea").toJson();
  EXPECT_EQ(json, (base::Json{{"part_number", "A"}, {"description", "Bolt"}, {"quantity", nullptr},
                              {"unit", "ea"}, {"manufacturer", nullptr}, {"line_number", 3},
                              {"drawing_url", nullptr}, {"drawing_rev", nullptr}}));
}

}  // namespace
}  // namespace app
