// Part labels read from recognised text, and the catalog part a reading names.
#include "app/services/scanning/part_label_reader.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Opt = std::optional<std::string>;

// Each row is one text and the whole reading expected from it. Fields left out of a row take their
// defaults, so a bare {} means no number, no description, no barcode and no drop-off label.
TEST(PartLabelReaderTest, Parse) {
  struct Case {
    const char* name;
    std::string text;
    PartLabelReading reading;
  } cases[] = {
      {"a bag label",
       "PART NO: AB-1234\nHex bolt M8 x 40\nZinc plated",
       {"AB-1234", "Hex bolt M8 x 40 Zinc plated", std::nullopt, false}},
      {"a labeled number of digits only", "Part No: 12345", {"12345", std::nullopt, std::nullopt}},
      {"digits alone are a size, not a part number", "12345", {}},
      {"the later labeled number wins, the earlier leads the description",
       "SKU: A100\r\nModel: B200",
       {"B200", "A100", std::nullopt}},
      {"a printed code loses its blanks; a second one is ignored",
       "0 12345 67890 5\n7 65432 10987 1\nWidget",
       {std::nullopt, "Widget", "012345678905"}},
      {"bin-tab chrome gives nothing",
       "Manufacturer barcode\nNo manufacturer barcode on this part\nPage 2\nQty 4\nBin tab",
       {}},
      {"a drop-off label",
       "DROP OFF\nTruck 7 bay",
       {std::nullopt, "Truck 7 bay", std::nullopt, true}},
      {"a label word running on into a letter is no label",
       "Pneumatic fitting\nModeling clay",
       {std::nullopt, "Pneumatic fitting Modeling clay", std::nullopt}},
      {"an item word likewise, but PN123 stays labeled",
       "Items in box: 4\nPN123",
       {"123", "Items in box: 4", std::nullopt}},
      {"a description label",
       "Description: Copper elbow 1/2\"\nCE-12",
       {"CE-12", "Copper elbow 1/2\"", std::nullopt}},
      {"money, dates and sizes are no part numbers", "$12.99\n12/24/2025\n3/4\" x 10", {}},
      {"the first unlabeled part number is kept",
       "XR-77 B\nQ9-12\nBrass valve",
       {"XR-77 B", "Brass valve", std::nullopt}},
      {"a labeled value whose first word is no number",
       "Part: hex cap screw",
       {"hex", "cap screw", std::nullopt}},
      {"blank text", " \n\t\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The four fields are compared one by one, not with the struct's operator==, so a failure
    // shows which field differs.
    const PartLabelReading r = PartLabelReader::parse(c.text);
    EXPECT_EQ(r.partNumber, c.reading.partNumber);
    EXPECT_EQ(r.description, c.reading.description);
    EXPECT_EQ(r.barcode, c.reading.barcode);
    EXPECT_EQ(r.isDropOffLabel, c.reading.isDropOffLabel);
  }
}

// Guards against input length breaking the parser. The filler has no line break, so it forms one
// line of over 100,000 characters, and the labeled number on the line after it must still be
// found.
TEST(PartLabelReaderTest, LongTextIsReadWithoutTrouble) {
  std::string text;
  while (text.size() < 100'000)
    text += "Pneumatic fitting 1/4 NPT brass elbow " + std::to_string(text.size());
  text += "\nPART NO: ZX-9";
  EXPECT_EQ(PartLabelReader::parse(text).partNumber, "ZX-9");
  // A run of 100,000 digits must neither throw nor pass for a part number, just as the short
  // "12345" does not.
  EXPECT_EQ(PartLabelReader::parse(std::string(100'000, '7')).partNumber, std::nullopt);
}

// Builds a catalog entry with the seldom-used fields last, so most rows can stop after the
// description. The order differs from the struct, where mfgPartNumber comes before description;
// the return statement puts the values back in field order.
PartLabelCatalogEntry entry(std::int64_t id, Opt number, Opt description, Opt barcode = {},
                            Opt mfg = {}) {
  return {id, std::move(number), std::move(mfg), std::move(description), std::move(barcode)};
}

// Keeps the order of the entries, so comparing its result checks the ranking as well as the
// membership.
std::vector<std::int64_t> ids(const std::vector<PartLabelCatalogEntry>& entries) {
  std::vector<std::int64_t> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

TEST(PartLabelResolverTest, Resolve) {
  // The entries overlap on purpose. 2 and 3 share a barcode and both start with "Copper", which
  // gives ties; "Gasket" and "silicone" occur only in 5, which gives a lone hit. Changing a
  // description can therefore move the expected result of several rows.
  const std::vector<PartLabelCatalogEntry> catalog = {
      entry(1, "AB-1234", "Hex bolt M8 x 40"),
      entry(2, "CE-12", "Copper elbow", "012345678905"),
      entry(3, "CE-13", "Copper tee", "012345678905"),
      entry(4, "V-9", "Hex bolt zinc plated"),
      entry(5, "GB-1", "Gasket blue silicone"),
      entry(6, std::nullopt, "Zinc plated washer"),
  };
  // A row with no match and no candidates expects an empty decision. A row with a match expects no
  // candidates beside it.
  struct Case {
    const char* name;
    PartLabelReading reading;
    std::optional<std::int64_t> match;
    std::vector<std::int64_t> candidates;
  } cases[] = {
      {"a part number, any punctuation", {"ab 1234", std::nullopt, std::nullopt}, 1, {}},
      {"two parts sharing the barcode are both offered",
       {std::nullopt, std::nullopt, "012345678905"},
       std::nullopt,
       {2, 3}},
      {"a maker's number matches too", {"MX-55", std::nullopt, std::nullopt}, 7, {}},
      {"a drop-off label names no part",
       {"AB-1234", std::nullopt, std::nullopt, true},
       std::nullopt,
       {}},
      {"a description too short to tell", {std::nullopt, "ab", std::nullopt}, std::nullopt, {}},
      // Every word in one description: 720 against nothing else, a sure match.
      {"ranked 720 alone", {std::nullopt, "silicone gasket", std::nullopt}, 5, {}},
      // The start of a description scores 650: offered, not taken.
      {"ranked 650 is a candidate", {std::nullopt, "gasket", std::nullopt}, std::nullopt, {5}},
      {"two at 650 are both offered", {std::nullopt, "copper", std::nullopt}, std::nullopt, {2, 3}},
      // One word of two found scores 460: below the candidates' floor.
      {"ranked 460 is nothing", {std::nullopt, "gasket red", std::nullopt}, std::nullopt, {}},
      // No exact hit on a 2-character key; ranking finds it by its number.
      {"a compact part number of 2 characters goes to ranking",
       {"V9", std::nullopt, std::nullopt},
       4,
       {}},
  };
  // Entry 7 is the only one with a maker's number, so "MX-55" can be found through that field
  // alone.
  std::vector<PartLabelCatalogEntry> withMaker = catalog;
  withMaker.push_back(entry(7, "IN-7", "Inlet", std::nullopt, "MX-55"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = PartLabelResolver::resolve(c.reading, withMaker);
    // Stops the test here on a mismatch, because the next line dereferences d.match whenever a
    // match is expected.
    ASSERT_EQ(d.match.has_value(), c.match.has_value());
    if (c.match) EXPECT_EQ(d.match->id, *c.match);
    // Order counts: the tied entries 2 and 3 must come back in catalog order.
    EXPECT_EQ(ids(d.candidates), c.candidates);
  }
  // A number of blanks only counts as missing, so the label falls through to the description,
  // which is trimmed from " Valve " to "Valve".
  EXPECT_EQ(entry(9, " ", " Valve ").label(), "Valve");
  // With neither number nor description, the id is all that is left to name the part.
  EXPECT_EQ(entry(9, std::nullopt, std::nullopt).label(), "Part 9");
}

// The rows sit on the edges of the rule: six digits pass and five do not, case and extra blanks do
// not matter, and a trailing word or the plural "Barcodes" makes it an ordinary description.
TEST(PartLabelParserTest, PlaceholderDescriptions) {
  const std::pair<const char*, bool> cases[] = {
      {"barcode  0012345678905", true}, {" Barcode 123456 ", true}, {"Barcode 12345", false},
      {"Barcode 123456 bolt", false},   {"Barcodes 123456", false}, {"", false},
  };
  for (const auto& [text, placeholder] : cases)
    EXPECT_EQ(PartLabelParser::isPlaceholderDescription(text), placeholder) << text;
}

}  // namespace
}  // namespace app
