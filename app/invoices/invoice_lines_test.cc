// The invoice editor's line model: picks from parts and the pricebook, the labour and quick-add
// lines, the conversions to and from stored lines, the catalog searches, and the sums the tax is
// worked out from, including text that is no number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/invoices/invoice_line_editor.h"

namespace app {
namespace {

using base::Json;

// Only for literals that parse, since the result is dereferenced unchecked. Texts that are no
// number are tested through the drafts' fields instead.
Money m(const char* text) {
  return *Money::parse(text);
}

// The id is written last, so it wins over one given in the fields.
PartsRow part(std::int64_t id, Json fields) {
  fields["id"] = id;
  return PartsRow(std::move(fields));
}

// The category is searched together with the name, so the default matters: "General" holds no "br"
// and adds no hits to the search tests.
ServiceItem item(std::int64_t id, std::string name, const char* base,
                 ServiceUnitType type = ServiceUnitType::flat, std::string category = "General") {
  ServiceItem i;
  i.id = id;
  i.organizationId = "org";
  i.name = std::move(name);
  i.category = std::move(category);
  i.unitType = type;
  i.basePrice = m(base);
  return i;
}

// Sets the three texts and nothing else. Part, item and unit stay unset, so the unit of such a
// line comes from its words unless a test links it.
std::shared_ptr<InvoiceLineDraft> draft(const std::string& description, const std::string& qty,
                                        const std::string& price) {
  auto d = std::make_shared<InvoiceLineDraft>();
  d->descriptionController->setText(description);
  d->quantityController->setText(qty);
  d->unitPriceController->setText(price);
  return d;
}

TEST(InvoiceLineDraft, TakingAPartKeepsAPositiveQuantityAndCountsInPieces) {
  struct Case {
    const char* quantity;
    const char* expected;
  };
  // A quantity above 0 is kept character for character, even with the spaces of " 2.5 ". Zero,
  // negative, empty and unreadable texts become "1", so the picked part can be saved straight
  // away.
  for (const Case c :
       {Case{"3", "3"}, {"0", "1"}, {"", "1"}, {"abc", "1"}, {"-2", "1"}, {" 2.5 ", " 2.5 "}}) {
    SCOPED_TRACE(c.quantity);
    auto d = draft("old", c.quantity, "");
    // An item link, list price and discount from an earlier pick, set here so that the checks
    // below can show the part clears them.
    d->serviceItemId = 4;
    d->listPrice = m("120");
    d->discountPercent = m("10");
    // A description of only spaces counts as none, so the part number names the line.
    d->applyPart(part(7, {{"description", "  "}, {"part_number", "BR-100"}, {"price", 12.5}}));
    EXPECT_EQ(d->quantityController->text(), c.expected);
    EXPECT_EQ(d->descriptionController->text(), "BR-100");
    EXPECT_EQ(d->unitPriceController->text(), "12.50");
    EXPECT_EQ(d->partId, 7);
    EXPECT_EQ(d->serviceItemId, std::nullopt);
    EXPECT_EQ(d->listPrice, std::nullopt);
    EXPECT_EQ(d->discountPercent, std::nullopt);
    EXPECT_EQ(d->resolvedUnit(), "ea");
    EXPECT_EQ(quantityLabelForUnit(d->resolvedUnit()), "Qty (ea)");
  }
  auto d = draft("", "1", "");
  // With neither description, number nor price the id still gives a title and the price reads
  // 0.00, so the line is not left blank.
  d->applyPart(part(9, {}));
  EXPECT_EQ(d->descriptionController->text(), "Part #9");
  EXPECT_EQ(d->unitPriceController->text(), "0.00");
}

TEST(InvoiceLineDraft, TakingAPricebookItem) {
  auto hourly = item(3, "Diagnostics", "80", ServiceUnitType::perHour);
  // The item's 2.5 hours replace the 4 already in the quantity field, because the item is sold by
  // the hour. It also carries a part link, which the draft takes over next to its own item link.
  hourly.laborHours = m("2.5");
  hourly.partId = 11;
  auto d = draft("", "4", "");
  d->applyServiceItem(hourly);
  EXPECT_EQ(d->quantityController->text(), "2.5");
  EXPECT_EQ(d->unitPriceController->text(), "80.00");
  EXPECT_EQ(d->unit, "hours");
  EXPECT_EQ(d->serviceItemId, 3);
  EXPECT_EQ(d->partId, 11);
  EXPECT_EQ(quantityLabelForUnit(d->unit), "Hours");
  EXPECT_EQ(unitPriceLabelForUnit(d->unit), "Rate / hr");

  // Other items keep the quantity; the unit follows the unit type; a list price shows through.
  auto tile = item(5, "Tile floor", "9.5", ServiceUnitType::perSqFt);
  tile.showListOnInvoice = true;
  tile.listPrice = m("10");
  d->applyServiceItem(tile);
  EXPECT_EQ(d->quantityController->text(), "2.5");
  EXPECT_EQ(d->unit, "sqft");
  EXPECT_EQ(d->partId, std::nullopt);
  EXPECT_EQ(d->listPrice, m("10"));
  // Worked out from the two prices: 9.50 against a list price of 10 is 0.50 off, or 5 percent.
  EXPECT_EQ(d->discountPercent, m("5"));
  EXPECT_EQ(quantityLabelForUnit(d->unit), "Sq ft");
  EXPECT_EQ(unitPriceLabelForUnit(d->unit), "Unit Price");

  // Typing unlinks the line again; its list price and discount stay.
  d->descriptionController->setText("Labor on tiles");
  // The unit is read afresh from the new words, so "Labor" turns sqft into hours even though the
  // rest of the text is about tiles.
  d->descriptionEdited();
  EXPECT_EQ(d->serviceItemId, std::nullopt);
  EXPECT_EQ(d->unit, "hours");
  EXPECT_EQ(d->listPrice, m("10"));
  d->descriptionController->setText("Grout");
  // "Grout" names no unit, so the earlier "hours" is cleared and not carried over, and the label
  // falls back to "Qty".
  d->descriptionEdited();
  EXPECT_EQ(d->unit, std::nullopt);
  EXPECT_EQ(quantityLabelForUnit(d->resolvedUnit()), "Qty");
}

TEST(InvoiceLineDraft, LabourAndQuickAddQuantities) {
  struct Case {
    const char* hours;
    const char* rate;
    const char* quantity;
    const char* price;
  };
  // Hours and rate fall back separately: " 2.5 " is kept next to a rate of "1e999", which is too
  // large to be a number and gives the default 85.00. Hours are written with one decimal, and the
  // rate is rounded to cents, 70.555 to 70.56.
  for (const Case c : {Case{"abc", "abc", "1.0", "85.00"},
                       {"2", "95", "2.0", "95.00"},
                       {" 2.5 ", "1e999", "2.5", "85.00"},
                       {"", "70.555", "1.0", "70.56"}}) {
    SCOPED_TRACE(c.hours);
    auto d = InvoiceLineDraft::labor("  ", c.hours, c.rate, m("85"));
    EXPECT_EQ(d->descriptionController->text(), "Labor");
    EXPECT_EQ(d->quantityController->text(), c.quantity);
    EXPECT_EQ(d->unitPriceController->text(), c.price);
    EXPECT_EQ(d->unit, "hours");
  }
  EXPECT_EQ(InvoiceLineDraft::labor(" A/C flush ", "1", "", m("85"))->descriptionController->text(),
            "A/C flush");

  // Quick-add writes hours without needless decimals, so 2 hours read "2" here where the labour
  // line above reads "2.0".
  auto hourly = item(1, "Tune-up", "85", ServiceUnitType::perHour);
  hourly.laborHours = m("2.5");
  EXPECT_EQ(InvoiceLineDraft::fromQuickAdd(hourly)->quantityController->text(), "2.5");
  hourly.laborHours = m("2");
  EXPECT_EQ(InvoiceLineDraft::fromQuickAdd(hourly)->quantityController->text(), "2");
  // An hourly item without hours still has to give a quantity that can be saved, hence 1.
  hourly.laborHours.reset();
  EXPECT_EQ(InvoiceLineDraft::fromQuickAdd(hourly)->quantityController->text(), "1");
  // A flat item counts as one piece and gets the unit "ea".
  auto flat = InvoiceLineDraft::fromQuickAdd(item(2, "Trip charge", "45"));
  EXPECT_EQ(flat->quantityController->text(), "1");
  EXPECT_EQ(flat->unitPriceController->text(), "45.00");
  EXPECT_EQ(flat->unit, "ea");
}

TEST(InvoiceLineDraft, TotalsAndTheLinesSaved) {
  struct Case {
    const char* description;
    const char* qty;
    const char* price;
    const char* total;
    bool saved;
  };
  // The total and the decision to save are separate. A quantity of -1 shows a total of -4 but is
  // not saved, while an unreadable price counts as 0 and the line is saved all the same. A credit
  // is entered as a negative price, not a negative quantity. "1,5" is no number, so its quantity
  // is 0. The total keeps its fractions: 1.5 × 4.25 is 6.375.
  for (const Case c : {Case{"Refund", "2", "-10", "-20", true},
                       {"Valve", " 1.5 ", " 4.25 ", "6.375", true},
                       {"Valve", "abc", "4", "0", false},
                       {"Valve", "1e999", "4", "0", false},
                       {"Valve", "2", "1e999", "0", true},
                       {"Valve", "0", "4", "0", false},
                       {"Valve", "-1", "4", "-4", false},
                       {"   ", "1", "4", "4", false},
                       {"Valve", "1,5", "4", "0", false}}) {
    SCOPED_TRACE(std::string(c.description) + " " + c.qty + " " + c.price);
    auto d = draft(c.description, c.qty, c.price);
    EXPECT_EQ(d->lineTotal(), m(c.total));
    EXPECT_EQ(d->toInput().has_value(), c.saved);
  }
  // Absurd amounts saturate instead of wrapping round.
  EXPECT_GT(draft("x", "99999999999999999999", "99999999999999999999")->lineTotal(), Money());

  // Only the outer spaces are trimmed; the quotes and the comma inside must come through
  // unchanged.
  auto d = draft("  6\" pipe, \"schedule 40\"  ", "2", "-10");
  d->partId = 12;
  d->serviceItemId = 3;
  d->listPrice = m("12");
  d->discountPercent = m("5");
  // Reads the texts and copies the links beside them, so a line may carry a part and an item
  // together. No unit was set: the part link gives "ea", and the plain labour draft at the end
  // gets "hours" from its description.
  const auto input = d->toInput();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->description, "6\" pipe, \"schedule 40\"");
  EXPECT_EQ(input->quantity, m("2"));
  EXPECT_EQ(input->unitPrice, m("-10"));
  EXPECT_EQ(input->amount(), m("-20"));
  EXPECT_EQ(input->partId, 12);
  EXPECT_EQ(input->serviceItemId, 3);
  EXPECT_EQ(input->listPrice, m("12"));
  EXPECT_EQ(input->discountPercent, m("5"));
  EXPECT_EQ(input->unit, "ea");
  EXPECT_FALSE(input->isOptional);
  EXPECT_EQ(input->optionGroup, std::nullopt);
  EXPECT_EQ(draft("Labor", "1", "80")->toInput()->unit, "hours");
}

TEST(InvoiceLineDraft, AStoredLineAsADraft) {
  struct Case {
    const char* quantity;
    const char* shown;
  };
  // Decimals appear only when there is a fraction, and then exactly two: 1.5 reads "1.50" and
  // 0.125 is rounded to "0.13". A stored negative quantity is shown as it is.
  for (const Case c : {Case{"1.5", "1.50"}, {"3", "3"}, {"0.125", "0.13"}, {"-2", "-2"}}) {
    SCOPED_TRACE(c.quantity);
    DocumentLineInput input{
        .description = "Hose", .quantity = m(c.quantity), .unitPrice = m("7.5")};
    EXPECT_EQ(InvoiceLineDraft::fromDocumentInput(input)->quantityController->text(), c.shown);
  }
  DocumentLineInput input{.description = "Shop labor",
                          .quantity = m("2"),
                          .unitPrice = m("95"),
                          .partId = 4,
                          .listPrice = m("100"),
                          .discountPercent = m("5"),
                          .serviceItemId = 8,
                          .unit = " lin ft "};
  // A stored unit is trimmed and comes before everything else: this line has a part and the word
  // "labor", yet stays "lin ft".
  auto d = InvoiceLineDraft::fromDocumentInput(input);
  EXPECT_EQ(d->descriptionController->text(), "Shop labor");
  EXPECT_EQ(d->unitPriceController->text(), "95.00");
  EXPECT_EQ(d->partId, 4);
  EXPECT_EQ(d->serviceItemId, 8);
  EXPECT_EQ(d->listPrice, m("100"));
  EXPECT_EQ(d->discountPercent, m("5"));
  EXPECT_EQ(d->unit, "lin ft");
  EXPECT_EQ(quantityLabelForUnit(d->unit), "Lin ft");
  // Takes the sources away one at a time. Without a stored unit the part gives "ea"; without the
  // part as well, the words "Shop labor" give "hours".
  input.unit.reset();
  EXPECT_EQ(InvoiceLineDraft::fromDocumentInput(input)->unit, "ea");
  input.partId.reset();
  EXPECT_EQ(InvoiceLineDraft::fromDocumentInput(input)->unit, "hours");
  // Round trip: the saved line is the loaded one.
  EXPECT_EQ(InvoiceLineDraft::fromDocumentInput(input)->toInput()->unitPrice, m("95"));
}

class InvoiceLineSearch : public ::testing::Test {
 protected:
  // More rows match "br" than the limit of 8 lets through, so the cut is tested too: eleven
  // pricebook items, one of them only by its category, and thirteen parts.
  void SetUp() override {
    std::vector<ServiceItem> items;
    for (int i = 0; i < 10; ++i)
      items.push_back(item(i + 1, "Brake job " + std::to_string(i), "40"));
    items.push_back(item(20, "Flush", "60", ServiceUnitType::flat, "Brakes"));
    items.push_back(item(21, "Oil change", "50"));
    std::vector<PartsRow> parts;
    for (int i = 0; i < 12; ++i)
      parts.push_back(part(100 + i, {{"description", "Brake pad " + std::to_string(i)},
                                     {"part_number", "BP-" + std::to_string(i)}}));
    // Comes after all the brake pads and has the part number "BR", so only ranking, not loaded
    // order, can put it first for "br".
    parts.push_back(part(200, {{"description", "Oil filter"}, {"part_number", "BR"}}));
    // Has no part number, and its barcode appears in no other field, so a search for those digits
    // can only succeed through the barcode.
    parts.push_back(part(201, {{"description", "Wiper"}, {"barcode", "0123456789"}}));
    catalog = InvoiceLineCatalog(std::move(items), std::move(parts));
  }
  // Turns indexes into part ids, so the expectations do not depend on where a part sits in the
  // list.
  std::vector<std::int64_t> partIds(const std::vector<std::size_t>& found) const {
    std::vector<std::int64_t> out;
    for (auto i : found) out.push_back(catalog.parts()[i].id());
    return out;
  }
  InvoiceLineCatalog catalog;
};

TEST_F(InvoiceLineSearch, SuggestionsStartAtTwoCharacters) {
  // One character gives nothing, and neither does " b ", which is three characters long but one
  // after trimming.
  EXPECT_TRUE(matchingPricebook(catalog, "b", false).empty());
  EXPECT_TRUE(matchingParts(catalog, "b", false).empty());
  EXPECT_TRUE(matchingParts(catalog, " b ", false).empty());

  // Spaces and capitals are taken off the query first. Eleven items match and the first eight come
  // back in pricebook order, without ranking.
  const auto items = matchingPricebook(catalog, " BR ", false);
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(catalog.pricebook()[items[0]].name, "Brake job 0");
  // The category counts too.
  EXPECT_EQ(matchingPricebook(catalog, "flush brakes", false).size(), 1u);

  const auto parts = matchingParts(catalog, "br", false);
  ASSERT_EQ(parts.size(), 8u);
  EXPECT_EQ(partIds(parts).front(), 200) << "an exact part number ranks first";
  EXPECT_EQ(partIds(matchingParts(catalog, "0123456789", false)), std::vector<std::int64_t>{201});

  // A line taken from the pricebook or a part suggests only the other kind.
  EXPECT_TRUE(matchingPricebook(catalog, "br", true).empty());
  EXPECT_TRUE(matchingParts(catalog, "br", true).empty());
  EXPECT_TRUE(matchingParts(InvoiceLineCatalog(), "br", false).empty());
}

TEST_F(InvoiceLineSearch, TheSearchSheetShowsEveryPartUntilAQueryNarrowsIt) {
  // The positions come back as 0, 1, 2 and so on, which shows that a blank query neither filters
  // nor reorders.
  const auto all = searchParts(catalog, "  ");
  ASSERT_EQ(all.size(), catalog.parts().size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i);
  // All twelve pads are found: the limit of 8 applies to suggestions while typing and not to the
  // sheet.
  EXPECT_EQ(searchParts(catalog, "brake pad").size(), 12u);
  EXPECT_EQ(partIds(searchParts(catalog, "wiper")), std::vector<std::int64_t>{201});
  // Parts that do not match are dropped, not just ranked last.
  EXPECT_TRUE(searchParts(catalog, "zzz-none").empty());
}

TEST(InvoiceLineEditor, LinesAddRemoveAndSum) {
  InvoiceLineEditor editor;
  ASSERT_EQ(editor.lines().size(), 1u);
  // The type is spelled out because a plain 0 would fit the position and the pointer overload
  // equally well and not compile.
  EXPECT_FALSE(editor.removeLine(std::size_t{0})) << "the last line stays";
  EXPECT_FALSE(editor.pricebookLoaded());
  editor.setPricebook({item(1, "Trip", "40")});
  // Loading the parts after the pricebook must keep the pricebook, as the two sizes below check.
  editor.setParts({part(5, {{"description", "Valve"}})});
  EXPECT_TRUE(editor.pricebookLoaded());
  EXPECT_EQ(editor.catalog()->pricebook().size(), 1u);
  EXPECT_EQ(editor.catalog()->parts().size(), 1u);

  auto& partLine = *editor.lines()[0];
  partLine.descriptionController->setText("Valve");
  partLine.quantityController->setText("2");
  partLine.unitPriceController->setText("50");
  // The link is what makes the first hint a part; the description "Valve" alone would not.
  partLine.partId = 5;
  // Of the six lines three count: 2 × 50 = 100, 50 and -30, together 120. The others fall out for
  // a blank description, a quantity of 0 and a quantity of -1.
  editor.addLine(draft("Labor", "1", "50"));
  editor.addLine(draft("Credit", "1", "-30"));
  editor.addLine(draft("", "1", "0.004"));
  editor.addLine(draft("Valve", "0", "9"));
  editor.addLine(draft("Valve", "-1", "9"));
  EXPECT_EQ(editor.subtotal(), m("120")) << "the drafts the save drops count nowhere";
  const auto hints = editor.taxableLineHints();
  ASSERT_EQ(hints.size(), 2u) << "the credit gives no hint";
  EXPECT_TRUE(hints[0].isPart);
  EXPECT_EQ(hints[0].total, m("100"));
  EXPECT_FALSE(hints[1].isPart);
  EXPECT_EQ(editor.linesToSave().size(), 3u) << "the blank and zero-quantity drafts are left out";

  // Removes the blank fourth line, which counted nowhere, so the subtotal below is still 120.
  EXPECT_TRUE(editor.removeLine(editor.lines()[3].get()));
  EXPECT_EQ(editor.lines().size(), 5u);
  // With line items on the amount's text is not read, so "abc" does no harm.
  EXPECT_EQ(invoiceSubtotal(true, editor, "abc"), m("120"));
  EXPECT_EQ(invoiceTaxableHints(true, editor).size(), 2u);
  // A lump sum: the amount's text, and no hints.
  EXPECT_EQ(invoiceSubtotal(false, editor, " 150 "), m("150"));
  EXPECT_EQ(invoiceSubtotal(false, editor, "abc"), Money());
  // A text too large to be a number is treated like "abc" and gives 0.
  EXPECT_EQ(invoiceSubtotal(false, editor, "1e999"), Money());
  EXPECT_TRUE(invoiceTaxableHints(false, editor).empty());

  // An empty load clears the old lines but leaves one blank line to type in.
  editor.replaceLines({});
  EXPECT_EQ(editor.lines().size(), 1u);
  // Loading filters nothing: the second input has only a description and still becomes a line, in
  // its place.
  editor.replaceLines({{.description = "A", .quantity = m("1")}, {.description = "B"}});
  ASSERT_EQ(editor.lines().size(), 2u);
  EXPECT_EQ(editor.lines()[1]->descriptionController->text(), "B");
}

// The invoice stores each line in cents and sums those; the editor's figures are the same.
TEST(InvoiceLineEditor, EachLineCountsInCentsAsTheInvoiceStoresIt) {
  InvoiceLineEditor editor;
  editor.replaceLines({});
  // The blank line that the empty load leaves is filled in by hand, while the second line comes
  // from draft(); both must count alike.
  auto& first = *editor.lines()[0];
  first.descriptionController->setText("Labor");
  first.quantityController->setText("2.5");
  first.unitPriceController->setText("33.33");  // 83.325, stored as 83.33
  editor.addLine(draft("Labor", "2.5", "33.33"));
  // Rounding comes before adding: 83.33 + 83.33 = 166.66, where adding first would give 83.325 × 2
  // = 166.65. The hints carry the same rounded figures, so the tax works from what the subtotal
  // shows.
  EXPECT_EQ(editor.subtotal(), m("166.66"));
  const auto hints = editor.taxableLineHints();
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_EQ(hints[0].total, m("83.33"));
  EXPECT_EQ(hints[1].total, m("83.33"));
}

}  // namespace
}  // namespace app
