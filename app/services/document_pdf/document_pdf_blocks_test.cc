// The document building blocks: printable texts, the client, supplier and seller address rules,
// and the tables and signing lines read back from rendered pages.
#include "app/services/document_pdf/document_pdf_blocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/build_paths.h"
#include "platform/pdf/testing/pdf_read.h"

namespace app {
namespace {

using base::Json;
using pdf::testing::missingInOrder;

// The fonts are read from the source tree on the first call and kept in a static pointer, so the
// returned reference holds for the rest of the run and later renders reuse the same set.
const pdf::FontSet& fonts() {
  static const std::shared_ptr<pdf::FontSet> set =
      pdf::FontSet::load({base::testing::sourcePath("assets/fonts")});
  return *set;
}

// Blocks go through the real pdf::render, so the tests check what lands on a page and not the
// block structures. The creation date is a fixed string, which keeps the clock out of the
// document.
pdf::Bytes renderBlocks(std::vector<pdf::Block> body) {
  pdf::Document doc;
  doc.body = std::move(body);
  doc.creationDate = "2026-03-01T10:00:00";
  return pdf::render(doc, fonts());
}

// Poppler's text of page 1 with every run of white space made one blank.
std::string flatText(const pdf::Bytes& bytes) {
  pdf::testing::Read read(bytes);
  std::string out;
  // A blank is only noted here and written in front of the next visible character, so white space
  // at either end leaves nothing behind: " a \n b " becomes "a b". The tests that compare the
  // whole page text depend on this.
  bool blank = false;
  for (char c : read.allText()) {
    if (c == ' ' || c == '\n' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Each typographic character is replaced on its own and runs are not merged: two em dashes give
// "--". The ellipsis is the one case here that grows, from one character to three. A missing value
// and an empty string both give "".
TEST(PdfSafeText, TypographicCharactersBecomeAscii) {
  struct Case {
    std::optional<std::string> in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {std::nullopt, ""},
      {"", ""},
      {"Brake job \u2014 front \u2013 rear", "Brake job - front - rear"},
      {"\u22125 \u00B7 \u2022 item", "-5 - - item"},
      {"\u2018single\u2019 \u201Cdouble\u201D", "'single' \"double\""},
      {"wait\u2026", "wait..."},
      {"no\u00A0break", "no break"},
      // Everything else is kept, accents and symbols included.
      {"Caf\u00E9 \u20AC5 \u00BD \u65E5", "Caf\u00E9 \u20AC5 \u00BD \u65E5"},
      {"\u2014\u2014", "--"},
  };
  for (const auto& c : cases) EXPECT_EQ(pdfSafeText(c.in), c.out) << c.out;
}

// A company name wins over the person's name, and an empty one falls through to first and last
// name. A missing row is named "Client", while a row that exists but holds no name gives an empty
// string. Address parts are joined with commas, and absent parts leave no stray comma.
TEST(DocumentPdfParties, ClientNameAndAddressLines) {
  struct Case {
    std::optional<Json> row;
    std::string name;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "Client", {}},
      {Json{{"company_name", "Acme \u2014 Fleet"}, {"first_name", "Rae"}}, "Acme - Fleet", {}},
      {Json{{"company_name", ""}, {"first_name", "Rae"}, {"last_name", "Lind"}}, "Rae Lind", {}},
      {Json{{"last_name", "Lind"}}, "Lind", {}},
      {Json::object(), "", {}},
      {Json{{"street", "1 Main St"},
            {"unit", "Apt 2"},
            {"city", "Ames"},
            {"state", "IA"},
            {"zip", "50010"}},
       "",
       {"1 Main St, Apt 2", "Ames, IA, 50010"}},
      // A unit without a street prints nothing; the place line takes what is there.
      {Json{{"unit", "Apt 2"}, {"zip", "02134"}}, "", {"02134"}},
      {Json{{"street", "1 Main St"}, {"unit", ""}, {"state", "IA"}}, "", {"1 Main St", "IA"}},
  };
  for (const auto& c : cases) {
    // The row is built only when the case has one, so std::nullopt reaches both functions as "no
    // client" and not as an empty row; the two give different names.
    const auto row = c.row ? std::optional(ClientsRow(*c.row)) : std::nullopt;
    EXPECT_EQ(_clientName(row), c.name) << (c.row ? c.row->dump() : "none");
    EXPECT_EQ(_clientAddressLines(row), c.lines) << (c.row ? c.row->dump() : "none");
  }
}

// Suppliers follow the same two-line shape as clients, read from columns with the supplier_
// prefix: street and unit first, then city, state and ZIP. A line with no parts is left out, so a
// state alone gives the single line "OR".
TEST(DocumentPdfParties, SupplierAddressLines) {
  struct Case {
    std::optional<Json> row;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {}},
      {Json::object(), {}},
      {Json{{"supplier_city", "Boston"}, {"supplier_zip", "02134"}}, {"Boston, 02134"}},
      {Json{{"supplier_street", "9 Dock Rd"}, {"supplier_unit", "Bay 4"}}, {"9 Dock Rd, Bay 4"}},
      {Json{{"supplier_street", "9 Dock Rd"},
            {"supplier_city", "Salem"},
            {"supplier_state", "OR"},
            {"supplier_zip", "97301-4410"}},
       {"9 Dock Rd", "Salem, OR, 97301-4410"}},
      {Json{{"supplier_state", "OR"}}, {"OR"}},
  };
  for (const auto& c : cases) {
    const auto row = c.row ? std::optional(SupplierRow(*c.row)) : std::nullopt;
    EXPECT_EQ(_supplierAddressLines(row), c.lines) << (c.row ? c.row->dump() : "none");
  }
}

TEST(DocumentPdfParties, SellerContactTakesEachPartFromTheLocationElseTheCompany) {
  // The blanks around the street and the email are deliberate input: the expected values have
  // none, so the parts must be trimmed when they are combined.
  const CompanyContact company{.companyName = "Acme",
                               .street = " 1 Main St ",
                               .city = "Ames",
                               .state = "IA",
                               .zip = "50010",
                               .phone = "555-0100",
                               .email = " office@acme.test "};
  struct Case {
    std::optional<Json> location;
    std::optional<CompanyContact> company;
    _SellerContact want;
  };
  // The address is one string with a line break, and a blank, not a comma, stands between state
  // and ZIP. In the second case the state is borrowed as well: "Boone" from the site, "IA" and
  // "50010" from the company. With only a ZIP known, the address is just "50011", with no empty
  // first line.
  const std::vector<Case> cases = {
      {std::nullopt,
       company,
       {.companyName = "Acme",
        .address = "1 Main St\nAmes, IA 50010",
        .phone = "555-0100",
        .email = "office@acme.test"}},
      // A site without a ZIP or phone borrows the company's and keeps its own street.
      {Json{{"name", "North Yard"}, {"street", "7 Oak Ave"}, {"city", "Boone"}, {"zip", " "}},
       company,
       {.companyName = "Acme",
        .siteName = "North Yard",
        .address = "7 Oak Ave\nBoone, IA 50010",
        .phone = "555-0100",
        .email = "office@acme.test"}},
      {Json{{"name", "Shop"}, {"phone", "555-0199"}, {"zip", "50011"}},
       CompanyContact{.companyName = "Solo"},
       {.companyName = "Solo", .siteName = "Shop", .address = "50011", .phone = "555-0199"}},
      {Json{{"name", "Shop"}, {"street", "2 Elm"}},
       std::nullopt,
       {.siteName = "Shop", .address = "2 Elm"}},
      {std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto location =
        c.location ? std::optional(OrganizationLocationsRow(*c.location)) : std::nullopt;
    const _SellerContact got = combineSellerContact(location, c.company);
    const std::string label = c.location ? c.location->dump() : "no location";
    EXPECT_EQ(got.companyName, c.want.companyName) << label;
    EXPECT_EQ(got.siteName, c.want.siteName) << label;
    EXPECT_EQ(got.address, c.want.address) << label;
    EXPECT_EQ(got.phone, c.want.phone) << label;
    EXPECT_EQ(got.email, c.want.email) << label;
  }
}

// The discount note needs both a percent and a list price above the charge. Only Pads has both:
// 120 less 15% is 102, and 2 x 102 gives the total of 204. The line totals come from quantity
// times the charged price, as in 2.5 x 80 = 200 for Labor.
TEST(DocumentPdfTables, LineItemsShowListPriceOnlyForARealDiscount) {
  const DocumentPdfBlocks blocks("en");
  auto money = [](const char* text) { return *Money::parse(text); };
  const std::vector<_LineItem> items = {
      {.description = "Labor", .quantity = money("2.5"), .unitPrice = money("80"), .unit = "hours"},
      {.description = "Pads",
       .quantity = money("2"),
       .unitPrice = money("102"),
       .listPrice = money("120"),
       .discountPercent = money("15")},
      // A list price above the charge without a percent, and a percent with the list at the
      // charge, print plain.
      {.description = "Rotor",
       .quantity = money("1"),
       .unitPrice = money("50"),
       .listPrice = money("70")},
      {.description = "Fluid",
       .quantity = money("1"),
       .unitPrice = money("1234.5"),
       .listPrice = money("1234.5"),
       .discountPercent = money("10")},
  };
  const std::string text = flatText(renderBlocks({blocks._buildLineItemsTable(items)}));
  // The fragments stand in the order in which the page text gives them. For Pads the total $204.00
  // is read before the list note and the charged $102.00, so those two come last.
  const std::vector<std::vector<std::string>> rows = {
      {"Description", "Qty", "Unit Price", "Total"},
      {"Labor", "2.5 hours", "$80.00", "$200.00"},
      {"Pads", "2.0", "$120.00", "$204.00", "List $120.00 / 15% off", "$102.00"},
      {"Rotor", "1.0", "$50.00", "$50.00"},
      {"Fluid", "1.0", "$1,234.50", "$1,234.50"},
  };
  for (const auto& row : rows) EXPECT_EQ(missingInOrder(text, row), "") << text;
  // These two checks cover the whole table: one discount note in all, and no trace of the list
  // price of Rotor, which has no percent.
  EXPECT_EQ(pdf::testing::count(text, "% off"), 1) << text;
  EXPECT_EQ(text.find("$70.00"), std::string::npos) << text;
}

TEST(DocumentPdfTables, CustomerAndVehicleSideBySide) {
  const DocumentPdfBlocks blocks("en");
  // The values carry odd blanks and lower case on purpose. Trim is expected without its blanks,
  // VIN and plate in capitals, and the mileage grouped as 123,456.
  const ClientVehiclesRow vehicle(Json{{"year", 2019},
                                       {"make", "Ford"},
                                       {"model", "F-150"},
                                       {"trim", " XLT "},
                                       {"color", "  "},
                                       {"vin", " 1ftfw1et "},
                                       {"license_plate", "abc-123"},
                                       {"mileage", 123456}});
  const std::string text = flatText(renderBlocks(
      {blocks._buildCustomerVehicleRow("rae@example.test", {"1 Main St"}, "Rae Lind", "555-0100",
                                       vehicle),
       blocks._buildCustomerVehicleRow(std::nullopt, {}, "Solo", std::nullopt, std::nullopt)}));
  for (const char* want :
       {"Bill To", "Vehicle", "Rae Lind", "Phone: 555-0100", "Email: rae@example.test", "XLT",
        "VIN: 1FTFW1ET", "Plate: ABC-123", "Odometer: 123,456", "Solo"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
  // The label is taken from the row itself, so this test holds whatever wording displayLabel
  // chooses.
  EXPECT_NE(text.find(vehicle.displayLabel()), std::string::npos) << text;
  // Two rows were rendered and the second has no vehicle, so "Bill To" appears twice but the
  // "Vehicle" heading only once.
  EXPECT_EQ(pdf::testing::count(text, "Bill To"), 2) << text;
  EXPECT_EQ(pdf::testing::count(text, "Vehicle"), 1) << text;
}

TEST(DocumentPdfTables, UnsignedSignatureLinesShareOneHeight) {
  const DocumentPdfBlocks blocks("en");
  const auto signedAt = base::DateTime::local(2026, 3, 5, 15, 7);
  // A name made of blanks must count as no signature, just like a missing one.
  const pdf::Bytes unsignedDoc = renderBlocks({blocks._buildSignatureSection(" ", std::nullopt)});
  pdf::testing::Read read(unsignedDoc);
  const auto date = read.find(0, "Date");
  const auto time = read.find(0, "Time");
  // Both lookups must have found their caption before the next line reads through them, so the
  // test stops here if either is absent.
  ASSERT_TRUE(date && time);
  EXPECT_DOUBLE_EQ(date->top, time->top);
  // Only the heading and the three captions: no name, no date, no time.
  EXPECT_EQ(flatText(unsignedDoc), "Customer signature Signature Date Time");

  const std::string text =
      flatText(renderBlocks({blocks._buildSignatureSection(" Rae Lind ", signedAt)}));
  // The hour and "PM" are separate fragments, so the check does not depend on what kind of space
  // the time format puts between them. 15:07 is printed on the twelve-hour clock.
  EXPECT_EQ(missingInOrder(text, {"Customer signature", "Rae Lind", "Mar 5, 2026", "3:07", "PM",
                                  "Signature", "Date", "Time"}),
            "")
      << text;
}

TEST(DocumentPdfTables, PolicySectionsSkipEmptyOnes) {
  const DocumentPdfBlocks blocks("en");
  // With no sections, or only blank ones, the result is empty and not an empty column, so a caller
  // can leave out the gap as well.
  EXPECT_FALSE(blocks._buildInvoicePolicySections({}));
  EXPECT_FALSE(blocks._buildInvoicePolicySections({{" ", " "}}));
  // The middle section is blank and must vanish without a trace, and the last has no heading, so
  // its body is printed alone. The exact comparison below would show any leftover text.
  const auto column = blocks._buildInvoicePolicySections(
      {{"Warranty", "One year \u2014 parts"}, {"", ""}, {"", "Returns within 30 days"}});
  ASSERT_TRUE(column);
  const std::string text = flatText(renderBlocks({*column}));
  EXPECT_EQ(text, "Warranty One year - parts Returns within 30 days");
}

}  // namespace
}  // namespace app
