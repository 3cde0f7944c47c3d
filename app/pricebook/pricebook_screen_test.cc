// The pricebook screen headless over a pricebook held in memory: chips and sections, the tiles,
// the item dialog's arithmetic, saving (also when it fails), linking a part, deleting and the
// trade defaults with their confirmation.
#include "app/pricebook/pricebook_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/pricebook/pricebook_service.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Drives the pricebook screen and its item dialog through simulated taps and typing, and checks
// the dialog's arithmetic with table-driven tests that need no widgets. The screen tests share one
// fixture, whose in-memory service feeds the screen and logs what the screen asks of it. A test
// sets up items and parts, mounts the screen, acts by key or visible text, lets the tree settle,
// then compares the widgets with the service's logs. Setup has to come before mounting, because
// the first load runs then. Amounts are written as texts that Money::parse must accept, since the
// result is dereferenced directly.
Money m(const char* text) { return *Money::parse(text); }

// Sets just the fields most tests care about; the rest keep ServiceItem's defaults, so a test that
// needs a unit type, part or margin assigns it afterwards. Left out, the price is 0 and the item
// is active.
ServiceItem item(std::int64_t id, std::string category, std::string name, const char* price = "0",
                 bool active = true) {
  ServiceItem i;
  i.id = id;
  i.organizationId = "org";
  i.category = std::move(category);
  i.name = std::move(name);
  i.basePrice = m(price);
  i.isActive = active;
  return i;
}

// A pricebook in memory, kept in the service's order (category, then name, descending).
class FakePricebook : public PricebookService {
 public:
  base::Future<std::vector<ServiceItem>> listAllItems(std::optional<std::string> category) override {
    // Logged before the possible throw, so a failed load leaves an entry too. No category is
    // written as "(all)", which lets tests compare the exact sequence of loads.
    listed.push_back(category.value_or("(all)"));
    if (listError) throw std::runtime_error(*listError);
    std::vector<ServiceItem> out;
    for (const auto& i : items)
      if (!category || i.category == *category) out.push_back(i);
    // Strings compare by character code, so lowercase sorts above uppercase here: descending gives
    // "labor", "Tires", "Diagnostics", "Brakes". The chip test relies on exactly this order.
    std::sort(out.begin(), out.end(), [](const ServiceItem& a, const ServiceItem& b) {
      return a.category != b.category ? a.category > b.category : a.name > b.name;
    });
    co_return out;
  }
  base::Future<ServiceItem> createItem(NewServiceItem n) override {
    // Recorded before the failure check, so an attempt that fails still counts in `created`. Tests
    // that expect a refusal inside the dialog can therefore take an empty `created` as proof that
    // the service was not reached.
    created.push_back(n);
    if (saveError) throw std::runtime_error(*saveError);
    // The id comes from the current number of items: the first one created in an empty pricebook
    // gets 100, one created beside a single item gets 101. This stays clear of the small ids that
    // tests assign by hand.
    ServiceItem i = item(100 + static_cast<int>(items.size()), n.category, n.name);
    i.description = n.description;
    i.unitType = n.unitType;
    i.basePrice = n.basePrice;
    i.laborHours = n.laborHours;
    i.materialCost = n.materialCost;
    i.partId = n.partId;
    i.marginPercent = n.marginPercent;
    i.listPrice = n.listPrice;
    i.showListOnInvoice = n.showListOnInvoice;
    items.push_back(i);
    co_return i;
  }
  base::Future<void> updateItem(ServiceItem i) override {
    // As with creation, the attempt is logged before it can fail. Below, the stored item with the
    // same id is replaced as a whole, so whatever the caller dropped from its copy is lost; an
    // unknown id changes nothing.
    updated.push_back(i);
    if (saveError) throw std::runtime_error(*saveError);
    for (auto& existing : items)
      if (existing.id == i.id) existing = i;
    co_return;
  }
  base::Future<void> toggleActive(ServiceItem i) override {
    calls.push_back("toggle " + std::to_string(i.id));
    // Goes through updateItem, so a toggle also shows up in `updated` and fails when `saveError`
    // is set. The argument is the item as the screen holds it, and the new state is the opposite
    // of that copy's, not of the stored one's.
    co_await updateItem(i.copyWith({.isActive = !i.isActive}));
  }
  base::Future<void> deleteItem(std::int64_t id) override {
    calls.push_back("delete " + std::to_string(id));
    // An id that matches nothing removes nothing and raises no error; the call is logged either
    // way.
    std::erase_if(items, [id](const ServiceItem& i) { return i.id == id; });
    co_return;
  }
  base::Future<bool> hasItems() override {
    calls.push_back("hasItems");
    co_return !items.empty();
  }
  base::Future<int> seedFromTrade(TradeType trade, bool force) override {
    // `force` only affects the log text here: the rows are added whether or not the pricebook
    // already has items. Asking the user first is thus left to the screen, which is what the trade
    // test checks.
    calls.push_back(std::string("seed ") + std::string(tradeTypeLabel(trade)) +
                    (force ? " forced" : ""));
    int n = 0;
    for (const auto& row : seedItemsForTrade("org", trade)) {
      Json stored = row;
      // The size is read before the push, so ids run on without gaps: 500 to 511 for twelve rows
      // in an empty pricebook, and 512 for the next row after that.
      stored["id"] = 500 + static_cast<int>(items.size());
      items.push_back(ServiceItem::fromMap(stored));
      ++n;
    }
    co_return n;
  }

  std::vector<ServiceItem> items;
  // While set, loads (`listError`) or creates and updates (`saveError`) throw this text; reset()
  // makes them work again. They are separate so that a save can succeed while the reload after it
  // fails.
  std::optional<std::string> saveError, listError;
  std::vector<std::string> listed;
  std::vector<NewServiceItem> created;
  std::vector<ServiceItem> updated;
  // Toggles, deletes, emptiness checks and seedings in the order they came. Creates, plain updates
  // and loads have logs of their own and do not appear here.
  std::vector<std::string> calls;
};

Finder byKey(const std::string& key) { return find::byKey(ValueKey(key)); }

class PricebookScreenTest : public ::testing::Test {
 protected:
  void open(WidgetTester& t) {
    t.setWindowSize({1280, 1600});
    PricebookPartsLoader loader;
    // With no parts the loader stays an empty function, which is the case of a screen without a
    // parts source. The choice is made here, so `parts_` has to be filled before open(); its
    // contents are read when the loader is called.
    if (!parts_.empty())
      loader = [this] { return base::Future<std::vector<Json>>::ready(parts_); };
    t.pumpWidget(App({.home = make<PricebookScreen>(&service_, loader)}));
    t.pumpAndSettle();
  }
  // Joins the texts found inside the snack bar, and gives "" when none is showing, so comparing
  // with "" checks that no message appeared.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  static void dismissSnack(WidgetTester& t) {
    // Lets enough time pass for the message to go away; otherwise a later snackText could still
    // read the old one.
    t.pump(std::chrono::seconds(10));
    t.pumpAndSettle();
  }
  static std::optional<std::string> errorUnder(WidgetTester& t, const std::string& key) {
    return t.props<EditableTextProps>(find::descendant(byKey(key), find::byKind("EditableText")))
        .decoration.errorText;
  }
  static std::string field(WidgetTester& t, const std::string& key) {
    return t.props<EditableTextProps>(byKey(key)).text;
  }
  // Gives the texts in the order the finder meets them, so comparing the whole vector checks
  // layout order as well as content.
  static std::vector<std::string> texts(WidgetTester& t, const Finder& under) {
    std::vector<std::string> out;
    for (Element* e : t.findAll(find::descendant(under, find::byKind("Text"))))
      out.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
    return out;
  }
  static void choose(WidgetTester& t, const std::string& menuKey, const std::string& entry) {
    t.tap(byKey(menuKey));
    t.pumpAndSettle();
    // The same words may also stand on the page, for instance as a menu's current selection; the
    // last match is taken to reach the entry in the opened menu.
    t.tap(find::text(entry).last());
    t.pumpAndSettle();
  }
  static bool switchOn(WidgetTester& t, const std::string& key) {
    // A toggle without a value counts as off.
    return t.props<ToggleProps>(find::descendant(byKey(key), find::byKind("Toggle")))
        .value.value_or(false);
  }
  static std::string hint(WidgetTester& t) {
    // A missing hint widget reads as "". When present, its lines sit in a single text separated by
    // line breaks, which is why the first text is enough.
    if (!t.exists(byKey("item-hint"))) return "";
    return texts(t, byKey("item-hint")).front();
  }

  // The screen holds a plain pointer to this. As a fixture member it outlives the tester, which is
  // local to the test body.
  FakePricebook service_;
  std::vector<Json> parts_;
};

TEST_F(PricebookScreenTest, ChipsFollowTheListAndSectionsAscendByCharacterCode) {
  service_.items = {item(1, "Brakes", "Pads", "180"), item(2, "Tires", "Rotation", "25"),
                    item(3, "Tires", "Balance", "20"), item(4, "labor", "Hourly", "75"),
                    item(5, "Diagnostics", "Scan", "95", /*active=*/false)};
  WidgetTester t;
  open(t);
  // Chips in the order the categories first come (the service's descending order).
  EXPECT_EQ(texts(t, byKey("pricebook-chips")),
            (std::vector<std::string>{"All", "labor", "Tires", "Diagnostics", "Brakes"}));
  std::vector<std::string> shown;
  // Drops prices and the "flat" unit, leaving section titles and item names in display order.
  // Sections ascend while the items inside keep the service's descending order, hence "Rotation"
  // before "Balance". The inactive "Scan" is listed too.
  for (const auto& s : texts(t, byKey("pricebook-list")))
    if (s != "$0.00" && s.find('$') == std::string::npos && s != "flat") shown.push_back(s);
  EXPECT_EQ(shown, (std::vector<std::string>{"Brakes", "Pads", "Diagnostics", "Scan", "Tires",
                                             "Rotation", "Balance", "labor", "Hourly"}));

  t.tap(byKey("pricebook-chip-Tires"));
  t.pumpAndSettle();
  // The chips are built from the items just loaded, so with only tires loaded the other categories
  // have no chip.
  EXPECT_EQ(texts(t, byKey("pricebook-chips")), (std::vector<std::string>{"All", "Tires"}));
  EXPECT_FALSE(t.exists(find::text("Pads")));
  // Taking the category's last item out of use leaves it chosen, showing the empty state.
  service_.items.erase(service_.items.begin() + 1, service_.items.begin() + 3);
  // Tapping the chip that is already chosen loads again; that is how the screen notices that both
  // tire items are gone from the service.
  t.tap(byKey("pricebook-chip-Tires"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No service items yet")));
  t.tap(byKey("pricebook-empty-add"));
  t.pumpAndSettle();
  t.tap(byKey("item-cancel"));
  t.pumpAndSettle();
  // One load on opening and one per chip tap. Opening the item dialog and cancelling it adds none.
  EXPECT_EQ(service_.listed, (std::vector<std::string>{"(all)", "Tires", "Tires"}));
}

TEST_F(PricebookScreenTest, TilesShowPriceUnitSubtitleAndTheInactiveLook) {
  ServiceItem alternator = item(1, "Electrical", "Alternator", "130");
  alternator.unitType = ServiceUnitType::perHour;
  alternator.description = "Labor only";
  alternator.partId = 9;
  alternator.marginPercent = m("40.5");
  alternator.materialCost = m("1234.5");
  ServiceItem gutter = item(2, "Gutters", "Gutter install", "12");
  gutter.unitType = ServiceUnitType::perLinFt;
  ServiceItem retired = item(3, "Gutters", "Old guard", "8", /*active=*/false);
  service_.items = {alternator, gutter, retired};
  WidgetTester t;
  open(t);

  // The subtitle joins the parts that are present, with the margin rounded to a whole percent
  // (40.5 gives 41%) and the cost grouped by thousands. The gutter item below has none of them and
  // so no subtitle text at all.
  EXPECT_EQ(texts(t, byKey("pricebook-item-1")),
            (std::vector<std::string>{"Alternator",
                                      "Labor only · Linked part · 41% margin · Cost $1,234.50",
                                      "$130.00/hr", "/hr"}));
  EXPECT_EQ(texts(t, byKey("pricebook-item-2")),
            (std::vector<std::string>{"Gutter install", "$12.00/lft", "/lft"}));
  const auto name = t.props<RawTextProps>(find::text("Old guard"));
  EXPECT_EQ(name.style.decoration, TextDecoration::lineThrough);
  const auto activeName = t.props<RawTextProps>(find::text("Gutter install"));
  EXPECT_NE(activeName.style.decoration, TextDecoration::lineThrough);
  EXPECT_NE(t.props<RawTextProps>(find::text("$8.00")).style.color,
            t.props<RawTextProps>(find::text("$12.00/lft")).style.color);

  // The inactive item can be put back in use from its menu.
  t.tap(byKey("pricebook-menu-3"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Activate")));
  t.tap(find::text("Activate"));
  t.pumpAndSettle();
  // After the toggle the screen loads again, and the tile and the menu entry follow the stored
  // state: the strikethrough goes and "Activate" becomes "Deactivate".
  EXPECT_EQ(service_.calls, std::vector<std::string>{"toggle 3"});
  EXPECT_NE(t.props<RawTextProps>(find::text("Old guard")).style.decoration,
            TextDecoration::lineThrough);
  t.tap(byKey("pricebook-menu-3"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Deactivate")));
}

TEST_F(PricebookScreenTest, AFailedLoadKeepsWhatIsShownAndReportsToTheErrorHook) {
  service_.listError = "offline";
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::byKind("Progress")));
  // Taking the errors also clears them, so the count of 1 at the end of the test stands for the
  // second failure alone.
  ASSERT_EQ(t.takeErrors().size(), 1u);

  service_.listError.reset();
  service_.items = {item(1, "Tires", "Rotation", "25")};
  // Saving a new item is used here to trigger a reload. "Rotation" was never shown before, so its
  // appearance proves that the list recovered from the failed first load.
  t.tap(byKey("pricebook-new"));
  t.pumpAndSettle();
  t.enterText(byKey("item-name"), "Balance");
  t.tap(byKey("item-save"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Rotation")));
  // A failed reload after a toggle leaves the list as it was, without a message.
  service_.listError = "offline";
  // The toggle itself succeeds in the service; only the load after it fails. The tile therefore
  // still looks active although the stored item is inactive.
  choose(t, "pricebook-menu-1", "Deactivate");
  EXPECT_NE(t.props<RawTextProps>(find::text("Rotation")).style.decoration,
            TextDecoration::lineThrough);
  EXPECT_EQ(snackText(t), "");
  EXPECT_EQ(t.takeErrors().size(), 1u);
}

TEST_F(PricebookScreenTest, DeletingAsksFirstNamingTheItem) {
  service_.items = {item(1, "Tires", "Tire rotation", "25"), item(2, "Tires", "Balance", "20")};
  WidgetTester t;
  open(t);
  choose(t, "pricebook-menu-1", "Delete");
  EXPECT_TRUE(t.exists(find::text("Delete item?")));
  EXPECT_TRUE(t.exists(find::text("Remove \"Tire rotation\" from pricebook?")));
  t.tap(byKey("pricebook-delete-cancel"));
  t.pumpAndSettle();
  EXPECT_TRUE(service_.calls.empty());

  choose(t, "pricebook-menu-1", "Delete");
  t.tap(byKey("pricebook-delete-confirm"));
  t.pumpAndSettle();
  // Exactly one call in total: the cancelled round left no trace, and the confirmed one deleted by
  // id.
  EXPECT_EQ(service_.calls, std::vector<std::string>{"delete 1"});
  EXPECT_FALSE(t.exists(find::text("Tire rotation")));
  EXPECT_TRUE(t.exists(find::text("Balance")));
}

TEST(PricebookArithmetic, ChargeFromCostAndMargin) {
  struct Case {
    const char* cost;
    const char* margin;
    std::optional<const char*> charge;
  };
  // The charge is cost / (1 - margin / 100): 60 / 0.60 = 100.00, and 10 / 0.67 = 14.925…, rounded
  // to 14.93. Spaces around a number are accepted, while exponent notation such as "1e2" counts as
  // empty and gives no charge.
  const Case cases[] = {
      {"60", "40", "100.00"},   {"60", "100", "60.00"}, {"60", "150", "60.00"},
      {"60", "0", std::nullopt}, {"60", "", std::nullopt}, {"0", "40", std::nullopt},
      {" 10 ", "33", "14.93"},  {"60", "abc", std::nullopt}, {"1e2", "40", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto charge = pricebookChargeFromMargin(c.cost, c.margin);
    // Both sides become optional strings, so "no charge" matches only "no charge", and the two
    // decimals are compared as well.
    EXPECT_EQ(charge ? std::optional(charge->toString(2)) : std::nullopt,
              c.charge ? std::optional<std::string>(*c.charge) : std::nullopt)
        << c.cost << " at " << c.margin;
  }
}

TEST(PricebookArithmetic, HintLines) {
  struct Case {
    const char *cost, *charge, *list, *margin;
    bool fromMargin;
    const char* hint;
  };
  // The margin is measured on the charge: (100 - 60) / 100 = 40.0%, and a charge of 80 over a cost
  // of 100 gives -20 / 80 = -25.0%. The saving is measured on the list price: (125 - 100) / 125 =
  // 20.0%, and appears only in the row where the list is above the charge. The stored margin shows
  // when there is no saving line, it is not 0 and the charge is typed by hand. Without a usable
  // cost and charge there is no hint, whatever the list price.
  const Case cases[] = {
      {"60", "100", "", "", false, "Cost $60.00 → charge $100.00 (40.0% margin)"},
      {"60", "100", "125", "35", false,
       "Cost $60.00 → charge $100.00 (40.0% margin)\nList $125.00 · customer saves 20.0%"},
      {"60", "100", "90", "35", false,
       "Cost $60.00 → charge $100.00 (40.0% margin)\nStored target margin: 35.0%"},
      {"60", "100", "90", "35", true, "Cost $60.00 → charge $100.00 (40.0% margin)"},
      {"60", "100", "", "0", false, "Cost $60.00 → charge $100.00 (40.0% margin)"},
      {"100", "80", "", "", false, "Cost $100.00 → charge $80.00 (-25.0% margin)"},
      {"0", "100", "125", "", false, ""},
      {"60", "", "125", "", false, ""},
      {"60", "abc", "", "", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pricebookPricingHint(c.cost, c.charge, c.list, c.margin, c.fromMargin), c.hint)
        << c.cost << "/" << c.charge << "/" << c.list << "/" << c.margin;
}

TEST(PricebookArithmetic, PartLabels) {
  struct Case {
    Json part;
    const char* label;
  };
  // The name falls back from the description to a part number and then to the id. A part number of
  // only spaces still takes precedence over the manufacturer's number, so the fourth row ends at
  // "Part #4" and not "M-8". A null or absent cost reads as $0.00.
  const Case cases[] = {
      {{{"id", 1}, {"description", " Brake pads "}, {"part_number", "BP-1"}, {"cost", 41.5}},
       "Brake pads (BP-1) · cost $41.50"},
      {{{"id", 2}, {"description", "Wiper"}, {"cost", nullptr}}, "Wiper · cost $0.00"},
      {{{"id", 3}, {"mfg_part_number", "M-7"}, {"cost", 2}}, "M-7 · cost $2.00"},
      {{{"id", 4}, {"part_number", "  "}, {"mfg_part_number", "M-8"}}, "Part #4 · cost $0.00"},
      {{{"id", 5}}, "Part #5 · cost $0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(pricebookPartLabel(c.part), c.label) << c.part.dump();
}

TEST_F(PricebookScreenTest, TheDialogPricesFromCostAndMarginAndHintsAsYouType) {
  WidgetTester t;
  open(t);
  t.tap(byKey("pricebook-new"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("New service item")));
  EXPECT_EQ(field(t, "item-category"), "General");
  EXPECT_FALSE(switchOn(t, "item-from-margin"));
  EXPECT_FALSE(t.exists(byKey("item-hours")));

  t.enterText(byKey("item-cost"), "60");
  t.enterText(byKey("item-margin"), "40");
  EXPECT_EQ(field(t, "item-charge"), "");  // the switch is off
  // Switching on computes at once from what is already typed, 60 / 0.60 = 100.00, and locks the
  // charge so that it cannot drift from cost and margin.
  t.tap(byKey("item-from-margin"));
  t.pumpAndSettle();
  EXPECT_EQ(field(t, "item-charge"), "100.00");
  EXPECT_TRUE(t.props<EditableTextProps>(byKey("item-charge")).readOnly);
  EXPECT_EQ(hint(t), "Cost $60.00 → charge $100.00 (40.0% margin)");

  t.enterText(byKey("item-list"), "125");
  t.pump();
  EXPECT_EQ(hint(t), "Cost $60.00 → charge $100.00 (40.0% margin)\nList $125.00 · customer saves "
                     "20.0%");
  t.enterText(byKey("item-margin"), "100");
  t.pump();
  EXPECT_EQ(field(t, "item-charge"), "60.00");
  // An empty margin yields no charge, and the field then keeps its last value instead of being
  // cleared.
  t.enterText(byKey("item-margin"), "");
  t.pump();
  EXPECT_EQ(field(t, "item-charge"), "60.00");

  // Off, the charge stays and can be typed; the per-hour type shows the book hours.
  t.tap(byKey("item-from-margin"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.props<EditableTextProps>(byKey("item-charge")).readOnly);
  choose(t, "item-pricing", "Per hour (shop rate × hours)");
  EXPECT_TRUE(t.exists(find::text("Shop rate ($/hr)")));
  EXPECT_TRUE(t.exists(byKey("item-hours")));
}

TEST_F(PricebookScreenTest, SavingNeedsANameAndAFailureKeepsTheTypedValues) {
  WidgetTester t;
  open(t);
  t.tap(byKey("pricebook-new"));
  t.pumpAndSettle();
  // A name of only spaces counts as missing, and the dialog stops before calling the service.
  t.enterText(byKey("item-name"), "   ");
  t.tap(byKey("item-save"));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Name is required.");
  EXPECT_TRUE(service_.created.empty());
  dismissSnack(t);

  service_.saveError = "backend down";
  t.enterText(byKey("item-name"), "  Gutter guard ");
  t.enterText(byKey("item-category"), "  ");
  t.enterText(byKey("item-charge"), "about ten");
  t.enterText(byKey("item-cost"), "4.5");
  t.enterText(byKey("item-list"), " 15 ");
  t.tap(byKey("item-show-list"));
  t.pump();
  // A charge that is no number used to be saved as 0.
  t.tap(byKey("item-save"));
  t.pumpAndSettle();
  EXPECT_EQ(errorUnder(t, "item-charge"), "Enter a number.");
  EXPECT_EQ(field(t, "item-charge"), "about ten");
  EXPECT_TRUE(service_.created.empty());
  // The currency sign and the thousands comma are accepted as typed, and the value is saved as
  // 1250.50.
  t.enterText(byKey("item-charge"), "$1,250.50");
  t.tap(byKey("item-save"));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Save failed: backend down");
  EXPECT_TRUE(t.exists(find::text("New service item")));
  // The fields keep the raw text, spaces included; trimming applies to the value that is saved,
  // not to what the user sees.
  EXPECT_EQ(field(t, "item-name"), "  Gutter guard ");
  EXPECT_EQ(field(t, "item-charge"), "$1,250.50");
  EXPECT_EQ(field(t, "item-list"), " 15 ");
  EXPECT_TRUE(switchOn(t, "item-show-list"));
  EXPECT_TRUE(t.exists(find::text("Save")));  // enabled again, not "Saving…"
  dismissSnack(t);

  service_.saveError.reset();
  t.tap(byKey("item-save"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("New service item")));
  // The attempt that failed in the service and the one that succeeded. The try with "about ten" is
  // not among them, since it was refused in the dialog.
  ASSERT_EQ(service_.created.size(), 2u);
  const NewServiceItem& saved = service_.created.back();
  EXPECT_EQ(saved.name, "Gutter guard");
  EXPECT_EQ(saved.category, "General");
  EXPECT_FALSE(saved.description);
  EXPECT_EQ(saved.basePrice, m("1250.50"));
  EXPECT_EQ(saved.materialCost, m("4.5"));
  EXPECT_EQ(saved.listPrice, m("15"));
  EXPECT_FALSE(saved.marginPercent);
  EXPECT_FALSE(saved.laborHours);
  EXPECT_TRUE(saved.showListOnInvoice);
  EXPECT_TRUE(t.exists(find::text("Gutter guard")));  // reloaded
}

// The pricebook's number fields, each given "ten", "-1", "0" and nothing.
TEST_F(PricebookScreenTest, ThePricebookFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  // Held by pointer so that every round can start with a fresh screen. The reference that
  // `newItem` returns is valid only until its next call.
  std::unique_ptr<WidgetTester> t;
  const auto newItem = [&]() -> WidgetTester& {
    service_.created.clear();
    // Destroys the old tester before the next one is built; a plain assignment would construct the
    // new one while the old still exists.
    t.reset();
    t = std::make_unique<WidgetTester>();
    open(*t);
    t->tap(byKey("pricebook-new"));
    t->pumpAndSettle();
    t->enterText(byKey("item-name"), "Drain clean");
    // The book hours field exists only for per-hour pricing, so without this step the sweep would
    // not find "Book hrs".
    choose(*t, "item-pricing", "Per hour (shop rate × hours)");
    return *t;
  };
  const ui::testing::SweepScreen item{
      .name = "service item",
      .fields = {"Book hrs", "Margin %", "List price ($) — optional"},
      .open = newItem,
      .save =
          [](WidgetTester& shown) {
            shown.tap(byKey("item-save"));
            shown.pumpAndSettle();
          },
      .saved = [&](const std::string& label) -> std::optional<ui::testing::SavedNumber> {
        // Two levels of empty: no result at all means the form refused to save, while a
        // SavedNumber without a value means it saved with the field left blank.
        if (service_.created.empty()) return std::nullopt;
        const NewServiceItem& n = service_.created.back();
        const std::optional<Money> v = label == "Book hrs"   ? n.laborHours
                                       : label == "Margin %" ? n.marginPercent
                                                             : n.listPrice;
        return ui::testing::SavedNumber{v ? std::optional(v->toDouble()) : std::nullopt};
      }};
  EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(item)),
            std::vector<std::string>{});

  // The charge and the cost are saved as 0 when blank; a charge below 0 is a discount.
  struct Case {
    const char* key;
    const char* typed;
    std::optional<std::string> why;
    Money saved;
  };
  // In the rows with a reason the last member is only a placeholder, since the loop moves on
  // before comparing it. A charge of -1 is stored as it is, while the same text as a cost is
  // refused.
  for (const Case& c : {Case{"item-charge", "ten", "Enter a number.", {}},
                        Case{"item-charge", "-1", std::nullopt, m("-1")},
                        Case{"item-charge", "", std::nullopt, Money()},
                        Case{"item-cost", "ten", "Enter a number.", {}},
                        Case{"item-cost", "-1", "Negative numbers are not allowed.", {}},
                        Case{"item-cost", "0", std::nullopt, Money()},
                        Case{"item-cost", "", std::nullopt, Money()}}) {
    SCOPED_TRACE(std::string(c.key) + " \"" + c.typed + "\"");
    WidgetTester& shown = newItem();
    shown.enterText(byKey(c.key), c.typed);
    shown.tap(byKey("item-save"));
    shown.pumpAndSettle();
    if (c.why) {
      EXPECT_EQ(errorUnder(shown, c.key), c.why);
      EXPECT_EQ(field(shown, c.key), c.typed);
      EXPECT_TRUE(service_.created.empty());
      continue;
    }
    ASSERT_EQ(service_.created.size(), 1u);
    const NewServiceItem& n = service_.created.back();
    EXPECT_EQ(std::string(c.key) == "item-charge" ? n.basePrice : n.materialCost, c.saved);
  }
}

TEST_F(PricebookScreenTest, EditingStartsFromTheItemAndEmptiedFieldsRemoveValues) {
  ServiceItem pads = item(1, "Brakes", "Pads", "45");
  pads.description = "Front";
  pads.unitType = ServiceUnitType::perHour;
  pads.laborHours = m("1.5");
  // A margin of zero is not the same as none: it shows as "0.0" and must come back from saving as
  // zero, not as an absent value.
  pads.marginPercent = Money();
  pads.partId = 77;  // no longer among the active parts
  pads.listPrice = m("60");
  service_.items = {pads};
  parts_ = {Json{{"id", 5}, {"description", "Rotor"}, {"cost", 30}}};
  WidgetTester t;
  open(t);
  choose(t, "pricebook-menu-1", "Edit");
  EXPECT_TRUE(t.exists(find::text("Edit service item")));
  EXPECT_EQ(field(t, "item-charge"), "45.00");
  EXPECT_EQ(field(t, "item-hours"), "1.50");
  EXPECT_EQ(field(t, "item-margin"), "0.0");
  EXPECT_EQ(field(t, "item-list"), "60.00");
  EXPECT_FALSE(switchOn(t, "item-from-margin"));
  // Part 77 is not in the menu, so the menu shows the "None" entry. Nothing is picked here, and
  // the link has to survive the save.
  EXPECT_TRUE(t.exists(find::descendant(byKey("item-part"),
                                        find::text("None — enter cost manually"))));

  t.enterText(byKey("item-category"), "");
  t.enterText(byKey("item-description"), " ");
  t.enterText(byKey("item-list"), "");
  // A per-hour item's book hours stay when it becomes flat.
  choose(t, "item-pricing", "Flat rate");
  t.tap(byKey("item-save"));
  t.pumpAndSettle();
  ASSERT_EQ(service_.updated.size(), 1u);
  const ServiceItem& saved = service_.updated.front();
  EXPECT_EQ(saved.id, 1);
  // An emptied category is saved as "" when editing, unlike for a new item, where a blank one
  // becomes "General".
  EXPECT_EQ(saved.category, "");
  EXPECT_FALSE(saved.description);
  EXPECT_FALSE(saved.listPrice);
  // An update replaces the whole item, so values the user did not touch, or that the dialog no
  // longer shows, such as the hours of a flat item, must be carried over from the original.
  EXPECT_EQ(saved.partId, 77);
  EXPECT_EQ(saved.laborHours, m("1.5"));
  EXPECT_EQ(saved.unitType, ServiceUnitType::flat);
  EXPECT_EQ(saved.marginPercent, Money());
  EXPECT_TRUE(saved.isActive);
}

TEST_F(PricebookScreenTest, LinkingAPartFillsOnlyEmptyFields) {
  parts_ = {Json{{"id", 5}, {"description", "Rotor"}, {"part_number", "R-5"}, {"cost", 30},
                 {"price", 80}},
            Json{{"id", 6}, {"part_number", " P-6 "}, {"cost", nullptr}}};
  WidgetTester t;
  open(t);
  t.tap(byKey("pricebook-new"));
  t.pumpAndSettle();
  // Margin and switch are set before the part is chosen, so the cost filled in by the part drives
  // the charge straight away: 30 / 0.60 = 50.00.
  t.enterText(byKey("item-margin"), "40");
  t.tap(byKey("item-from-margin"));
  t.pump();
  choose(t, "item-part", "Rotor (R-5) · cost $30.00");
  EXPECT_EQ(field(t, "item-cost"), "30.00");
  EXPECT_EQ(field(t, "item-list"), "80.00");
  EXPECT_EQ(field(t, "item-name"), "Rotor");
  EXPECT_EQ(field(t, "item-charge"), "50.00");

  // A typed name and list price stay; a part without description names by its number.
  t.enterText(byKey("item-name"), "Rotor swap");
  t.enterText(byKey("item-list"), "99");
  // The name and the list price are kept because they are not empty, but the cost follows the
  // chosen part each time: 30.00 becomes 0.00, as this part's cost is null.
  choose(t, "item-part", "P-6 · cost $0.00");
  EXPECT_EQ(field(t, "item-name"), "Rotor swap");
  EXPECT_EQ(field(t, "item-list"), "99");
  EXPECT_EQ(field(t, "item-cost"), "0.00");
  t.enterText(byKey("item-name"), "");
  choose(t, "item-part", "Rotor (R-5) · cost $30.00");
  choose(t, "item-part", "P-6 · cost $0.00");
  EXPECT_EQ(field(t, "item-name"), "Rotor");  // filled by the first choice
  // Choosing "None" removes the link but leaves the cost in its field, so the item is saved
  // without a part id.
  choose(t, "item-part", "None — enter cost manually");
  EXPECT_EQ(field(t, "item-cost"), "0.00");
  t.tap(byKey("item-save"));
  t.pumpAndSettle();
  ASSERT_EQ(service_.created.size(), 1u);
  EXPECT_FALSE(service_.created[0].partId);
}

TEST_F(PricebookScreenTest, TradeDefaultsAskBeforeAddingToAnExistingPricebook) {
  WidgetTester t;
  open(t);
  t.tap(byKey("pricebook-empty-defaults"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Load defaults for trade")));
  EXPECT_FALSE(t.exists(find::text("Custom / Start blank")));
  EXPECT_TRUE(t.exists(find::text("Pet Care")));
  t.tap(byKey("pricebook-trade-HVAC"));
  t.pumpAndSettle();
  // The screen asks whether there are items and, finding none, seeds without a question. It passes
  // `force` even then.
  EXPECT_EQ(service_.calls, (std::vector<std::string>{"hasItems", "seed HVAC forced"}));
  EXPECT_EQ(snackText(t), "Added 12 items for HVAC.");
  EXPECT_TRUE(t.exists(find::text("Mini-split installation (single zone)")));
  dismissSnack(t);

  service_.calls.clear();
  t.tap(byKey("pricebook-defaults"));
  t.pumpAndSettle();
  t.tap(byKey("pricebook-trade-Pet Care"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add to existing pricebook?")));
  EXPECT_TRUE(t.exists(find::text("This will add the trade defaults to your existing items. Continue?")));
  t.tap(byKey("pricebook-add-cancel"));
  t.pumpAndSettle();
  // Cancelling ends after the emptiness check; no seeding reaches the service.
  EXPECT_EQ(service_.calls, std::vector<std::string>{"hasItems"});

  t.tap(byKey("pricebook-defaults"));
  t.pumpAndSettle();
  t.tap(byKey("pricebook-trade-Pet Care"));
  t.pumpAndSettle();
  t.tap(byKey("pricebook-add-confirm"));
  t.pumpAndSettle();
  // Only the last call is compared, because the log also holds the emptiness checks of the
  // cancelled round and of this one.
  EXPECT_EQ(service_.calls.back(), "seed Pet Care forced");
  EXPECT_EQ(snackText(t), "Added 3 items for Pet Care.");
  EXPECT_TRUE(t.exists(find::text("General labor (per hour)")));
}

}  // namespace
}  // namespace app
