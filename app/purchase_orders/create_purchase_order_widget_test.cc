// The purchase order editor headless on the app's router, its reads and writes answered by the
// test: no suppliers, the first supplier chosen, a part's preferred supplier, dropped lines, the
// save and its refusals, a failed save keeping the form, and a failed first load.
#include "app/purchase_orders/create_purchase_order_widget.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/purchase_orders/purchase_order_services.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/testing/form_sweep.h"
#include "engine/widgets/dropdown.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

SupplierRow supplier(std::int64_t id, const char* name) {
  return SupplierRow(base::Json{{"id", id}, {"supplier_name", name}});
}

// Stands in for the backend: it records what the editor asks and answers from these fields. The
// lambdas made by services() hold a pointer to this object, so it must stay in place while they
// are installed. In return, a field changed later counts from the next call on.
struct EditorFakes {
  // Sorted neither by id nor by name, so a preselected Zenith shows that the list's own order
  // decides.
  std::vector<SupplierRow> suppliers{supplier(2, "Zenith Parts"), supplier(1, "Acme Tool Supply")};
  std::exception_ptr loadFailure;
  // Looked up by the exact search text: an entry under "ABC" does not answer a search for "AB".
  std::map<std::string, std::vector<PartsRow>> catalog;
  std::vector<std::string> searches;
  std::vector<PartSuppliersRow> partSuppliers;
  std::vector<PurchaseOrderDraft> creates;
  std::exception_ptr createFailure;
  // When set, a create stays open until the test completes it, which makes the saving state
  // visible.
  std::shared_ptr<base::Completer<PurchaseOrdersRow>> pendingCreate;
  // Searches that answer only when the test says, by text.
  std::map<std::string, std::shared_ptr<base::Completer<std::vector<PartsRow>>>> pendingSearches;
  std::exception_ptr searchFailure;
  std::vector<DayChoice> dayChoices;
  std::optional<base::DateTime> pickedDay;

  PurchaseOrderServices services() {
    // Starts from the app's services, so an entry not replaced below keeps the app's behaviour.
    PurchaseOrderServices s = PurchaseOrderServices::app();
    s.getSuppliers = [this] {
      if (loadFailure) return base::Future<std::vector<SupplierRow>>::failed(loadFailure);
      return base::Future<std::vector<SupplierRow>>::ready(suppliers);
    };
    s.searchCatalogParts = [this](std::string text) {
      // Recorded before an answer is chosen, so failed and pending searches count too.
      searches.push_back(text);
      // A pending entry wins over searchFailure, and both win over the catalog. A text unknown to
      // the catalog gets an empty list, because the lookup inserts one.
      if (pendingSearches.contains(text)) return pendingSearches[text]->future();
      if (searchFailure) return base::Future<std::vector<PartsRow>>::failed(searchFailure);
      return base::Future<std::vector<PartsRow>>::ready(catalog[text]);
    };
    // Ignores the part id, so each part gets the same supplier rows.
    s.partSuppliers = [this](std::int64_t) {
      return base::Future<std::vector<PartSuppliersRow>>::ready(partSuppliers);
    };
    s.createPurchaseOrder = [this](PurchaseOrderDraft draft) {
      // Recorded before any failure, so a failed save followed by a good one counts as two.
      creates.push_back(draft);
      if (createFailure) return base::Future<PurchaseOrdersRow>::failed(createFailure);
      if (pendingCreate) return pendingCreate->future();
      return base::Future<PurchaseOrdersRow>::ready(
          PurchaseOrdersRow(base::Json{{"id", 77}, {"po_number", "PO-1"}}));
    };
    s.pickDay = [this](BuildContext&, DayChoice choice) {
      dayChoices.push_back(choice);
      return base::Future<std::optional<base::DateTime>>::ready(pickedDay);
    };
    return s;
  }
};

// Opens the app on the order list and installs the fakes before any editor exists. That order
// matters, because an editor copies the services when its state starts.
struct EditorHarness : testing::RouterHarness {
  EditorFakes fakes;
  EditorHarness() : RouterHarness("/purchase-orders") {
    settle();
    PurchaseOrderServices::setForTesting(fakes.services());
  }
  // The destructor's body runs before the members go, so the fakes are withdrawn while the object
  // their lambdas point to still exists.
  ~EditorHarness() { PurchaseOrderServices::setForTesting(std::nullopt); }

  void openEditor() { open("/create-purchase-order"); }
  static Finder lineField(int line, const char* key) {
    return descendant(byKey(ValueKey("purchase-order-line-" + std::to_string(line))),
                      byKey(ValueKey(key)));
  }
  // A blank part number is skipped rather than typed, so no search starts and the field keeps its
  // text. The other three are always typed, and "" clears them.
  void fillLine(int line, const std::string& partNumber, const std::string& description,
                const std::string& qty, const std::string& price) {
    if (!partNumber.empty()) type(lineField(line, "purchase-order-part-number"), partNumber);
    type(lineField(line, "purchase-order-description"), description);
    type(lineField(line, "purchase-order-qty"), qty);
    type(lineField(line, "purchase-order-unit-price"), price);
    settle();
  }
  void save() { tapKey("purchase-order-save"); }
  // Takes the message from the inner text field's decoration, so it shows which field was refused
  // and not just that the save was.
  std::optional<std::string> errorUnder(int line, const char* key) {
    return t.props<EditableTextProps>(descendant(lineField(line, key), byKind("EditableText")))
        .decoration.errorText;
  }
  int removeButtons() {
    return static_cast<int>(t.findAll(byKey(ValueKey("purchase-order-remove-line"))).size());
  }
};

TEST(CreatePurchaseOrderWidgetTest, WithoutSuppliersTheSaveIsOffAndSuppliersCanBeManaged) {
  EditorHarness h;
  // Clearing after the install is enough, because the fake reads the list only when the editor
  // loads.
  h.fakes.suppliers.clear();
  h.openEditor();
  EXPECT_TRUE(h.shows("Create Purchase Order"));
  EXPECT_TRUE(h.shows("No suppliers found. Add one before creating a PO."));
  EXPECT_FALSE(h.enabled("purchase-order-save"));
  h.tapKey("purchase-order-manage-suppliers");
  EXPECT_EQ(h.stack().back(), "/suppliers");
}

TEST(CreatePurchaseOrderWidgetTest, SavesTheKeptLinesForTheFirstSupplierAndOpensTheOrder) {
  EditorHarness h;
  h.openEditor();
  const auto& dropdown = h.t.props<DropdownProps>(
      descendant(byKey(ValueKey("purchase-order-supplier")), byKind("Dropdown")));
  // The dropdown reports a position, not a supplier id: Zenith's id is 2, as the saved draft shows
  // further down.
  EXPECT_EQ(dropdown.value, "0");  // Zenith, the first of the list
  EXPECT_TRUE(h.shows("Optional"));

  h.fillLine(0, "ABC-1", "Bracket", " 2 ", "10.50");
  h.tapKey("purchase-order-add-line");
  h.fillLine(1, "", "", "4", "1");  // no description: dropped
  h.tapKey("purchase-order-add-line");
  h.fillLine(2, "ABC-1", "abc-1 bracket", "1", "");
  h.type("purchase-order-notes", "  ");
  h.save();

  ASSERT_EQ(h.fakes.creates.size(), 1u);
  const PurchaseOrderDraft& sent = h.fakes.creates[0];
  EXPECT_EQ(sent.supplierId, 2);
  EXPECT_FALSE(sent.notes.has_value());
  EXPECT_FALSE(sent.expectedDelivery.has_value());
  std::vector<std::string> lines;
  // Flattens each line to one string so that a single comparison covers count, order and content.
  // std::to_string writes six decimals, hence 2.000000 for the typed " 2 ". A " part" ending would
  // show a catalog link, and neither line has one.
  for (const auto& line : sent.lines) {
    lines.push_back(line.description + " " + std::to_string(line.quantity) + " @ " +
                    (line.unitPrice ? std::to_string(*line.unitPrice) : "no price") +
                    (line.partId ? " part" : ""));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"ABC-1 — Bracket 2.000000 @ 10.500000",
                                             "abc-1 bracket 1.000000 @ no price"}));
  // The detail page is the whole stack, so going back does not return to the filled form.
  EXPECT_EQ(h.stack(), std::vector<std::string>{"/purchase-order-detail?purchaseOrderId=77"});
}

TEST(CreatePurchaseOrderWidgetTest, NoKeptLineIsRefusedAndAFailedSaveKeepsTheForm) {
  EditorHarness h;
  h.openEditor();
  // The numbers are valid and nothing is named, so the field checks pass and the refusal comes
  // from the empty list of kept lines.
  h.fillLine(0, "", "", "2", "3");
  h.save();
  EXPECT_EQ(h.t.snackBarText(), "Add at least one line item");
  EXPECT_TRUE(h.fakes.creates.empty());
  // The first message has to be gone before the next save, so that the text read there is the new
  // one.
  h.waitOutSnackBar();

  h.fakes.createFailure = std::make_exception_ptr(
      std::runtime_error("Organization not found. Sign out and back in, then try again."));
  h.fillLine(0, "", "Gasket", "3", "1.25");
  h.type("purchase-order-notes", "Rush, \"dock 2\" 🚚");
  h.save();
  EXPECT_EQ(h.t.snackBarText(),
            "Failed: Organization not found. Sign out and back in, then try again.");
  EXPECT_EQ(h.field(EditorHarness::lineField(0, "purchase-order-description")), "Gasket");
  EXPECT_EQ(h.field(EditorHarness::lineField(0, "purchase-order-qty")), "3");
  EXPECT_EQ(h.field("purchase-order-notes"), "Rush, \"dock 2\" 🚚");
  // Shows that the saving flag was reset after the failure; with it still set, no second try would
  // be possible.
  EXPECT_TRUE(h.enabled("purchase-order-save"));
  EXPECT_EQ(h.stack().back(), "/create-purchase-order");

  h.waitOutSnackBar();
  h.fakes.createFailure = nullptr;
  h.save();
  // The failed try was recorded as well, so the retry is entry 1. It was sent without typing
  // anything again.
  ASSERT_EQ(h.fakes.creates.size(), 2u);
  EXPECT_EQ(h.fakes.creates[1].notes, "Rush, \"dock 2\" 🚚");
  EXPECT_EQ(h.stack(), std::vector<std::string>{"/purchase-order-detail?purchaseOrderId=77"});
}

// A line's quantity or price that was no number, or a quantity of 0, used to drop the line or
// store 0 without a word.
TEST(CreatePurchaseOrderWidgetTest, ANumberALineCannotOrderIsRefusedUnderItsField) {
  EditorHarness h;
  h.openEditor();
  h.fillLine(0, "", "Shop rags", "abc", "two");
  h.tapKey("purchase-order-add-line");
  h.fillLine(1, "", "Gasket", "0", "1");
  h.save();
  EXPECT_EQ(h.errorUnder(0, "purchase-order-qty"), "Enter a number.");
  EXPECT_EQ(h.errorUnder(0, "purchase-order-unit-price"), "Enter a number.");
  EXPECT_EQ(h.errorUnder(1, "purchase-order-qty"), "Zero is not allowed.");
  EXPECT_EQ(h.field(EditorHarness::lineField(0, "purchase-order-qty")), "abc");
  EXPECT_TRUE(h.fakes.creates.empty());
  EXPECT_EQ(h.stack().back(), "/create-purchase-order");

  h.fillLine(0, "", "Shop rags", "12", "$1,250.50");
  h.fillLine(1, "", "Gasket", "3", "");
  h.save();
  ASSERT_EQ(h.fakes.creates.size(), 1u);
  const auto& lines = h.fakes.creates[0].lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].quantity, 12);
  EXPECT_EQ(lines[0].unitPrice, 1250.5);
  EXPECT_EQ(lines[1].unitPrice, std::nullopt);
}

// The purchasing forms, each number field given "ten", "-1", "0" and nothing.
TEST(CreatePurchaseOrderWidgetTest, ThePurchasingFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  std::unique_ptr<EditorHarness> editor;
  const ui::testing::SweepScreen order{
      .name = "new purchase order",
      .fields = {"Qty", "Unit Price"},
      .open =
          [&]() -> WidgetTester& {
            // The old harness must go before the new one is made. With a plain assignment the old
            // destructor would run after the new constructor and withdraw the services just
            // installed.
            editor.reset();
            editor = std::make_unique<EditorHarness>();
            editor->openEditor();
            // Begins from a line that would save as it is, so the outcome depends only on the
            // field the sweep changes.
            editor->fillLine(0, "", "Gasket", "2", "3");
            return editor->t;
          },
      .save = [&](WidgetTester&) { editor->save(); },
      .saved = [&](const std::string& label) -> std::optional<ui::testing::SavedNumber> {
        // No create means the value was refused. The harness is new for each opening, so entry 0
        // belongs to the present value.
        if (editor->fakes.creates.empty()) return std::nullopt;
        const auto& line = editor->fakes.creates.at(0).lines.at(0);
        if (label == "Qty") return ui::testing::SavedNumber{line.quantity};
        return ui::testing::SavedNumber{line.unitPrice};
      }};
  for (const auto* form : {&order})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

TEST(CreatePurchaseOrderWidgetTest, AChosenPartFillsTheLineAndBringsItsPreferredSupplier) {
  EditorHarness h;
  h.fakes.catalog["ABC"] = {PartsRow(base::Json{{"id", 5},
                                                {"part_number", "ABC-1"},
                                                {"description", "Bracket"},
                                                {"cost", 4.5}})};
  // The supplier preselected on load is 2, and the preferred row names 1. Finding 1 in the draft
  // therefore proves that the choice moved, and that the flag outweighs the order of the rows.
  h.fakes.partSuppliers = {
      PartSuppliersRow(base::Json{{"id", 1}, {"part_id", 5}, {"supplier_id", 2}}),
      PartSuppliersRow(
          base::Json{{"id", 2}, {"part_id", 5}, {"supplier_id", 1}, {"preferred", true}})};
  h.openEditor();
  h.type(EditorHarness::lineField(0, "purchase-order-part-number"), "ABC");
  h.settle();
  EXPECT_EQ(h.fakes.searches, std::vector<std::string>{"ABC"});
  EXPECT_TRUE(h.shows("$4.50"));
  h.tapKey("purchase-order-result-5");
  EXPECT_EQ(h.field(EditorHarness::lineField(0, "purchase-order-part-number")), "ABC-1");
  EXPECT_EQ(h.field(EditorHarness::lineField(0, "purchase-order-description")),
            "ABC-1 — Bracket");
  // The field holds the bare number, as the dollar sign is only its prefix; the result row shows
  // "$4.50".
  EXPECT_EQ(h.field(EditorHarness::lineField(0, "purchase-order-unit-price")), "4.50");
  EXPECT_EQ(h.fakes.searches.size(), 1u);  // filling in is no typing
  // The quantity was never typed: the starting "1" lets the line pass.
  h.save();
  ASSERT_EQ(h.fakes.creates.size(), 1u);
  EXPECT_EQ(h.fakes.creates[0].supplierId, 1);
  EXPECT_EQ(h.fakes.creates[0].lines.at(0).partId, 5);
}

TEST(CreatePurchaseOrderWidgetTest, TypingAfterChoosingAPartMakesTheLineFreeForm) {
  EditorHarness h;
  // This part has no description, so its number is what fills the description field.
  h.fakes.catalog["ABC"] = {PartsRow(base::Json{{"id", 5}, {"part_number", "ABC-1"}})};
  h.openEditor();
  h.type(EditorHarness::lineField(0, "purchase-order-part-number"), "ABC");
  h.settle();
  h.tapKey("purchase-order-result-5");
  // Typing drops the link to part 5. The catalog has nothing under "ABC-2", so this search comes
  // back empty.
  h.type(EditorHarness::lineField(0, "purchase-order-part-number"), "ABC-2");
  h.settle();
  h.save();
  ASSERT_EQ(h.fakes.creates.size(), 1u);
  // The description field still holds the filled-in "ABC-1". It does not contain the new number
  // "ABC-2", so the two are joined.
  EXPECT_EQ(h.fakes.creates[0].lines.at(0).description, "ABC-2 — ABC-1");
  EXPECT_FALSE(h.fakes.creates[0].lines.at(0).partId.has_value());
  EXPECT_EQ(h.fakes.creates[0].supplierId, 2);  // no supplier rows: the choice stays
}

TEST(CreatePurchaseOrderWidgetTest, TheDeliveryDayIsPickedFromTodayOnAndSavedAsChosen) {
  EditorHarness h;
  h.openEditor();
  // Can be set after opening, because the fake reads it when the picker is asked.
  h.fakes.pickedDay = base::DateTime::local(2027, 3, 7);
  h.tapKey("purchase-order-delivery");
  ASSERT_EQ(h.fakes.dayChoices.size(), 1u);
  const auto now = base::DateTime::now();
  const DayChoice& choice = h.fakes.dayChoices[0];
  // Each bound is a local midnight, today included, so an order can be expected the same day.
  EXPECT_EQ(choice.first, base::DateTime::local(now.year(), now.month(), now.day()));
  EXPECT_EQ(choice.initial, base::DateTime::local(now.year(), now.month(), now.day() + 14));
  EXPECT_EQ(choice.last, base::DateTime::local(now.year(), now.month(), now.day() + 365));
  EXPECT_TRUE(h.shows("3/7/2027"));
  h.fakes.pickedDay.reset();  // cancelled: the day stays
  h.tapKey("purchase-order-delivery");
  EXPECT_TRUE(h.shows("3/7/2027"));
  h.fillLine(0, "", "Gasket", "1", "");
  h.save();
  ASSERT_EQ(h.fakes.creates.size(), 1u);
  EXPECT_EQ(h.fakes.creates[0].expectedDelivery, base::DateTime::local(2027, 3, 7));
}

TEST(CreatePurchaseOrderWidgetTest, ASecondPressWhileSavingCreatesNothingMore) {
  EditorHarness h;
  // Keeps the first create open, so the second press falls within the save.
  h.fakes.pendingCreate = std::make_shared<base::Completer<PurchaseOrdersRow>>();
  h.openEditor();
  h.fillLine(0, "", "Gasket", "1", "");
  h.save();
  EXPECT_TRUE(h.shows("Creating..."));
  EXPECT_FALSE(h.enabled("purchase-order-save"));
  h.save();
  EXPECT_EQ(h.fakes.creates.size(), 1u);
  // Uses id 78 rather than the fake's usual 77, so the page opened below must come from this
  // answer.
  h.fakes.pendingCreate->complete(PurchaseOrdersRow(base::Json{{"id", 78}, {"po_number", "PO-2"}}));
  h.settle();
  EXPECT_EQ(h.stack(), std::vector<std::string>{"/purchase-order-detail?purchaseOrderId=78"});
}

TEST(CreatePurchaseOrderWidgetTest, AnOlderSearchCannotReplaceANewerOneAndAFailedSearchKeepsResults) {
  EditorHarness h;
  auto slow = std::make_shared<base::Completer<std::vector<PartsRow>>>();
  h.fakes.pendingSearches["A"] = slow;
  h.fakes.catalog["AB"] = {PartsRow(base::Json{{"id", 6}, {"part_number", "AB-6"}})};
  h.openEditor();
  const auto partField = EditorHarness::lineField(0, "purchase-order-part-number");
  // "A" becomes search 1 and stays open; "AB" becomes search 2 and is answered at once. When the
  // answer for "A" arrives, its number 1 no longer matches 2, and part 9 must not appear.
  h.type(partField, "A");
  h.type(partField, "AB");
  h.settle();
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("purchase-order-result-6"))));
  slow->complete({PartsRow(base::Json{{"id", 9}, {"part_number", "A-9"}})});
  h.settle();
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("purchase-order-result-6"))));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("purchase-order-result-9"))));

  h.fakes.searchFailure = std::make_exception_ptr(std::runtime_error("search failed"));
  // This failing search is the newest, so it ends the progress mark but leaves the results of "AB"
  // in place.
  h.type(partField, "ABX");
  h.settle();
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("purchase-order-result-6"))));
  EXPECT_FALSE(h.t.exists(descendant(partField, byKind("Progress"))));
  // Spaces trim to an empty query, which clears the list without asking the backend.
  h.type(partField, "  ");
  h.settle();
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("purchase-order-result-6"))));
}

TEST(CreatePurchaseOrderWidgetTest, OnlyASecondLineBringsRemoveButtons) {
  EditorHarness h;
  h.openEditor();
  EXPECT_EQ(h.removeButtons(), 0);
  h.tapKey("purchase-order-add-line");
  EXPECT_EQ(h.removeButtons(), 2);
  // Removes the upper line, so the check below can tell that the remaining card kept its id 1
  // instead of being renumbered to 0.
  h.t.tap(EditorHarness::lineField(0, "purchase-order-remove-line"));
  h.settle();
  EXPECT_EQ(h.removeButtons(), 0);
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("purchase-order-line-1"))));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("purchase-order-line-0"))));
}

TEST(CreatePurchaseOrderWidgetTest, AFailedSupplierLoadShowsItAndRetries) {
  EditorHarness h;
  h.fakes.loadFailure = std::make_exception_ptr(std::runtime_error("backend unreachable"));
  PurchaseOrderServices::setForTesting(h.fakes.services());
  h.openEditor();
  EXPECT_TRUE(h.shows("Could not load suppliers."));
  EXPECT_TRUE(h.shows("backend unreachable"));
  // The retry asks the same fake again, which now answers with the two suppliers. The form
  // replaces the error, and the save is enabled without a choice being made.
  h.fakes.loadFailure = nullptr;
  h.tapKey("purchase-order-retry");
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("purchase-order-supplier"))));
  EXPECT_TRUE(h.enabled("purchase-order-save"));
}

}  // namespace
}  // namespace app
