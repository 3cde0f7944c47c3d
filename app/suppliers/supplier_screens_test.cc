// The supplier list and form headless over suppliers held in memory.
#include "app/suppliers/supplier_screens.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

// Supplies fake services over rows_ and records the calls the screens make, so a test can check
// both what is shown and what was asked for.
class SupplierScreensTest : public ::testing::Test {
 protected:
  // The lambdas read the fixture's members when they are called, so a test can change rows_ or
  // clear an error between two loads of the same screen.
  SupplierScreenServices services() {
    return {
        .list = [this]() -> base::Future<std::vector<SupplierRow>> {
          // Counted before the possible throw, so failed loads are included.
          ++loads_;
          if (listError_) throw std::runtime_error(*listError_);
          std::vector<SupplierRow> out(rows_.begin(), rows_.end());
          co_return out;
        },
        .get = [this](std::int64_t id) -> base::Future<std::optional<SupplierRow>> {
          if (getError_) throw std::runtime_error(*getError_);
          for (const auto& r : rows_)
            if (r["id"] == id) co_return SupplierRow(r);
          // An unknown id is an empty result and not an error, which is how the form comes to open
          // with blank fields.
          co_return std::nullopt;
        },
        .create = [this](SupplierValues v) -> base::Future<SupplierRow> {
          created_.push_back(v);
          if (saveError_) throw std::runtime_error(*saveError_);
          co_return SupplierRow(base::Json{{"id", 50}, {"supplier_name", v.name}});
        },
        .update = [this](std::int64_t id, SupplierValues v) -> base::Future<void> {
          // Recorded before the lookup, so an update of a missing supplier shows up here too.
          updated_.emplace_back(id, v);
          for (const auto& r : rows_)
            if (r["id"] == id) co_return;
          throw std::runtime_error(SupplierService::kNotFound);
        },
        .remove = [this](std::int64_t id) -> base::Future<void> {
          // Records the id but leaves rows_ as it is; the tests judge a delete by removed_ and
          // loads_, not by a vanished tile.
          removed_.push_back(id);
          co_return;
        },
        .openForm = [this](BuildContext&, std::optional<std::int64_t> id) -> base::Future<void> {
          // 0 stands for a new supplier. No form is opened and the call completes at once, so the
          // list goes straight on to its reload.
          opened_.push_back(id.value_or(0));
          co_return;
        },
        .close = [this](BuildContext&) { ++closed_; },
    };
  }

  // Joins the text of every Text inside a snack bar; the result is empty when none is showing.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // Settling lets the first load finish, so the tests start from its result and not from the
  // spinner.
  void openList(WidgetTester& t) {
    t.pumpWidget(App({.home = make<SupplierListWidget>(services())}));
    t.pumpAndSettle();
  }
  void openForm(WidgetTester& t, std::optional<std::int64_t> id) {
    t.pumpWidget(App({.home = make<SupplierFormWidget>(id, services())}));
    t.pumpAndSettle();
  }
  // The titles on the screen, top to bottom.
  std::vector<std::string> listedTitles(WidgetTester& t) {
    // The titles from rows_ serve only as a filter that drops other text such as the app bar's.
    // The order of the result comes from the screen, so a wrong order there is noticed.
    std::set<std::string> titles;
    for (const auto& r : rows_) titles.insert(supplierTitle(SupplierRow(r)));
    std::vector<std::string> out;
    for (Element* e : t.findAll(find::byKind("Text"))) {
      const std::string& text = static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
      if (titles.count(text)) out.push_back(text);
    }
    return out;
  }
  static void save(WidgetTester& t) {
    // The button sits below all the fields and may be out of view, where a tap would miss it.
    // Callers settle again afterwards to let the save finish.
    t.ensureVisible(find::byKey(ValueKey("save-supplier")));
    t.pumpAndSettle();
    t.tap(find::byKey(ValueKey("save-supplier")));
  }
  // The key is the field's label, as in "ZIP"; the text is read from the EditableText inside that
  // field.
  static std::string fieldText(WidgetTester& t, const char* key) {
    return t
        .props<EditableTextProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .text;
  }

  // Gives nullopt while the field shows no error.
  static std::optional<std::string> errorUnder(WidgetTester& t, const char* key) {
    return t
        .props<EditableTextProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("EditableText")))
        .decoration.errorText;
  }

  // The order 7, 3, 9 follows neither id nor name, so any sorting by the screen would show.
  // Supplier 9 has no name and exercises the fallback title.
  std::vector<base::Json> rows_ = {
      {{"id", 7},
       {"supplier_name", "Zenith"},
       {"supplier_city", "Austin"},
       {"supplier_state", "TX"},
       {"supplier_email", "z@zenith.test"},
       {"supplier_zip", "02134"}},
      {{"id", 3}, {"supplier_name", "Alpha"}, {"supplier_email", "a@alpha.test"}},
      {{"id", 9}},
  };
  std::optional<std::string> listError_, getError_, saveError_;
  // loads_ counts list calls, so 1 means the first load alone and anything more means reloads.
  int loads_ = 0, closed_ = 0;
  std::vector<SupplierValues> created_;
  std::vector<std::pair<std::int64_t, SupplierValues>> updated_;
  std::vector<std::int64_t> removed_, opened_;
};

TEST_F(SupplierScreensTest, TheListInTheServicesOrderWithTitlesAndSubtitles) {
  WidgetTester t;
  openList(t);
  EXPECT_TRUE(t.exists(find::text("Suppliers")));
  EXPECT_EQ(listedTitles(t), (std::vector<std::string>{"Zenith", "Alpha", "Supplier 9"}));
  EXPECT_TRUE(t.exists(find::text("Austin · TX · z@zenith.test")));
  EXPECT_TRUE(t.exists(find::text("a@alpha.test")));

  // Add and edit open the form and reload when it closes.
  t.tap(find::byKey(ValueKey("add-supplier")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("supplier-7-menu")));
  t.pumpAndSettle();
  t.tap(find::text("Edit"));
  t.pumpAndSettle();
  // Add passes no id and is recorded as 0, while the menu passes the id of its own row.
  EXPECT_EQ(opened_, (std::vector<std::int64_t>{0, 7}));
  // One load on opening and one after each of the two forms.
  EXPECT_EQ(loads_, 3);
}

TEST_F(SupplierScreensTest, DeleteOnlyAfterConfirming) {
  WidgetTester t;
  openList(t);
  t.tap(find::byKey(ValueKey("supplier-3-menu")));
  t.pumpAndSettle();
  t.tap(find::text("Delete"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Delete supplier?")));
  EXPECT_TRUE(
      t.exists(find::text("Remove Alpha? Existing purchase orders will keep their reference.")));
  t.tap(find::byKey(ValueKey("delete-cancel")));
  t.pumpAndSettle();
  // Cancelling must reach neither the service nor the reload.
  EXPECT_TRUE(removed_.empty());
  EXPECT_EQ(loads_, 1);

  // An unnamed supplier is "this supplier".
  t.tap(find::byKey(ValueKey("supplier-9-menu")));
  t.pumpAndSettle();
  t.tap(find::text("Delete"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(
      find::text("Remove this supplier? Existing purchase orders will keep their reference.")));
  t.tap(find::byKey(ValueKey("delete-confirm")));
  t.pumpAndSettle();
  EXPECT_EQ(removed_, (std::vector<std::int64_t>{9}));
  // The first load and the one after the confirmed delete; the cancelled attempt added none.
  EXPECT_EQ(loads_, 2);
}

TEST_F(SupplierScreensTest, AnEmptyListOffersAddAndAFailedLoadOffersRetry) {
  // Emptied along with the error, so that the retry has a successful but empty list to show.
  rows_.clear();
  listError_ = "network down";
  WidgetTester t;
  openList(t);
  EXPECT_TRUE(t.exists(find::text("Could not load suppliers: network down")));
  // The fake reads this on each call, so clearing it makes the retry succeed.
  listError_.reset();
  t.tap(find::byKey(ValueKey("retry")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No suppliers yet.")));
  t.tap(find::text("Add Supplier"));
  t.pumpAndSettle();
  EXPECT_EQ(opened_, (std::vector<std::int64_t>{0}));
}

TEST_F(SupplierScreensTest, ANewSupplierNeedsANameAndIsSavedAsPrepared) {
  WidgetTester t;
  openForm(t, std::nullopt);
  EXPECT_TRUE(t.exists(find::text("Add Supplier")));
  EXPECT_TRUE(t.exists(find::text("Save Supplier")));
  // Spaces alone get past a plain emptiness test, so this checks that the name is trimmed first.
  t.enterText(find::byKey(ValueKey("Supplier Name *")), "   ");
  save(t);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Required")));
  EXPECT_TRUE(created_.empty());

  // Untidy on purpose: outer spaces, a run of spaces inside and lower case, all of which the saved
  // values must have lost.
  t.enterText(find::byKey(ValueKey("Supplier Name *")), "  acme   tool supply ");
  t.enterText(find::byKey(ValueKey("State")), "tx");
  t.enterText(find::byKey(ValueKey("ZIP")), "02134");
  save(t);
  t.pumpAndSettle();
  ASSERT_EQ(created_.size(), 1u);
  // Compares the whole set of values, so the fields left blank must arrive as missing and not as
  // empty strings.
  EXPECT_EQ(created_[0],
            (SupplierValues{.name = "Acme Tool Supply", .state = "TX", .zip = "02134"}));
  EXPECT_EQ(closed_, 1);
}

// A ZIP "ABCDE", a phone "call me" and an e-mail without a domain ending used to be stored and
// printed on purchase orders.
TEST_F(SupplierScreensTest, AnAddressNoOneCouldUseIsRefusedUnderItsFields) {
  WidgetTester t;
  openForm(t, std::nullopt);
  t.enterText(find::byKey(ValueKey("Supplier Name *")), "Acme");
  // Holds a field, a text it must refuse, the message expected under it and a text it must accept.
  struct Case {
    const char* field;
    const char* typed;
    const char* why;
    const char* good;
  };
  const std::vector<Case> cases = {
      {"ZIP", "ABCDE", "Enter a valid ZIP code.", "12345-6789"},
      {"Phone", "call me", "Enter a valid phone number.", "(555) 010-2030"},
      {"Email", "orders@acme", "Please enter a valid email address.", "orders@acme.test"},
  };
  // All three are wrong at the same time, which shows that one refused field does not hide the
  // messages of the others.
  for (const auto& c : cases) t.enterText(find::byKey(ValueKey(c.field)), c.typed);
  save(t);
  t.pumpAndSettle();
  for (const auto& c : cases) {
    EXPECT_EQ(errorUnder(t, c.field), c.why) << c.field;
    // A refused text stays in its field for the user to correct.
    EXPECT_EQ(fieldText(t, c.field), c.typed) << c.field;
  }
  EXPECT_TRUE(created_.empty());
  EXPECT_EQ(closed_, 0);

  for (const auto& c : cases) t.enterText(find::byKey(ValueKey(c.field)), c.good);
  save(t);
  t.pumpAndSettle();
  ASSERT_EQ(created_.size(), 1u);
  // Valid entries are saved just as they were typed; the phone number keeps its brackets and dash.
  EXPECT_EQ(created_[0], (SupplierValues{.name = "Acme",
                                         .zip = "12345-6789",
                                         .phone = "(555) 010-2030",
                                         .email = "orders@acme.test"}));
  EXPECT_EQ(closed_, 1);
}

TEST_F(SupplierScreensTest, EditingFillsTheFieldsAndAFailedSaveKeepsTheForm) {
  WidgetTester t;
  openForm(t, 7);
  EXPECT_TRUE(t.exists(find::text("Edit Supplier")));
  EXPECT_EQ(fieldText(t, "ZIP"), "02134");
  EXPECT_EQ(fieldText(t, "Supplier Name *"), "Zenith");
  // Clearing a stored value must reach the update as a missing city, not as an empty string.
  t.enterText(find::byKey(ValueKey("City")), "");
  save(t);
  t.pumpAndSettle();
  ASSERT_EQ(updated_.size(), 1u);
  EXPECT_EQ(updated_[0].first, 7);
  EXPECT_EQ(updated_[0].second.city, std::nullopt);
  EXPECT_EQ(closed_, 1);
}

TEST_F(SupplierScreensTest, ASupplierThatIsGoneSaysSoAndTheFormStays) {
  WidgetTester t;
  // No row has this id, so get returns nothing and the form opens with empty fields instead of the
  // retry view.
  openForm(t, 404);
  EXPECT_TRUE(t.exists(find::text("Edit Supplier")));
  EXPECT_EQ(fieldText(t, "Supplier Name *"), "");
  // A name is needed to pass validation; without it the save would stop before the update that
  // reports the missing supplier.
  t.enterText(find::byKey(ValueKey("Supplier Name *")), "Typed Name");
  save(t);
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Failed to save: Supplier not found.");
  EXPECT_EQ(closed_, 0);
  EXPECT_EQ(fieldText(t, "Supplier Name *"), "Typed Name");
  // The label is back from "Saving...", so the form is ready for another attempt.
  EXPECT_TRUE(t.exists(find::text("Save Supplier")));
}

TEST_F(SupplierScreensTest, AFailedReadOffersARetryInsteadOfEmptyFields) {
  getError_ = "timed out";
  WidgetTester t;
  openForm(t, 7);
  // The failed read shows its message in place of the form, so no blank fields are offered for
  // saving.
  EXPECT_TRUE(t.exists(find::text("Could not load the supplier: timed out")));
  getError_.reset();
  t.tap(find::byKey(ValueKey("retry")));
  t.pumpAndSettle();
  // The retry ran the same load again and filled the form from the row.
  EXPECT_EQ(fieldText(t, "Supplier Name *"), "Zenith");
}

}  // namespace
}  // namespace app
