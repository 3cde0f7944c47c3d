// The estimate editor's line sections headless: suggestions while typing, picks from them, the
// pricebook dialog and the add-part sheet, install labour with its snack bar, the add-labour
// dialog, removal, the add-on toggle and the markup fields for users with the right.
#include "app/estimates/estimate_line_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/tooltip.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Test values are literals that must parse, because the result is dereferenced unchecked.
Money m(const char* text) {
  return *Money::parse(text);
}

Finder byKey(const std::string& key) {
  return find::byKey(ValueKey(key));
}
// The cards share their inner keys, such as "line-price", so a field is found only through its
// card. The position is the index in editor->lines(), not the place within a section.
Finder inLine(int position, const std::string& key) {
  return find::descendant(byKey("estimate-line-" + std::to_string(position)), byKey(key));
}

// The fields come in by value, so adding the id does not touch the caller's object.
PartsRow partRow(std::int64_t id, Json fields) {
  fields["id"] = id;
  return PartsRow(fields);
}

// Leaves the unit type, hours, material cost and part link at their defaults; tests that need them
// set them on the returned item.
ServiceItem item(std::int64_t id, std::string name, const char* base,
                 std::string category = "General") {
  ServiceItem i;
  i.id = id;
  i.organizationId = "org";
  i.name = std::move(name);
  i.category = std::move(category);
  i.basePrice = m(base);
  return i;
}

// Each test gets its own fixture, and with it an empty editor and zeroed counters. A test fills
// the editor first, then calls open() with a tester it owns; as a local of the test body, the
// tester is gone before the editor and counters its callbacks point to. Checks look both at the
// drawn fields and at the editor's lines, since a pick has to reach both.
class EstimateLineCardsTest : public ::testing::Test {
 protected:
  // The window is very tall so that cards far down the scroll view, and the suggestions under
  // them, lie inside it and can be tapped without scrolling first.
  void open(WidgetTester& t, bool canEditMarkup = true) {
    t.setWindowSize({1280, 4000});
    t.pumpWidget(
        App({.home = Scaffold({.body = SingleChildScrollView(
                                   {.child = make<EstimateLineSections>(EstimateLineSectionsProps{
                                        .editor = editor,
                                        .canEditMarkup = canEditMarkup,
                                        .onChanged = [this] { ++changes; },
                                        .onTakeoff = [this] { ++takeoffs; }})})})}));
    t.pumpAndSettle();
  }
  // Reads the text handed to the drawn field rather than the controller, so a change that never
  // reached the screen fails the check.
  static std::string field(WidgetTester& t, const Finder& f) {
    return t.props<EditableTextProps>(f).text;
  }
  static std::string shownText(WidgetTester& t, const Finder& f) {
    return t.props<RawTextProps>(f).text;
  }
  // Suggestions are numbered from 0 without gaps, so the first missing key ends the count; a card
  // with none gives 0.
  static std::size_t suggestionCount(WidgetTester& t, int position) {
    std::size_t n = 0;
    while (t.exists(inLine(position, "line-suggestion-" + std::to_string(n)))) ++n;
    return n;
  }
  static std::vector<std::string> suggestionTitles(WidgetTester& t, int position) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < suggestionCount(t, position); ++i) {
      // The first Text in a suggestion is taken as its title, with a price or other details after
      // it. at(0) throws if a suggestion has no text at all, which fails the test instead of
      // reading past the end.
      auto texts = t.findAll(find::descendant(
          inLine(position, "line-suggestion-" + std::to_string(i)), find::byKind("Text")));
      out.push_back(static_cast<RenderElement*>(texts.at(0))->propsAs<RawTextProps>()->text);
    }
    return out;
  }
  // Lines in the labour section, in order of position.
  static bool inSection(WidgetTester& t, const std::string& section, int position) {
    // Works for either section, as the section is named by its key. A line that changes kind keeps
    // its position and moves from one section to the other.
    return t.exists(
        find::descendant(byKey(section), byKey("estimate-line-" + std::to_string(position))));
  }

  std::shared_ptr<EstimateLineEditor> editor = std::make_shared<EstimateLineEditor>();
  int changes = 0;
  int takeoffs = 0;
};

TEST_F(EstimateLineCardsTest, SuggestionsWhileTyping) {
  std::vector<ServiceItem> items;
  // Ten matches, two more than a card shows, so the cut at eight is visible.
  for (int i = 0; i < 10; ++i) items.push_back(item(i + 1, "Drain " + std::to_string(i), "40"));
  editor->setCatalog(items, {partRow(50, {{"description", "Drain snake"}, {"price", 25}}),
                             partRow(51, {{"description", "Faucet"}, {"price", 80}})});
  editor->addBlankPartLine();
  WidgetTester t;
  open(t);

  t.enterText(inLine(0, "line-description"), "d");
  EXPECT_EQ(suggestionCount(t, 0), 0u);  // one letter: none
  t.enterText(inLine(0, "line-description"), "dr");
  ASSERT_EQ(suggestionCount(t, 0), 8u);  // ten pricebook matches: eight, and no part
  // The first suggestion is the first catalog item, so equal matches keep the catalog's order.
  EXPECT_EQ(suggestionTitles(t, 0).front(), "Drain 0");
  EXPECT_FALSE(t.exists(find::descendant(byKey("estimate-line-0"), find::text("Drain snake"))));
  EXPECT_GT(changes, 0);

  // A part picked from the suggestions: only pricebook suggestions follow its description.
  t.enterText(inLine(0, "line-description"), "faucet");
  // The lower-case text finds "Faucet", so matching ignores case.
  ASSERT_EQ(suggestionTitles(t, 0), std::vector<std::string>{"Faucet"});
  t.tap(inLine(0, "line-suggestion-0"));
  EXPECT_EQ(editor->lines()[0]->partId, 51);
  EXPECT_EQ(field(t, inLine(0, "line-price")), "80.00");
  // The description now reads "Faucet", which no pricebook item matches, and the linked part is
  // not offered again.
  EXPECT_EQ(suggestionCount(t, 0), 0u);
  // Setting the controller's text from code is not typing, so the part link has to survive it. The
  // card is not redrawn by this alone in the test; the tap on the add-on button below does that.
  editor->lines()[0]->descriptionController->setText("Drain");
  t.tap(inLine(0, "line-addon"));  // any redraw
  EXPECT_EQ(suggestionCount(t, 0), 8u);
  EXPECT_EQ(editor->lines()[0]->partId, 51);  // set in code: still linked

  // Typing unlinks it, so parts are offered again.
  editor->setCatalog({}, editor->catalog()->catalogParts());
  // The pricebook was just emptied and the two parts kept, so a suggestion here can come only from
  // the parts.
  t.enterText(inLine(0, "line-description"), "drain");
  EXPECT_FALSE(editor->lines()[0]->partId);
  EXPECT_EQ(suggestionTitles(t, 0), std::vector<std::string>{"Drain snake"});
}

TEST_F(EstimateLineCardsTest, PickedPartAtItsMarkedUpPriceWithInstallLabor) {
  editor->defaultMarkupPercent = m("10");
  ServiceItem install = item(7, "Filter install", "0");
  install.laborHours = m("2");
  // This link is what makes picking part 60 bring in the item's two hours as a labour line.
  install.partId = 60;
  editor->setCatalog({install},
                     {partRow(60, {{"description", "Filter"}, {"price", 0}, {"cost", 20}})});
  editor->addLine(EstimateLineDraft::labor(m("1"), m("85")));
  editor->addBlankPartLine();
  editor->addBlankPartLine();
  WidgetTester t;
  open(t);

  t.enterText(inLine(1, "line-description"), "filt");
  // The pricebook item comes first; the part is offered at its cost with the default markup.
  ASSERT_EQ(suggestionTitles(t, 1), (std::vector<std::string>{"Filter install", "Filter"}));
  EXPECT_TRUE(t.exists(find::descendant(inLine(1, "line-suggestion-1"), find::text("$22.00"))));
  t.tap(inLine(1, "line-suggestion-1"));
  // The part's price of 0 does not count as a price: cost 20.00 plus 10% gives 22.00, and the
  // markup worked back from that is 2 ÷ 20 × 100 = 10.
  EXPECT_EQ(field(t, inLine(1, "line-price")), "22.00");
  EXPECT_EQ(field(t, inLine(1, "line-cost")), "20.00");
  EXPECT_EQ(field(t, inLine(1, "line-markup")), "10");
  EXPECT_EQ(t.snackBarText(), "Added install labor (2 hr) from pricebook: Filter install");
  // Three lines before the pick, plus the install labour.
  ASSERT_EQ(editor->lines().size(), 4u);
  EXPECT_TRUE(inSection(t, "estimate-labor-section", 3));
  EXPECT_EQ(field(t, inLine(3, "line-qty")), "2");
  // Lets the snack bar run out. Otherwise its message could still be up when the next pick is
  // checked for showing none.
  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();

  // The same part on the other line adds no second labour line.
  t.enterText(inLine(2, "line-description"), "filter");
  // Suggestion 0 is the pricebook item again, so index 1 is the part.
  t.tap(inLine(2, "line-suggestion-1"));
  EXPECT_EQ(editor->lines().size(), 4u);
  EXPECT_EQ(t.snackBarText(), "");

  // The install button says when nothing is linked.
  t.enterText(inLine(2, "line-description"), "Gasket");
  t.tap(inLine(2, "line-install"));
  EXPECT_EQ(t.snackBarText(), EstimateLineEditor::kNoProcessMessage);
}

// Three testers open the same editor one after another. The texts typed in the first stay in the
// lines' controllers, so the later parts of the test start from a part line that has a cost.
TEST_F(EstimateLineCardsTest, PricingFieldsAndTheMarkupRight) {
  editor->defaultMarkupPercent = m("25");
  editor->addLine(EstimateLineDraft::labor(m("1"), m("85")));
  editor->addBlankPartLine();
  {
    // The braces end this tester before the next one draws the same lines.
    WidgetTester t;
    open(t);
    EXPECT_EQ(t.props<EditableTextProps>(inLine(0, "line-qty")).decoration.labelText, "Hours");
    EXPECT_EQ(t.props<EditableTextProps>(inLine(0, "line-price")).decoration.labelText,
              "Rate / hr");
    EXPECT_EQ(t.props<EditableTextProps>(inLine(1, "line-qty")).decoration.labelText, "Qty");
    EXPECT_EQ(t.props<EditableTextProps>(inLine(1, "line-price")).decoration.labelText,
              "Unit price");
    for (const char* k : {"line-cost", "line-markup", "line-install", "line-from-pricebook"})
      EXPECT_FALSE(t.exists(inLine(0, k))) << k;  // labour never; no pricebook loaded
    EXPECT_EQ(shownText(t, inLine(1, "line-markup-note")),
              "No cost on file. Default markup is 25% when cost is entered.");

    t.enterText(inLine(1, "line-cost"), "10");
    // 10 × 1.25 = 12.50, while the markup field itself stays blank.
    EXPECT_EQ(field(t, inLine(1, "line-price")), "12.50");  // a blank markup takes the default
    t.enterText(inLine(1, "line-markup"), "15");
    // A typed markup replaces the default: 10 × 1.15 = 11.50.
    EXPECT_EQ(field(t, inLine(1, "line-price")), "11.50");
    EXPECT_EQ(shownText(t, inLine(1, "line-markup-note")),
              "Charge $11.50 includes 15% markup on cost.");
    t.enterText(inLine(1, "line-price"), "20");
    // Editing the price works the other way round: (20 − 10) ÷ 10 × 100 = 100.
    EXPECT_EQ(field(t, inLine(1, "line-markup")), "100");
    // One hour at 85 plus one part at 20.
    EXPECT_EQ(editor->total(), m("105"));
  }
  {
    WidgetTester t;
    open(t, /*canEditMarkup=*/false);
    // The line does have a cost by now, so the fields are hidden because of the missing right and
    // not for want of a value. Install labour does not depend on that right.
    EXPECT_FALSE(t.exists(inLine(1, "line-cost")));
    EXPECT_FALSE(t.exists(inLine(1, "line-markup-note")));
    EXPECT_TRUE(t.exists(inLine(1, "line-install")));
  }
  // With no default markup and the cost emptied, the note has no percentage to promise and points
  // to the settings instead.
  editor->defaultMarkupPercent = Money();
  editor->lines()[1]->costController->setText("");
  WidgetTester t;
  open(t);
  EXPECT_EQ(shownText(t, inLine(1, "line-markup-note")),
            "No cost on file. Set a default markup in Settings → Company branding.");
}

TEST_F(EstimateLineCardsTest, AddOnToggle) {
  editor->addLine(EstimateLineDraft::part("Guard", m("3"), m("100")));
  WidgetTester t;
  open(t);
  // Looks the tooltip up again on each call, because the tap redraws the card and the message
  // changes with it.
  const auto tooltip = [&t] {
    return t
        .props<TooltipPrimitiveProps>(
            find::descendant(byKey("estimate-line-0"), find::byKind("Tooltip")))
        .message;
  };
  EXPECT_EQ(tooltip(), "Mark as an optional add-on");
  t.tap(inLine(0, "line-addon"));
  EXPECT_TRUE(editor->lines()[0]->isOptional);
  // The whole 3 × 100 moves from the total to the add-on total; it is not counted in both.
  EXPECT_EQ(editor->total(), Money());
  EXPECT_EQ(editor->addOnTotal(), m("300"));
  EXPECT_EQ(tooltip(), "Customer chooses this add-on");
  // One tap reports one change.
  EXPECT_EQ(changes, 1);
}

TEST_F(EstimateLineCardsTest, AddLaborDialogAndRemoval) {
  editor->defaultHourlyRate = m("95");
  editor->addLine(EstimateLineDraft::labor(m("1"), m("95")));
  WidgetTester t;
  open(t);
  EXPECT_FALSE(t.exists(inLine(0, "line-remove")));  // the last line stays
  EXPECT_TRUE(t.exists(find::text("No parts yet. Add quantities from inventory or pricebook.")));

  t.tap(byKey("estimate-add-labor"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Rate: $95.00/hr")));
  EXPECT_EQ(field(t, byKey("labor-description")), "Labor");
  EXPECT_EQ(field(t, byKey("labor-hours")), "1");
  t.tap(byKey("labor-cancel"));
  t.pumpAndSettle();
  // The dialog opened with usable values, so an unchanged count shows that cancel drops them.
  EXPECT_EQ(editor->lines().size(), 1u);

  // "two" hours used to be added as 1 hour without a word; the dialog stays open until they read.
  t.tap(byKey("estimate-add-labor"));
  t.pumpAndSettle();
  // Spaces alone count as no description: the line added at the end of this test is named "Labor".
  t.enterText(byKey("labor-description"), "  ");
  // Each bad text has its own message. The dialog must stay open with the text as typed, so the
  // user can correct it; since it stays open, the loop can type the next text without pressing the
  // add button of the section again.
  for (const auto& [typed, why] : std::vector<std::pair<std::string, std::string>>{
           {"two", "Enter a number."}, {"0", "Zero is not allowed."}, {"", "This field is required."}}) {
    t.enterText(byKey("labor-hours"), typed);
    t.tap(byKey("labor-add"));
    t.pumpAndSettle();
    EXPECT_EQ(editor->lines().size(), 1u) << typed;
    const auto& hours = t.props<EditableTextProps>(byKey("labor-hours"));
    EXPECT_EQ(hours.decoration.errorText, why);
    EXPECT_EQ(hours.text, typed);
  }
  t.enterText(byKey("labor-hours"), "2");
  t.tap(byKey("labor-add"));
  t.pumpAndSettle();
  ASSERT_EQ(editor->lines().size(), 2u);
  EXPECT_EQ(field(t, inLine(1, "line-qty")), "2");
  EXPECT_EQ(field(t, inLine(1, "line-description")), "Labor");
  // The rate is not asked for in the dialog; it is the editor's default hourly rate.
  EXPECT_EQ(field(t, inLine(1, "line-price")), "95.00");
  EXPECT_TRUE(t.exists(inLine(0, "line-remove")));
  EXPECT_TRUE(t.exists(inLine(1, "line-remove")));

  t.tap(inLine(0, "line-remove"));
  ASSERT_EQ(editor->lines().size(), 1u);
  EXPECT_FALSE(t.exists(inLine(0, "line-remove")));
  // The line that is left is labour, so the section must not show its empty text.
  EXPECT_FALSE(t.exists(find::text("No labor lines yet.")));
}

TEST_F(EstimateLineCardsTest, AddPartWithoutCatalogOrPricebook) {
  editor->addLine(EstimateLineDraft::labor(m("1"), m("85")));
  WidgetTester t;
  open(t);
  // With neither parts nor pricebook items there is nothing to choose from, so the button adds a
  // blank part line at once and no sheet opens.
  t.tap(byKey("estimate-add-part"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey("part-sheet-cancel")));
  ASSERT_EQ(editor->lines().size(), 2u);
  EXPECT_TRUE(inSection(t, "estimate-parts-section", 1));
  EXPECT_EQ(field(t, inLine(1, "line-price")), "0.00");
  t.tap(byKey("estimate-takeoff"));
  EXPECT_EQ(takeoffs, 1);
}

TEST_F(EstimateLineCardsTest, AddPartSheetAndPricebookDialog) {
  ServiceItem hourly = item(9, "Shop hour", "0", "Labor");
  // Base price 0 makes the rate fall back to the editor's default of 90, and the 1.5 hours become
  // the quantity.
  hourly.unitType = ServiceUnitType::perHour;
  hourly.laborHours = m("1.5");
  editor->defaultHourlyRate = m("90");
  // The order matters: the dialog numbers its rows in catalog order, so pick 0 is the trip charge
  // and pick 1 the shop hour.
  editor->setCatalog({item(8, "Trip charge", "45", "Fees"), hourly},
                     {partRow(70, {{"part_number", "BR-2"}, {"price", 12}})});
  editor->addLine(EstimateLineDraft::labor(m("1"), m("90")));
  WidgetTester t;
  open(t);

  // Cancel adds nothing; "Blank part line" adds a blank one.
  t.tap(byKey("estimate-add-part"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Inventory")));
  EXPECT_TRUE(t.exists(find::text("Pricebook")));
  t.tap(byKey("part-sheet-cancel"));
  t.pumpAndSettle();
  EXPECT_EQ(editor->lines().size(), 1u);
  t.tap(byKey("estimate-add-part"));
  t.pumpAndSettle();
  t.tap(byKey("part-sheet-blank"));
  t.pumpAndSettle();
  ASSERT_EQ(editor->lines().size(), 2u);
  EXPECT_EQ(field(t, inLine(1, "line-description")), "");

  // A part from the inventory tab.
  t.tap(byKey("estimate-add-part"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::descendant(byKey("part-sheet-part-0"), find::text("$12.00"))));
  t.tap(byKey("part-sheet-part-0"));
  t.pumpAndSettle();
  ASSERT_EQ(editor->lines().size(), 3u);
  // This part has no description, so its part number serves as the title.
  EXPECT_EQ(field(t, inLine(2, "line-description")), "BR-2");
  EXPECT_EQ(field(t, inLine(2, "line-price")), "12.00");

  // A per-hour item from the pricebook dialog turns the part card into a labour card.
  t.tap(inLine(1, "line-from-pricebook"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::descendant(byKey("pricebook-pick-0"), find::text("$45.00"))));
  t.tap(byKey("pricebook-pick-1"));
  t.pumpAndSettle();
  // The position is still 1; only the section differs, because the pick changed the line's kind.
  EXPECT_TRUE(inSection(t, "estimate-labor-section", 1));
  EXPECT_EQ(field(t, inLine(1, "line-qty")), "1.5");
  EXPECT_EQ(field(t, inLine(1, "line-price")), "90.00");
  EXPECT_EQ(t.props<EditableTextProps>(inLine(1, "line-qty")).decoration.labelText, "Hours");
  EXPECT_FALSE(t.exists(inLine(1, "line-install")));

  // A pricebook item from the sheet's second tab.
  t.tap(byKey("estimate-add-part"));
  t.pumpAndSettle();
  t.tap(find::text("Pricebook"));
  t.pumpAndSettle();
  t.tap(byKey("part-sheet-item-0"));
  t.pumpAndSettle();
  ASSERT_EQ(editor->lines().size(), 4u);
  EXPECT_EQ(field(t, inLine(3, "line-description")), "Trip charge");
  // A flat item without a part link is neither labour nor a part, yet it is listed in the parts
  // section.
  EXPECT_EQ(editor->lines()[3]->kind, EstimateLineKind::other);
  EXPECT_TRUE(inSection(t, "estimate-parts-section", 3));
}

}  // namespace
}  // namespace app
