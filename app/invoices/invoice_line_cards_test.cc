// The invoice line items headless: suggestions while typing and picks from them, the pricebook
// dialog, the parts search sheet (its filter, "No parts match." and the focus it lets go of), the
// quick-add sheet adding several lines, "Add labor", removal and the labels that follow the unit.
#include "app/invoices/invoice_line_cards.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/focus.h"
#include "engine/core/navigator.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Dereferences the parse result unchecked, so pass only literals that `Money::parse` accepts.
Money m(const char* text) {
  return *Money::parse(text);
}

// Searches the whole tree, so it suits keys that occur once, such as those of the section, the
// dialogs and the sheets.
Finder byKey(const std::string& key) {
  return find::byKey(ValueKey(key));
}
// Cards repeat the same inner keys, so a lookup has to start from one card. The position is the
// line's current one and shifts when an earlier line is removed.
Finder inLine(int position, const std::string& key) {
  return find::descendant(byKey("invoice-line-" + std::to_string(position)), byKey(key));
}

// Leaves `laborHours` unset; a test that needs hours sets them on the returned item.
ServiceItem item(std::int64_t id, std::string name, const char* base, std::string category,
                 ServiceUnitType type = ServiceUnitType::flat) {
  ServiceItem i;
  i.id = id;
  i.organizationId = "org";
  i.name = std::move(name);
  i.category = std::move(category);
  i.unitType = type;
  i.basePrice = m(base);
  return i;
}

class InvoiceLineCardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tuneUp = item(1, "Brake tune-up", "80", "Brakes", ServiceUnitType::perHour);
    tuneUp.laborHours = m("2.5");
    auto bleed = item(2, "Brake bleed", "60", "Brakes", ServiceUnitType::perHour);
    bleed.laborHours = m("2");
    // The two Brakes items stand apart, with the Fees item between them. A picker that keeps this
    // order therefore numbers its rows differently from one that groups by category.
    std::vector<ServiceItem> items = {tuneUp, item(3, "Trip charge", "45", "Fees"), bleed};
    // Eight more names with "br" bring the matches for that text to ten, more than a card lists at
    // once.
    for (int i = 0; i < 8; ++i)
      items.push_back(item(10 + i, "Brush clean " + std::to_string(i), "20", "Shop"));
    editor->setPricebook(items);
    std::vector<PartsRow> parts;
    parts.push_back(PartsRow(Json{
        {"id", 50}, {"description", "Brake rotor"}, {"part_number", "BR-1"}, {"price", 64.5}}));
    // No part number and a whole-number price: a row with just these fields must still be listed,
    // found and priced.
    parts.push_back(PartsRow(Json{{"id", 51}, {"description", "Wiper blade"}, {"price", 12}}));
    editor->setParts(parts);
  }
  // Hands the section the editor as it is at this moment, so a test that wants another one must
  // replace `editor` before calling this. The rate is a future that is already complete, which
  // gives the labour dialog 95 to start from.
  void open(WidgetTester& t) {
    t.setWindowSize({1280, 4000});
    t.pumpWidget(App(
        {.home = Scaffold(
             {.body = SingleChildScrollView(
                  {.child = make<InvoiceLineSection>(InvoiceLineSectionProps{
                       .editor = editor,
                       .onChanged = [this] { ++changes; },
                       .defaultHourlyRate =
                           [] { return base::Future<Money>::ready(Money::fromInt(95)); }})})})}));
    t.pumpAndSettle();
  }
  static std::string field(WidgetTester& t, const Finder& f) {
    return t.props<EditableTextProps>(f).text;
  }
  static std::string shown(WidgetTester& t, const Finder& f) {
    return t.props<RawTextProps>(f).text;
  }
  // Probes index 0, 1, 2 and so on and stops at the first missing key. The result is right only
  // while the indexes run without a gap: keys 0 to 7 give 8.
  static std::size_t count(WidgetTester& t, int position, const std::string& prefix) {
    std::size_t n = 0;
    while (t.exists(inLine(position, prefix + std::to_string(n)))) ++n;
    return n;
  }
  static bool labelled(WidgetTester& t, const Finder& f, const std::string& label) {
    return t.props<EditableTextProps>(f).decoration.labelText == label;
  }

  // Shared with the section under test, so a test can compare what a card shows with the line
  // behind it.
  std::shared_ptr<InvoiceLineEditor> editor = std::make_shared<InvoiceLineEditor>();
  int changes = 0;
};

TEST_F(InvoiceLineCardsTest, SuggestionsFollowTheDescription) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(byKey("invoice-quick-add")));
  EXPECT_TRUE(t.exists(inLine(0, "line-from-pricebook")));
  EXPECT_TRUE(t.exists(inLine(0, "line-search-parts")));
  EXPECT_FALSE(t.exists(inLine(0, "line-remove"))) << "one line cannot be removed";

  // One letter is too short to suggest anything; the second letter opens the lists.
  t.enterText(inLine(0, "line-description"), "b");
  EXPECT_EQ(count(t, 0, "line-pricebook-"), 0u);
  EXPECT_EQ(count(t, 0, "line-part-"), 0u);
  t.enterText(inLine(0, "line-description"), "br");
  // Ten pricebook names contain "br", so 8 is the cap on suggestions and not the number of
  // matches.
  EXPECT_EQ(count(t, 0, "line-pricebook-"), 8u);
  EXPECT_EQ(count(t, 0, "line-part-"), 1u);
  // Checks only that edits are reported, not how many calls one edit makes.
  EXPECT_GT(changes, 0);

  // A per-hour item: its hours and rate, and the labels of hours.
  t.tap(inLine(0, "line-pricebook-0"));
  EXPECT_EQ(field(t, inLine(0, "line-qty")), "2.5");
  EXPECT_EQ(field(t, inLine(0, "line-price")), "80.00");
  EXPECT_TRUE(labelled(t, inLine(0, "line-qty"), "Hours"));
  EXPECT_TRUE(labelled(t, inLine(0, "line-price"), "Rate / hr"));
  EXPECT_EQ(shown(t, inLine(0, "line-unit")), "2.5 hours");
  // 2.5 hours at 80.00 make 200.00.
  EXPECT_EQ(shown(t, inLine(0, "line-total")), "$200.00");
  EXPECT_EQ(count(t, 0, "line-pricebook-"), 0u) << "a pricebook line suggests parts only";

  // A part keeps a positive quantity and counts in pieces.
  t.enterText(inLine(0, "line-qty"), "3");
  // Matches in the middle of "Brake rotor", so part suggestions are not limited to the start of a
  // name.
  t.enterText(inLine(0, "line-description"), "rotor");
  ASSERT_EQ(count(t, 0, "line-part-"), 1u);
  t.tap(inLine(0, "line-part-0"));
  EXPECT_EQ(editor->lines()[0]->partId, 50);
  EXPECT_EQ(field(t, inLine(0, "line-qty")), "3");
  EXPECT_EQ(field(t, inLine(0, "line-description")), "Brake rotor");
  EXPECT_TRUE(labelled(t, inLine(0, "line-qty"), "Qty (ea)"));
  EXPECT_TRUE(labelled(t, inLine(0, "line-price"), "Unit Price"));
  // A line linked to a part offers no further parts, although its text still matches one.
  EXPECT_EQ(count(t, 0, "line-part-"), 0u);
  // Typing unlinks it: part suggestions come back.
  t.enterText(inLine(0, "line-description"), "Brake rotor ");
  EXPECT_EQ(editor->lines()[0]->partId, std::nullopt);
  EXPECT_EQ(count(t, 0, "line-part-"), 1u);
}

TEST_F(InvoiceLineCardsTest, ThePricebookDialogAndThePartsSheet) {
  WidgetTester t;
  open(t);
  t.tap(inLine(0, "line-from-pricebook"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Choose from pricebook")));
  // Index 1 is the second item in the order given to `setPricebook`, the trip charge with id 3. In
  // the quick-add sheet index 1 is the brake bleed.
  t.tap(byKey("pricebook-pick-1"));
  t.pumpAndSettle();
  EXPECT_EQ(field(t, inLine(0, "line-description")), "Trip charge");
  EXPECT_EQ(editor->lines()[0]->serviceItemId, 3);

  t.tap(inLine(0, "line-search-parts"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey("parts-search")));
  EXPECT_TRUE(t.exists(byKey("parts-row-0")));
  EXPECT_TRUE(t.exists(byKey("parts-row-1"))) << "an empty query shows every part";
  auto* focused = Binding::instance().focusManager().primaryFocus();
  ASSERT_NE(focused, nullptr) << "the search field takes the focus";
  t.enterText(byKey("parts-search"), "zzz");
  EXPECT_TRUE(t.exists(find::text("No parts match.")));
  t.enterText(byKey("parts-search"), "wiper");
  // Rows are numbered after filtering, so the wiper blade moves from row 1 to row 0, the row
  // tapped next.
  EXPECT_FALSE(t.exists(byKey("parts-row-1")));
  t.tap(byKey("parts-row-0"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey("parts-search")));
  // The part takes over a line that held the trip charge, and its price of 12 replaces the 45.
  EXPECT_EQ(editor->lines()[0]->partId, 51);
  EXPECT_EQ(field(t, inLine(0, "line-price")), "12.00");
  EXPECT_EQ(Binding::instance().focusManager().primaryFocus(), nullptr);

  // Closed from outside: the search field lets go of the focus as the route starts to close.
  t.tap(inLine(0, "line-search-parts"));
  t.pumpAndSettle();
  // Found while the sheet is still open, since the route is looked up from a widget inside it.
  auto& sheet = t.findOne(byKey("parts-search"));
  ASSERT_NE(Binding::instance().focusManager().primaryFocus(), nullptr);
  ModalRoute* route = ModalRoute::of(sheet);
  ASSERT_NE(route, nullptr);
  route->navigator()->removeRoute(route);
  // Checked before any pump: the focus must be gone as soon as the route is removed, not once the
  // closing has finished and the field has left the tree.
  EXPECT_EQ(Binding::instance().focusManager().primaryFocus(), nullptr);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey("parts-search")));
  EXPECT_EQ(editor->lines()[0]->partId, 51) << "nothing chosen, nothing changed";
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST_F(InvoiceLineCardsTest, QuickAddAddsSeveralLinesAndLabourAddsOne) {
  WidgetTester t;
  open(t);
  t.tap(byKey("invoice-quick-add"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add from Pricebook")));
  // The row spells out the sum: 2.5 hours at 80.00 an hour give the 200.00 expected below.
  EXPECT_TRUE(t.exists(find::text("2.5h × $80.00/hr")));
  EXPECT_TRUE(t.exists(find::text("$200.00")));
  // Groups by first appearance: Brakes (tune-up, bleed), then Fees.
  t.tap(byKey("quick-add-0"));
  t.tap(byKey("quick-add-1"));
  t.tap(byKey("quick-add-2"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add from Pricebook"))) << "the sheet stays open";
  t.tap(byKey("quick-add-done"));
  t.pumpAndSettle();
  // The blank line the editor starts with plus the three taps. Quick-add appends, so position 0 is
  // still the blank one.
  ASSERT_EQ(editor->lines().size(), 4u);
  EXPECT_EQ(field(t, inLine(1, "line-qty")), "2.5");
  EXPECT_EQ(field(t, inLine(2, "line-description")), "Brake bleed");
  // Quick-add writes whole hours without decimals, "2", while a labour line below shows the same
  // amount as "2.0".
  EXPECT_EQ(field(t, inLine(2, "line-qty")), "2");
  EXPECT_EQ(field(t, inLine(3, "line-description")), "Trip charge");
  EXPECT_EQ(field(t, inLine(3, "line-qty")), "1");
  EXPECT_TRUE(t.exists(inLine(0, "line-remove")));

  t.tap(byKey("invoice-add-labor"));
  t.pumpAndSettle();
  // The 95 comes from `defaultHourlyRate` in `open`, written with two decimals.
  EXPECT_EQ(field(t, byKey("labor-rate")), "95.00");
  // "two" hours used to be added as 1 hour without a word.
  t.enterText(byKey("labor-hours"), "two");
  t.tap(byKey("labor-add"));
  t.pumpAndSettle();
  // A refused entry adds no line and leaves the dialog open with the typed text, so it can be
  // corrected in place.
  EXPECT_EQ(editor->lines().size(), 4u);
  EXPECT_EQ(t.props<EditableTextProps>(byKey("labor-hours")).decoration.errorText,
            "Enter a number.");
  EXPECT_EQ(field(t, byKey("labor-hours")), "two");
  t.enterText(byKey("labor-hours"), "2");
  t.tap(byKey("labor-add"));
  t.pumpAndSettle();
  ASSERT_EQ(editor->lines().size(), 5u);
  EXPECT_EQ(field(t, inLine(4, "line-qty")), "2.0");
  // No description was typed, so the line carries the default one.
  EXPECT_EQ(field(t, inLine(4, "line-description")), "Labor");
  EXPECT_TRUE(labelled(t, inLine(4, "line-qty"), "Hours"));

  t.tap(byKey("invoice-add-labor"));
  t.pumpAndSettle();
  // Valid hours, so that only "Cancel" can be the reason no line is added.
  t.enterText(byKey("labor-hours"), "2");
  t.tap(byKey("labor-cancel"));
  t.pumpAndSettle();
  EXPECT_EQ(editor->lines().size(), 5u) << "cancelled: nothing added";

  // Removing down to one line; the last one stays.
  for (int i = 0; i < 4; ++i) {
    // The cards below move up after each removal, so position 0 is the next line each time. The
    // pump rebuilds them before the next tap, and four rounds take five lines down to one.
    t.tap(inLine(0, "line-remove"));
    t.pump();
  }
  EXPECT_EQ(editor->lines().size(), 1u);
  EXPECT_FALSE(t.exists(inLine(0, "line-remove")));
  t.tap(byKey("invoice-add-line"));
  t.pump();
  EXPECT_EQ(editor->lines().size(), 2u);
}

TEST_F(InvoiceLineCardsTest, WithoutPricebookOrPartsTheLinksStayAway) {
  // An editor without `setPricebook` or `setParts`, put in place before `open` passes it on.
  editor = std::make_shared<InvoiceLineEditor>();
  WidgetTester t;
  open(t);
  EXPECT_FALSE(t.exists(byKey("invoice-quick-add")));
  EXPECT_FALSE(t.exists(inLine(0, "line-from-pricebook")));
  EXPECT_FALSE(t.exists(inLine(0, "line-search-parts")));
  t.enterText(inLine(0, "line-description"), "brake");
  EXPECT_EQ(count(t, 0, "line-pricebook-"), 0u);
  t.enterText(inLine(0, "line-qty"), "2");
  // A price may be negative, as for a credit: 2 × -10 gives -20, with the sign ahead of the
  // currency symbol.
  t.enterText(inLine(0, "line-price"), "-10");
  EXPECT_EQ(shown(t, inLine(0, "line-total")), "-$20.00");
  // Nothing in "brake" implies a unit, so the label stays the plain one.
  EXPECT_TRUE(labelled(t, inLine(0, "line-qty"), "Qty"));
}

}  // namespace
}  // namespace app
