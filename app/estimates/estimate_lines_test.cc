// The estimate editor's lines without widgets: pricing from parts and pricebook items, price and
// markup in step, stored lines and back, number texts, totals, install labour and the line list's
// picks and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/estimates/estimate_line_draft.h"
#include "app/estimates/estimate_line_editor.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

using base::Json;

// The parse result is dereferenced unchecked, so pass only literals that parse.
Money m(const char* text) {
  return *Money::parse(text);
}

// The fields are taken by value, so a case table keeps its own JSON unchanged. The id is written
// last and overrides any id among the fields.
PartsRow partRow(std::int64_t id, Json fields = Json::object()) {
  fields["id"] = id;
  return PartsRow(fields);
}

// The default base price of 0 counts as having no price of its own, which sends pricing to the
// linked part or the hourly rate. The unit type keeps its default, which the tests rely on being
// other than per hour.
ServiceItem item(std::int64_t id, std::string name, const char* base = "0") {
  ServiceItem i;
  i.id = id;
  i.organizationId = "org";
  i.name = std::move(name);
  i.basePrice = m(base);
  return i;
}

// The price stays 0 and only the hours are set, so labour made from it is charged at the editor's
// default rate. The part id is what lets a lookup by part find it.
ServiceItem process(std::int64_t id, std::string name, const char* hours,
                    std::optional<std::int64_t> partId = std::nullopt) {
  ServiceItem i = item(id, std::move(name), "0");
  i.laborHours = m(hours);
  i.partId = partId;
  return i;
}

// The ids are fixed because no test looks at them. A unit price of 10 is filled in only when the
// case gives none, so a case can still set its own.
EstimateItemsRow storedItem(Json fields) {
  fields["id"] = 1;
  fields["estimate_id"] = 9;
  if (!fields.contains("unit_price")) fields["unit_price"] = 10;
  return EstimateItemsRow(fields);
}

// Tests compare the texts in the fields, not numbers, so the count of decimals and the difference
// between "" and "0" are checked as well. The case tables fill this by position, so the order of
// members matters.
struct LineTexts {
  std::string description, qty, price, cost, markup;
};
// The result is a copy of the moment; call it again after each change to the line.
LineTexts texts(const EstimateLineDraft& line) {
  return {line.descriptionController->text(), line.qtyController->text(),
          line.unitPriceController->text(), line.costController->text(),
          line.markupController->text()};
}

TEST(EstimateLineDraftTest, CatalogPartPricing) {
  struct Case {
    const char* what;
    Json part;
    const char* defaultMarkup;
    LineTexts want;
  };
  // A stored price of 0 counts as none, so 40 at 25 % gives 50.00, and at 0 % the part sells at
  // cost. A stored price of 60 is kept and the markup is worked back from it: (60 - 40) / 40 is 50
  // %, not the default 25. The title falls from the description to the part number and then to the
  // id, and a description of blanks counts as missing.
  const Case cases[] = {
      {"cost with the default markup",
       {{"price", 0}, {"cost", 40}, {"description", "Valve"}},
       "25",
       {"Valve", "1", "50.00", "40.00", "25"}},
      {"bare cost without a markup",
       {{"price", 0}, {"cost", 40}, {"part_number", "V-1"}},
       "0",
       {"V-1", "1", "40.00", "40.00", "0"}},
      {"no price, no cost", {{"price", 0}}, "12.5", {"Part #7", "1", "0.00", "", "12.5"}},
      {"own price over cost",
       {{"price", 60}, {"cost", 40}, {"description", " "}},
       "25",
       {"Part #7", "1", "60.00", "40.00", "50"}},
      {"20 at 10 %",
       {{"cost", 20}, {"description", "Filter"}},
       "10",
       {"Filter", "1", "22.00", "20.00", "10"}},
  };
  for (const auto& c : cases) {
    auto line = EstimateLineDraft::part();
    // Set beforehand so that the check below proves applyPart clears an earlier pricebook link.
    line->serviceItemId = 3;
    line->applyPart(partRow(7, c.part), m(c.defaultMarkup));
    const LineTexts got = texts(*line);
    EXPECT_EQ(got.description, c.want.description) << c.what;
    EXPECT_EQ(got.qty, c.want.qty) << c.what;
    EXPECT_EQ(got.price, c.want.price) << c.what;
    EXPECT_EQ(got.cost, c.want.cost) << c.what;
    EXPECT_EQ(got.markup, c.want.markup) << c.what;
    EXPECT_EQ(line->partId, 7) << c.what;
    EXPECT_FALSE(line->serviceItemId) << c.what;
    EXPECT_EQ(line->kind, EstimateLineKind::part) << c.what;
  }
}

// The blocks reuse and change the same items and drafts, so their order matters: a later block may
// rely on a field set or reset above it.
TEST(EstimateLineDraftTest, PricebookItemPricing) {
  // Flat service with a material cost.
  auto flat = EstimateLineDraft::part();
  ServiceItem service = item(5, "Drain cleaning", "120");
  service.materialCost = m("80");
  flat->applyServiceItem(service, nullptr, m("85"), m("0"));
  // The draft began as a part; a flat item with no part link turns it into the other kind.
  EXPECT_EQ(flat->kind, EstimateLineKind::other);
  EXPECT_EQ(texts(*flat).price, "120.00");
  EXPECT_EQ(texts(*flat).cost, "80.00");
  // Worked back from price and cost: (120 - 80) / 80 is 50 %. The default markup passed in is 0,
  // so it can't be the source.
  EXPECT_EQ(texts(*flat).markup, "50");
  EXPECT_EQ(flat->serviceItemId, 5);
  EXPECT_FALSE(flat->partId);

  // Per hour without a price of its own: the shop rate, its hours.
  auto hourly = EstimateLineDraft::part();
  ServiceItem perHour = item(6, "Diagnostics");
  perHour.unitType = ServiceUnitType::perHour;
  perHour.laborHours = m("2.5");
  hourly->applyServiceItem(perHour, nullptr, m("95"), m("0"));
  EXPECT_EQ(hourly->kind, EstimateLineKind::labor);
  EXPECT_EQ(texts(*hourly).qty, "2.5");
  EXPECT_EQ(texts(*hourly).price, "95.00");
  // The same draft is filled a second time, so both old values must be overwritten. Without hours
  // the quantity becomes one hour, and the item's own 110 now goes before the shop rate of 95.
  perHour.laborHours.reset();
  perHour.basePrice = m("110");
  hourly->applyServiceItem(perHour, nullptr, m("95"), m("0"));
  EXPECT_EQ(texts(*hourly).qty, "1.0");
  EXPECT_EQ(texts(*hourly).price, "110.00");

  // Linked to a part: the part's cost, the part's sell price when the item has no price.
  ServiceItem linked = item(8, "Pump kit");
  linked.partId = 40;
  // The part has a cost but no price, so its sell price is 30 plus 20 %, or 36.00.
  const PartsRow pump = partRow(40, {{"cost", 30}});
  auto kit = EstimateLineDraft::part();
  kit->applyServiceItem(linked, &pump, m("85"), m("20"));
  EXPECT_EQ(kit->kind, EstimateLineKind::part);
  EXPECT_EQ(texts(*kit).price, "36.00");
  EXPECT_EQ(texts(*kit).cost, "30.00");
  EXPECT_EQ(texts(*kit).markup, "20");
  EXPECT_EQ(kit->partId, 40);
  // A part that is not loaded: the item's material cost, the item's price.
  linked.basePrice = m("50");
  linked.materialCost = m("40");
  auto unloaded = EstimateLineDraft::part();
  unloaded->applyServiceItem(linked, nullptr, m("85"), m("20"));
  EXPECT_EQ(texts(*unloaded).price, "50.00");
  EXPECT_EQ(texts(*unloaded).cost, "40.00");
  // The item's own figures give (50 - 40) / 40, or 25 %, which sets it apart from the default of
  // 20.
  EXPECT_EQ(texts(*unloaded).markup, "25");
  EXPECT_EQ(unloaded->partId, 40);
  // A loaded part whose cost is 0 keeps that cost; the item's material cost is only for a part
  // without one.
  const PartsRow freePart = partRow(40, {{"cost", 0}});
  auto free = EstimateLineDraft::part();
  free->applyServiceItem(linked, &freePart, m("85"), m("20"));
  EXPECT_EQ(texts(*free).price, "50.00");
  // A zero cost is shown as an empty text. Had the item's material cost of 40 been taken instead,
  // the markup below would read 25, not the default 20.
  EXPECT_EQ(texts(*free).cost, "");
  EXPECT_EQ(texts(*free).markup, "20");

  // The list price shows only when the item prints it.
  ServiceItem listed = item(9, "Tune-up", "120");
  listed.listPrice = m("150");
  listed.showListOnInvoice = true;
  auto withList = EstimateLineDraft::part();
  withList->applyServiceItem(listed, nullptr, m("85"), m("0"));
  EXPECT_EQ(withList->listPrice, m("150"));
  // The discount is derived from the two prices: 120 is 30 below 150, and 30 / 150 is 20 %.
  EXPECT_EQ(withList->discountPercent, m("20"));
  // Applying to the same draft again shows that a list price and discount from an earlier pick are
  // cleared, not merely left unset.
  listed.showListOnInvoice = false;
  withList->applyServiceItem(listed, nullptr, m("85"), m("0"));
  EXPECT_FALSE(withList->listPrice);
  EXPECT_FALSE(withList->discountPercent);
}

TEST(EstimateLineDraftTest, PriceAndMarkupFollowEachOther) {
  auto line = EstimateLineDraft::part("Hose");
  line->costController->setText("10");
  line->markupController->setText("15");
  line->recalcPriceFromMarkup(m("30"));
  EXPECT_EQ(texts(*line).price, "11.50");
  // An empty markup text means the default, so 10 at 30 % gives 13.00. The field itself stays
  // empty; the default is not written into it.
  line->markupController->setText("");
  line->recalcPriceFromMarkup(m("30"));
  EXPECT_EQ(texts(*line).price, "13.00");
  EXPECT_EQ(texts(*line).markup, "");
  line->markupController->setText("-20");
  line->recalcPriceFromMarkup(m("30"));
  EXPECT_EQ(texts(*line).price, "10.00");  // a negative markup charges the cost

  line->unitPriceController->setText("12.5");
  line->syncMarkupFromPrice();
  EXPECT_EQ(texts(*line).markup, "25");
  line->unitPriceController->setText("13.3333");
  line->syncMarkupFromPrice();
  // The exact markup is 33.333 %, shown with one decimal.
  EXPECT_EQ(texts(*line).markup, "33.3");

  // Without a cost neither follows.
  auto bare = EstimateLineDraft::part("Hose", m("1"), m("9"));
  bare->markupController->setText("50");
  bare->recalcPriceFromMarkup(m("30"));
  bare->syncMarkupFromPrice();
  EXPECT_EQ(texts(*bare).price, "9.00");
  EXPECT_EQ(texts(*bare).markup, "50");
}

// A part gets one price however it reaches the line: picked, through a pricebook item without a
// price, as a suggestion, or by typing its markup again.
TEST(EstimateLineDraftTest, APartHasOnePriceOnEveryPath) {
  // The cost is a double because that is how it stands in the part's row, while the markup and the
  // expected price are decimal texts.
  struct Case {
    double cost;
    const char* markup;
    const char* price;
  };
  // In doubles the large ones came to a cent less when picked than when the markup was typed.
  const Case cases[] = {{10.10, "15", "11.62"},
                        {20, "10", "22.00"},
                        {5392745.50, "15", "6201657.33"},
                        {8330493.35, "50", "12495740.03"}};
  // Three of the four prices fall exactly on half a cent and round up: 10.10 at 15 % is 11.615,
  // 5392745.50 at 15 % is 6201657.325, and 8330493.35 at 50 % is 12495740.025. A product even
  // slightly below the half would come out a cent short.
  for (const auto& c : cases) {
    // All four paths expect the same text, so the trace is needed to tell which cost and markup
    // failed.
    SCOPED_TRACE(std::to_string(c.cost) + " at " + c.markup);
    const PartsRow part = partRow(40, {{"cost", c.cost}, {"description", "Hose clamp"}});

    auto picked = EstimateLineDraft::part();
    picked->applyPart(part, m(c.markup));
    EXPECT_EQ(texts(*picked).price, c.price);

    // With a base price of 0 the item has to take the part's sell price, which is the path under
    // test.
    ServiceItem linked = item(8, "Clamp kit");
    linked.partId = 40;
    auto fromItem = EstimateLineDraft::part();
    fromItem->applyServiceItem(linked, &part, m("85"), m(c.markup));
    EXPECT_EQ(texts(*fromItem).price, c.price);

    // The catalog is a named variable because the suggestions point into it and must not outlive
    // it.
    const EstimateLineCatalog catalog({}, {part});
    const auto suggested = matchingSuggestions(catalog, "clamp", true, false, m(c.markup));
    ASSERT_EQ(suggested.size(), 1u);
    EXPECT_EQ(suggested[0].price.toString(2), c.price);

    picked->markupController->setText(c.markup);
    // The default passed here is 0, so the price can only match if it comes from the typed markup.
    picked->recalcPriceFromMarkup(m("0"));
    EXPECT_EQ(texts(*picked).price, c.price);
  }
}

TEST(EstimateLineDraftTest, StoredItemsAndBack) {
  struct Case {
    Json row;
    EstimateLineKind kind;
    const char* qty;
    const char* stored;
  };
  // A part id goes before the wording: "Labor fitting" with part 3 stays a part and is stored
  // without a prefix. Without one, the wording can make a line labour, and "Labor - " is added on
  // the way out only if the text doesn't name labour yet. A missing quantity reads as 1, and 2.5
  // from a stored row shows as "2.50".
  const Case cases[] = {
      {{{"description", "Labor - Diagnostics"}},
       EstimateLineKind::labor,
       "1",
       "Labor - Diagnostics"},
      {{{"description", "Service call"}, {"quantity", 2}},
       EstimateLineKind::other,
       "2",
       "Service call"},
      {{{"description", "Hourly rate adjustment"}, {"quantity", 2.5}},
       EstimateLineKind::labor,
       "2.50",
       "Labor - Hourly rate adjustment"},
      {{{"description", "Travel 40/hr"}}, EstimateLineKind::labor, "1", "Labor - Travel 40/hr"},
      {{{"description", "Labor fitting"}, {"part_id", 3}},
       EstimateLineKind::part,
       "1",
       "Labor fitting"},
  };
  for (const auto& c : cases) {
    // No parts are passed, so the kind has to come from the stored row alone, even for the row
    // with a part id.
    auto line = EstimateLineDraft::fromItem(storedItem(c.row), {});
    EXPECT_EQ(line->kind, c.kind) << c.row.dump();
    EXPECT_EQ(line->qtyController->text(), c.qty) << c.row.dump();
    EXPECT_EQ(line->toInput().description, c.stored) << c.row.dump();
  }

  // Every stored column comes back, the cost from the loaded part.
  auto line = EstimateLineDraft::fromItem(storedItem({{"description", "Valve"},
                                                      {"quantity", 3},
                                                      {"unit_price", 50},
                                                      {"part_id", 4},
                                                      {"service_item_id", 11},
                                                      {"list_price", 60},
                                                      {"discount_percent", 16.5},
                                                      {"is_optional", true}}),
                                          {partRow(3, {{"cost", 1}}), partRow(4, {{"cost", 40}})});
  EXPECT_EQ(texts(*line).price, "50.00");
  // Two parts are loaded and the wrong one comes first, so a lookup that ignored the id would show
  // 1.00.
  EXPECT_EQ(texts(*line).cost, "40.00");
  EXPECT_EQ(texts(*line).markup, "25");
  const DocumentLineInput input = line->toInput();
  EXPECT_EQ(input.quantity, m("3"));
  EXPECT_EQ(input.unitPrice, m("50"));
  EXPECT_EQ(input.partId, 4);
  EXPECT_EQ(input.serviceItemId, 11);
  EXPECT_EQ(input.listPrice, m("60"));
  EXPECT_EQ(input.discountPercent, m("16.5"));
  EXPECT_TRUE(input.isOptional);
  EXPECT_FALSE(input.unit);
  // A part that is not loaded, or costs nothing, leaves cost and markup empty.
  for (const auto& parts : {std::vector<PartsRow>{}, {partRow(4, {{"cost", 0}})}}) {
    // The optional flag is stored as null here and must read as false.
    auto unpriced = EstimateLineDraft::fromItem(
        storedItem({{"description", "Valve"}, {"part_id", 4}, {"is_optional", nullptr}}), parts);
    EXPECT_EQ(texts(*unpriced).cost, "");
    EXPECT_EQ(texts(*unpriced).markup, "");
    EXPECT_FALSE(unpriced->isOptional);
  }

  // Labour lines are named as labour once.
  const std::pair<const char*, const char*> labor[] = {{"Install", "Labor - Install"},
                                                       {"Shop labor", "Shop labor"},
                                                       {"  LABOR run ", "LABOR run"},
                                                       {"   ", ""}};
  // The word is found in any case and anywhere in the text, so "Shop labor" gets no prefix. A
  // description of blanks is stored as empty, not as a bare prefix.
  for (const auto& [typed, stored] : labor)
    EXPECT_EQ(EstimateLineDraft::labor(m("1"), m("85"), typed)->toInput().description, stored);
  // The same word on a part line stays as it is; the prefix belongs to labour only.
  EXPECT_EQ(EstimateLineDraft::part("Install")->toInput().description, "Install");
}

TEST(EstimateLineDraftTest, NumberTexts) {
  // Labour quantities show one decimal and part quantities two, with halves rounded up: 1.25
  // becomes "1.3" and 1.255 becomes "1.26". Whole numbers show no decimals at all.
  EXPECT_EQ(EstimateLineDraft::labor(m("2.5"), m("85"))->qtyController->text(), "2.5");
  EXPECT_EQ(EstimateLineDraft::labor(m("1.25"), m("85"))->qtyController->text(), "1.3");
  EXPECT_EQ(EstimateLineDraft::labor(m("2"), m("85"))->qtyController->text(), "2");
  EXPECT_EQ(EstimateLineDraft::labor(m("2"), m("85"))->unitPriceController->text(), "85.00");
  EXPECT_EQ(EstimateLineDraft::part("", m("1.255"), m("3"))->qtyController->text(), "1.26");
  EXPECT_EQ(texts(*EstimateLineDraft::part()).price, "0.00");

  struct Case {
    const char* qty;
    const char* price;
    const char* wantQty;
    const char* wantPrice;
  };
  // Text that can't be read falls back to 1 for a quantity but to 0 for a price, so an unfinished
  // line isn't charged. Negative numbers are accepted in both. "1,000" is the one case where the
  // two fields differ: no number as a quantity, one thousand as a price.
  const Case cases[] = {
      {"2", "10", "2", "10"},       {" 2.5 ", "10.25", "2.5", "10.25"}, {"", "", "1", "0"},
      {"1,000", "1,000", "1", "1000"},  // a price reads as its money field reads it
      {"abc", "abc", "1", "0"},         {"-", "-", "1", "0"},
      {"1e999", "1e999", "1", "0"}, {"-2", "-3.5", "-2", "-3.5"},
  };
  for (const auto& c : cases) {
    auto line = EstimateLineDraft::part("Thing");
    line->qtyController->setText(c.qty);
    line->unitPriceController->setText(c.price);
    const DocumentLineInput input = line->toInput();
    EXPECT_EQ(input.quantity, m(c.wantQty)) << c.qty;
    EXPECT_EQ(input.unitPrice, m(c.wantPrice)) << c.price;
    // The amount is the plain product without rounding to cents: 2.5 at 10.25 is 25.625.
    EXPECT_EQ(line->amount(), m(c.wantQty) * m(c.wantPrice)) << c.qty;
  }
  // Bad cost and markup texts count as none: nothing follows them.
  auto line = EstimateLineDraft::part("Thing", m("1"), m("7"));
  line->costController->setText("1e999");
  line->markupController->setText("abc");
  line->recalcPriceFromMarkup(m("10"));
  EXPECT_EQ(texts(*line).price, "7.00");
  // Now the cost can be read but the markup still can't. It counts as 0 and gives 5.00; an empty
  // text would have taken the default 10 % and given 5.50.
  line->costController->setText("5");
  line->recalcPriceFromMarkup(m("10"));
  EXPECT_EQ(texts(*line).price, "5.00");  // an unreadable markup is no markup

  // A long description with quotes and percent signs is stored as typed.
  std::string longText;
  while (longText.size() < 500) longText += "\"50% off\" 'O''Neil' %s %% ";
  // Cutting to 499 and adding a percent sign gives exactly 500 characters with no blank at either
  // end, so trimming can't shorten the text.
  longText.resize(499);
  longText += '%';
  auto quoted = EstimateLineDraft::part(longText);
  EXPECT_EQ(quoted->toInput().description, trimText(longText));
  EXPECT_EQ(quoted->toInput().description.size(), 500u);
}

// Each test gets a fresh editor: no lines, an empty catalog and a default rate of 85 until the
// test changes it.
class EstimateLineEditorTest : public ::testing::Test {
 protected:
  EstimateLineEditor editor;
};

TEST_F(EstimateLineEditorTest, TotalsKeepAddOnsApart) {
  editor.addLine(EstimateLineDraft::labor(m("2"), m("85")));
  auto& addOn = editor.addLine(EstimateLineDraft::part("Guard", m("3"), m("100")));
  // The flag is set after the line was added, which works because addLine returns the listed draft
  // itself and not a copy.
  addOn.isOptional = true;
  editor.addLine(EstimateLineDraft::part("", m("1"), m("5")));  // blank, still counted
  // 2 hours at 85 plus the blank line's 5 make 175; the add-on's 3 x 100 is left to the other sum.
  EXPECT_EQ(editor.total(), m("175"));
  EXPECT_EQ(editor.addOnTotal(), m("300"));
  const auto stored = editor.itemsToStore();
  // Three lines are in the list, but the one without a description is not stored.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].description, "Labor");
  EXPECT_TRUE(stored[1].isOptional);

  // Absurd amounts stay at the largest value.
  editor.addLine(EstimateLineDraft::part("Big", m("1e20"), m("1e20")));
  editor.addLine(EstimateLineDraft::part("Big", m("1e20"), m("1e20")));
  // Each product alone is 1e40. Only a lower bound is checked, so the test doesn't depend on the
  // exact largest value.
  EXPECT_GT(editor.total(), m("1e25"));
}

// The steps build on each other: the list grows from a part and its labour to five lines, and the
// counts check that nothing extra slipped in.
TEST_F(EstimateLineEditorTest, InstallLaborOnce) {
  editor.defaultHourlyRate = m("90");
  editor.setCatalog({process(2, "Valve install", "2", 10)},
                    {partRow(10, {{"description", "Valve"}, {"price", 30}})});
  auto& first = editor.addBlankPartLine();
  const auto notice = editor.applyPart(editor.catalog()->catalogParts()[0], first);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->text, "Added install labor (2 hr) from pricebook: Valve install");
  ASSERT_EQ(editor.lines().size(), 2u);
  const auto& labor = *editor.lines()[1];
  EXPECT_EQ(labor.kind, EstimateLineKind::labor);
  EXPECT_EQ(labor.descriptionController->text(), "Valve install");
  EXPECT_EQ(labor.qtyController->text(), "2");
  EXPECT_EQ(labor.unitPriceController->text(), "90.00");
  EXPECT_EQ(labor.serviceItemId, 2);

  // The same part again, and a labour line named after the process, add nothing.
  auto& second = editor.addBlankPartLine();
  // This time the process is found again, but the labour line already carries its service item id,
  // so no line and no notice follow.
  EXPECT_FALSE(editor.applyPart(editor.catalog()->catalogParts()[0], second));
  // With the id gone only the description can give the match. Trimmed and lower-cased it reads
  // "labor - valve install", the prefixed form of the process name.
  editor.lines()[1]->serviceItemId.reset();
  editor.lines()[1]->descriptionController->setText(" LABOR - valve install ");
  // Asking for a notice changes nothing here: the process exists and is already on the list, which
  // isn't the same as missing.
  EXPECT_FALSE(editor.attachProcessForLine(second, nullptr, true));
  EXPECT_EQ(editor.lines().size(), 3u);

  // Other kinds are left alone; a part without a process says so only when asked.
  auto& other = editor.addLine(EstimateLineDraft::labor(m("1"), m("90"), "Valve"));
  // The part id would lead to the valve process, so only the line's kind can be what stops the
  // lookup.
  other.partId = 10;
  EXPECT_FALSE(editor.attachProcessForLine(other, nullptr, true));
  auto& loose = editor.addLine(EstimateLineDraft::part("Bolt"));
  EXPECT_FALSE(editor.attachProcessForLine(loose));
  const auto missing = editor.attachProcessForLine(loose, nullptr, true);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->text, EstimateLineEditor::kNoProcessMessage);
  EXPECT_EQ(missing->duration, std::chrono::seconds(4));
  // Two valve parts, one install labour, the added labour line and the bolt: none of the last
  // three calls appended anything.
  EXPECT_EQ(editor.lines().size(), 5u);
}

TEST_F(EstimateLineEditorTest, PricebookPickBringsItsOwnLabor) {
  // A flat item with hours carries its own install labour, at its per-hour rate when it has one.
  ServiceItem kit = process(7, "Heater swap", "1.25", 20);
  kit.basePrice = m("400");
  ServiceItem hourly = process(8, "Heater swap hourly", "3", 21);
  hourly.unitType = ServiceUnitType::perHour;
  hourly.basePrice = m("120");
  editor.setCatalog({kit, hourly}, {partRow(20, {{"cost", 250}})});
  auto& line = editor.addBlankPartLine();
  const auto notice = editor.applyPricebookItem(kit, line);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->text, "Added install labor (1.3 hr) from pricebook: Heater swap");
  EXPECT_EQ(line.costController->text(), "250.00");
  // The markup is worked back from the item's price and the linked part's cost: (400 - 250) / 250
  // is 60 %.
  EXPECT_EQ(line.markupController->text(), "60");
  EXPECT_EQ(editor.lines()[1]->qtyController->text(), "1.3");
  // The labour is charged at the editor's default rate, because the 400 is a price for the whole
  // item and not for an hour.
  EXPECT_EQ(editor.lines()[1]->unitPriceController->text(), "85.00");

  // A per-hour item turns the line into labour: nothing more is added.
  auto& hours = editor.addBlankPartLine();
  // Filling makes the line labour before the process lookup, which then returns at its check of
  // the kind, although the item has 3 hours of its own.
  EXPECT_FALSE(editor.applyPricebookItem(hourly, hours));
  EXPECT_EQ(hours.kind, EstimateLineKind::labor);
  EXPECT_EQ(hours.unitPriceController->text(), "120.00");
  EXPECT_EQ(editor.lines().size(), 3u);

  // Picked from the add-part sheet: a new part line, filled, with the process found by part.
  EstimateLineEditor sheet;
  sheet.setCatalog({process(2, "Valve install", "2", 10)}, {partRow(10, {{"price", 30}})});
  // An empty pick still adds a blank part line, which is why the next pick's line is at index 1.
  EXPECT_FALSE(sheet.addPickedPart({}));
  EXPECT_TRUE(sheet.addPickedPart({.part = sheet.catalog()->catalogParts()[0]}));
  ASSERT_EQ(sheet.lines().size(), 3u);
  EXPECT_EQ(sheet.lines()[0]->descriptionController->text(), "");
  EXPECT_EQ(sheet.lines()[1]->unitPriceController->text(), "30.00");
  // The part has no description to match by name, so the process can only have been found through
  // part id 10.
  EXPECT_EQ(sheet.lines()[2]->kind, EstimateLineKind::labor);
}

TEST_F(EstimateLineEditorTest, AddAndRemoveLines) {
  editor.defaultHourlyRate = m("92.5");
  const std::pair<const char*, const char*> entries[] = {
      {"abc", "  "}, {" 2.5 ", " Trip "}, {"", "Setup"}};
  // Hours that can't be read, whether "abc" or empty, become 1, and blanks around a number or a
  // description are dropped.
  for (const auto& [hours, description] : entries) editor.addLaborLine(hours, description);
  ASSERT_EQ(editor.lines().size(), 3u);
  EXPECT_EQ(texts(*editor.lines()[0]).qty, "1");
  EXPECT_EQ(texts(*editor.lines()[0]).description, "Labor");
  EXPECT_EQ(texts(*editor.lines()[0]).price, "92.50");
  EXPECT_EQ(texts(*editor.lines()[1]).qty, "2.5");
  EXPECT_EQ(texts(*editor.lines()[1]).description, "Trip");
  EXPECT_EQ(texts(*editor.lines()[2]).qty, "1");

  // With three lines, 3 is the first position past the end, so nothing is removed.
  EXPECT_FALSE(editor.removeLine(3));
  EXPECT_TRUE(editor.removeLine(1));
  // The later lines move up: "Setup" was at 2 and is now at 1.
  EXPECT_EQ(texts(*editor.lines()[1]).description, "Setup");
  EXPECT_TRUE(editor.removeLine(0));
  EXPECT_FALSE(editor.removeLine(0));  // the last line stays
  EXPECT_EQ(editor.lines().size(), 1u);
}

// Comparing whole lists checks the order, the number and the texts of the lines in one step.
std::vector<std::string> descriptions(const EstimateLines& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(line->descriptionController->text());
  return out;
}

TEST_F(EstimateLineEditorTest, QuickPickLaysOutItsSteps) {
  // The rate differs from the 85 on the old labour lines, so the price check tells new lines from
  // leftovers.
  editor.defaultHourlyRate = m("90");
  editor.addLine(EstimateLineDraft::labor(m("2"), m("85"), "Old labour"));
  editor.addLine(EstimateLineDraft::part("Filter", m("1"), m("12")));
  editor.addLine(EstimateLineDraft::labor(m("1"), m("85"), "More labour"));
  // Parts and labour alternate so that the parts have to be gathered from between the old labour
  // lines while keeping their order.
  editor.addLine(EstimateLineDraft::part("Belt", m("2"), m("8")));

  struct Case {
    std::vector<std::string> steps;
    std::vector<std::string> labour;
    const char* hours;
  } cases[] = {
      {{"Inspect", "Clean", "Test", "Report"}, {"Inspect", "Clean", "Test", "Report"}, "0.3"},
      {{"Inspect", "Clean", "Test"}, {"Inspect", "Clean", "Test"}, "0.3"},
      {{}, {"AC Tune-up"}, "1"},
  };
  // The cases run on the same editor, so each one also has to replace the labour lines the one
  // before it made. Four steps get 0.25 hours and three get 0.33, and both show as "0.3" with one
  // decimal. Without steps a single line takes the pick's name and the whole hour.
  for (const auto& c : cases) {
    editor.applyQuickPick("AC Tune-up", c.steps);
    std::vector<std::string> want = c.labour;
    want.insert(want.end(), {"Filter", "Belt"});
    EXPECT_EQ(descriptions(editor.lines()), want) << c.labour.size();
    for (std::size_t i = 0; i < c.labour.size(); ++i) {
      EXPECT_EQ(editor.lines()[i]->kind, EstimateLineKind::labor);
      EXPECT_EQ(texts(*editor.lines()[i]).qty, c.hours);
      EXPECT_EQ(texts(*editor.lines()[i]).price, "90.00");
    }
  }
}

TEST_F(EstimateLineEditorTest, PrepChargeLineFollowsTheBlock) {
  const HostVehicleSpec fixed{
      .included = true, .prepChargeMode = HostPrepChargeMode::fixed, .prepChargeAmount = 750};
  editor.addLine(EstimateLineDraft::labor(m("1"), m("85")));
  // No prep line exists yet, so this call only appends.
  editor.replacePrepChargeLine(fixed);
  EXPECT_EQ(descriptions(editor.lines()),
            (std::vector<std::string>{"Labor", "Chassis / tractor prep"}));
  EXPECT_EQ(texts(*editor.lines()[1]).price, "750.00");
  EXPECT_EQ(texts(*editor.lines()[1]).qty, "1");
  EXPECT_EQ(editor.lines()[1]->kind, EstimateLineKind::part);
  EXPECT_EQ(editor.lines()[1]->partId, std::nullopt);

  // Replacing keeps one; a tbd block costs nothing yet.
  HostVehicleSpec tbd = fixed;
  tbd.prepChargeMode = HostPrepChargeMode::tbd;
  // An undecided charge still gives a line, with its own wording and a price of 0. The next call
  // has to recognise that wording as well to take the line away.
  editor.replacePrepChargeLine(tbd);
  EXPECT_EQ(
      descriptions(editor.lines()),
      (std::vector<std::string>{"Labor", "Chassis / tractor prep (amount to be determined)"}));
  EXPECT_EQ(texts(*editor.lines()[1]).price, "0.00");

  // No block, or one not included, takes every prep line away, typed ones too.
  editor.addLine(EstimateLineDraft::part("Chassis / tractor prep, extra wiring", m("1"), m("40")));
  editor.addLine(EstimateLineDraft::part("Tractor prep by hand", m("1"), m("40")));
  // The wording decides, not where the line came from: the typed "Chassis / tractor prep, extra
  // wiring" goes, while "Tractor prep by hand" stays because it doesn't match.
  editor.replacePrepChargeLine(std::nullopt);
  EXPECT_EQ(descriptions(editor.lines()),
            (std::vector<std::string>{"Labor", "Tractor prep by hand"}));
  HostVehicleSpec off = fixed;
  // Mode and amount are still set, so the included flag alone has to keep the line from coming
  // back.
  off.included = false;
  editor.replacePrepChargeLine(off);
  EXPECT_EQ(editor.lines().size(), 2u);
}

TEST_F(EstimateLineEditorTest, TakeoffAddsMatchedRowsAndSkipsTheRest) {
  editor.defaultMarkupPercent = m("20");
  // Only part 10 has a process, so the bolt's row must pass without any labour line.
  editor.setCatalog({process(2, "Bracket install", "0.5", 10)},
                    {partRow(10, {{"description", "Bracket"}, {"cost", 30}})});
  editor.addLine(EstimateLineDraft::labor(m("1"), m("85")));
  const PartsRow bracket = editor.catalog()->catalogParts()[0];
  // This part is not in the editor's catalog. A take-off row brings its own part, so it can be
  // added without being loaded.
  const PartsRow plain = partRow(11, {{"description", "Bolt"}, {"price", 2}});
  // Rows one and four have a part, a positive quantity and no error. The second and third each
  // carry an error and no part, and the third has a zero quantity too.
  const std::vector<TakeoffImportLine> takeoff = {
      {"A-100", m("2.5"), "Bracket, painted", bracket, m("45"), std::nullopt},
      {"Z-9", m("1"), "", std::nullopt, m("9"), "Part not in catalog"},
      {"B-1", m("0"), "", std::nullopt, std::nullopt, "Quantity must be > 0"},
      {"B-2", m("3"), "Bolt", plain, std::nullopt, std::nullopt},
  };
  const auto outcome = editor.addTakeoffLines(takeoff);
  ASSERT_EQ(outcome.added.size(), 2u);
  ASSERT_EQ(outcome.skipped.size(), 2u);
  EXPECT_EQ(outcome.skipped[0].partNumber, "Z-9");
  EXPECT_EQ(outcome.skipped[1].partNumber, "B-1");
  // Both part lines come before the install labour, though the labour belongs to the first of
  // them.
  EXPECT_EQ(descriptions(editor.lines()),
            (std::vector<std::string>{"Labor", "Bracket, painted", "Bolt", "Bracket install"}));
  const auto painted = texts(*editor.lines()[1]);
  EXPECT_EQ(painted.qty, "2.50");
  EXPECT_EQ(painted.price, "45.00");
  EXPECT_EQ(painted.cost, "30.00");
  // The row's price of 45 over a cost of 30 gives 50 %. The default of 20 % would have meant a
  // price of 36.00.
  EXPECT_EQ(painted.markup, "50");
  EXPECT_EQ(editor.lines()[1]->partId, 10);
  // Without a price of its own the catalog's stands, and the quantity is whole.
  EXPECT_EQ(texts(*editor.lines()[2]).qty, "3");
  EXPECT_EQ(texts(*editor.lines()[2]).price, "2.00");
  EXPECT_EQ(editor.lines()[3]->kind, EstimateLineKind::labor);

  // The noun follows the added count, where only 1 is singular, and the skipped part is left out
  // at zero.
  EXPECT_EQ(takeoffSummary(1, 2), "Takeoff: 1 line added, 2 skipped.");
  EXPECT_EQ(takeoffSummary(2, 0), "Takeoff: 2 lines added.");
  EXPECT_EQ(takeoffSummary(0, 1), "Takeoff: 0 lines added, 1 skipped.");
}

TEST(EstimateLineSuggestionsTest, Matching) {
  std::vector<ServiceItem> items;
  // Ten matching items are more than the limit of eight, so the cap is reached before any part is
  // looked at.
  for (int i = 0; i < 10; ++i) {
    ServiceItem it = item(i + 1, "Drain job " + std::to_string(i), "40");
    it.category = "Plumbing";
    items.push_back(it);
  }
  ServiceItem described = item(20, "Tune-up", "99");
  // The capitals check that the stored texts are lower-cased as well as the query.
  described.description = "Furnace DRAIN check";
  items.push_back(described);
  const EstimateLineCatalog catalog(
      items, {partRow(1, {{"description", "Drain snake"}, {"part_number", "DS-1"}, {"price", 30}}),
              partRow(2, {{"mfg_part_number", "XDRAIN-9"}, {"cost", 20}}),
              partRow(3, {{"part_number", "KIT-4"}, {"description", "Kit"}})});

  // The text is three characters long, but only one is left after trimming.
  EXPECT_TRUE(matchingSuggestions(catalog, " d ", false, false, m("10")).empty());
  const auto ten = matchingSuggestions(catalog, "DRAIN", false, false, m("10"));
  ASSERT_EQ(ten.size(), 8u);
  // All eight places went to pricebook items, so no part shows although two of them match.
  for (const auto& s : ten) EXPECT_TRUE(s.item && !s.part);
  EXPECT_EQ(ten[0].title, "Drain job 0");
  EXPECT_EQ(ten[0].subtitle, "Plumbing");

  // From the pricebook: only parts; the cost-only part at its marked-up price.
  const auto parts = matchingSuggestions(catalog, "drain", true, false, m("10"));
  // The second part matches only through its manufacturer's number, and in the middle of it:
  // "XDRAIN-9" contains "drain".
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].title, "Drain snake");
  EXPECT_EQ(parts[0].subtitle, "DS-1");
  // A part with a price of its own is offered at that price; the default markup isn't added to it.
  EXPECT_EQ(parts[0].price, m("30"));
  EXPECT_EQ(parts[1].title, "Part #2");
  EXPECT_EQ(parts[1].subtitle, "Inventory");
  // A cost of 20 at the default 10 % gives 22.
  EXPECT_EQ(parts[1].price, m("22"));
  EXPECT_EQ(parts[1].part->id(), 2);

  // From the catalog: only pricebook items, matched by category and description too.
  const auto fromPart = matchingSuggestions(catalog, "furnace", false, true, m("10"));
  ASSERT_EQ(fromPart.size(), 1u);
  EXPECT_EQ(fromPart[0].item->id, 20);
  // The category alone matches ten items, and the cap cuts them to eight.
  EXPECT_EQ(matchingSuggestions(catalog, "plumbing", false, true, m("0")).size(), 8u);
  // The text is a part number, and with parts left out no pricebook item contains it.
  EXPECT_TRUE(matchingSuggestions(catalog, "kit-4", false, true, m("0")).empty());
  // The two flags together leave nothing to search, even for a word both lists contain.
  EXPECT_TRUE(matchingSuggestions(catalog, "drain", true, true, m("0")).empty());
}

}  // namespace
}  // namespace app
