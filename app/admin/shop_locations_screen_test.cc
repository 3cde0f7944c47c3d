// The shop locations screen headless over a list held in memory: the cards and help text, the
// editor with its starting values and its Save button, archiving and the failure bars.
#include "app/admin/shop_locations_screen.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

// Replaces the three service actions with fakes that record their calls. The fakes do not change
// rows_, so a reload after a save or archive shows the same sites; the tests check the recorded
// input and the number of loads instead.
class ShopLocationsScreenTest : public ::testing::Test {
 protected:
  ShopLocationsActions actions() {
    return {.list = [this]() -> base::Future<std::vector<OrganizationLocationsRow>> {
              ++loads_;
              // Thrown inside a coroutine, so the error surfaces where the screen awaits the list.
              if (listError_) throw std::runtime_error(*listError_);
              std::vector<OrganizationLocationsRow> rows;
              for (const auto& r : rows_) rows.emplace_back(r);
              co_return rows;
            },
            .save = [this](OrganizationLocationInput in) -> base::Future<OrganizationLocationsRow> {
              // Recorded before the possible failure, so a refused save is counted as an attempt
              // too.
              saved_.push_back(in);
              if (saveError_) throw std::runtime_error(*saveError_);
              // The screen ignores the returned row and loads the list again, so the made-up id 99
              // does not show anywhere.
              co_return OrganizationLocationsRow(base::Json{{"id", 99}, {"name", in.name}});
            },
            .archive = [this](std::int64_t id) -> base::Future<void> {
              archived_.push_back(id);
              co_return;
            }};
  }

  // Settling lets the load started in initState() finish, so tests begin with the list or the
  // failure bar in place and loads_ at one more than before.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<ShopLocationsScreen>(actions())}));
    t.pumpAndSettle();
  }

  // Joins the texts found inside snack bars and gives an empty string when there is none, so an
  // exact comparison also proves that no other bar text is showing.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  static bool saveEnabled(WidgetTester& t) {
    return t.props<ButtonProps>(find::byKey(ValueKey("editor-save"))).enabled;
  }
  // The box is found through its row, whose key is the label given in the editor.
  static bool ticked(WidgetTester& t, const char* box) {
    return *t.props<ToggleProps>(
                 find::descendant(find::byKey(ValueKey(box)), find::byKind("Toggle")))
                .value;
  }

  // Three kinds of site: one with its fields filled and a sort order of 4 that differs from its
  // position, one inactive with a blank code and just a ZIP, and one with a name alone.
  std::vector<base::Json> rows_ = {
      {{"id", 1},
       {"name", "North Shop"},
       {"code", "NTH"},
       {"is_primary", true},
       {"street", "1 Main St"},
       {"city", "Fargo"},
       {"state", "ND"},
       {"zip", "58102"},
       {"phone", "701-555-0100"},
       {"sort_order", 4},
       {"notes", "Back gate"}},
      {{"id", 2}, {"name", "South Yard"}, {"code", "  "}, {"is_active", false}, {"zip", "58103"}},
      {{"id", 3}, {"name", "East Lot"}},
  };
  // While one of these is set, the matching fake throws it as its message.
  std::optional<std::string> listError_, saveError_;
  // Counts list calls, failed ones included, which is how the tests tell whether the screen
  // reloaded.
  int loads_ = 0;
  std::vector<OrganizationLocationInput> saved_;
  std::vector<std::int64_t> archived_;
};

TEST_F(ShopLocationsScreenTest, CardsShowLabelMarksAddressAndPhone) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Shop Locations")));
  EXPECT_TRUE(t.exists(find::text("This screen only manages your shop/yard list.")));
  EXPECT_TRUE(t.exists(find::text("NTH · North Shop")));
  // The joined subtitle in its full order: mark, address, phone.
  EXPECT_TRUE(t.exists(
      find::text("Primary · default for invoices · 1 Main St, Fargo, ND 58102 · 701-555-0100")));
  EXPECT_TRUE(t.exists(find::text("South Yard")));  // a blank code shows the name alone
  // With no street, city or state, the address line is the ZIP alone.
  EXPECT_TRUE(t.exists(find::text("Inactive · 58103")));
  EXPECT_TRUE(t.exists(find::text("East Lot")));
  EXPECT_FALSE(t.exists(find::textContaining("No shop locations yet.")));
}

TEST_F(ShopLocationsScreenTest, AnEmptyListHelpsAndTheFirstSiteIsProposedAsPrimary) {
  rows_.clear();
  WidgetTester t;
  open(t);
  EXPECT_TRUE(
      t.exists(find::text("No shop locations yet. Add North Shop, South Yard, etc. Set "
                          "one as Primary for the default invoice header.")));
  t.tap(find::byKey(ValueKey("add-location-fab")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add shop location")));
  EXPECT_TRUE(ticked(t, "Primary location"));
  EXPECT_TRUE(ticked(t, "Active"));

  // Save follows the name: blanks do not count.
  EXPECT_FALSE(saveEnabled(t));
  t.enterText(find::byKey(ValueKey("Name *")), "   ");
  EXPECT_FALSE(saveEnabled(t));
  t.enterText(find::byKey(ValueKey("Name *")), " North Shop ");
  EXPECT_TRUE(saveEnabled(t));
  t.enterText(find::byKey(ValueKey("Short code")), " NTH ");
  t.tap(find::byKey(ValueKey("editor-save")));
  t.pumpAndSettle();
  ASSERT_EQ(saved_.size(), 1u);
  // No id tells the service that this is a new site.
  EXPECT_EQ(saved_[0].id, std::nullopt);
  EXPECT_EQ(saved_[0].name, "North Shop");
  EXPECT_EQ(saved_[0].code, "NTH");
  EXPECT_TRUE(saved_[0].isPrimary);
  // The list was empty, so its size of 0 becomes the sort order.
  EXPECT_EQ(saved_[0].sortOrder, 0);
  // One load on opening and one after the save.
  EXPECT_EQ(loads_, 2);
}

// Covers adding to a filled list and editing in one session. The second save is checked at index
// 1, because the first stays recorded.
TEST_F(ShopLocationsScreenTest, EditingStartsWithTheSiteAndKeepsItsSortOrder) {
  WidgetTester t;
  open(t);
  // A new site in a list that has sites is not proposed as primary and goes last.
  t.tap(find::byKey(ValueKey("add-location")));
  t.pumpAndSettle();
  EXPECT_FALSE(ticked(t, "Primary location"));
  t.enterText(find::byKey(ValueKey("Name *")), "West Lot");
  t.tap(find::byKey(ValueKey("editor-save")));
  t.pumpAndSettle();
  ASSERT_EQ(saved_.size(), 1u);
  // Three sites are loaded, so the new one gets 3.
  EXPECT_EQ(saved_[0].sortOrder, 3);

  t.tap(find::text("NTH · North Shop"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Edit location")));
  EXPECT_TRUE(t.exists(find::text("Back gate")));
  EXPECT_TRUE(ticked(t, "Primary location"));
  // The editor's body scrolls; the box sits below its fold.
  t.ensureVisible(find::text("Primary location"));
  // Taps the label, not the box, which also checks that the whole row toggles.
  t.tap(find::text("Primary location"));
  t.tap(find::byKey(ValueKey("editor-save")));
  t.pumpAndSettle();
  ASSERT_EQ(saved_.size(), 2u);
  EXPECT_EQ(saved_[1].id, 1);
  EXPECT_EQ(saved_[1].street, "1 Main St");
  EXPECT_EQ(saved_[1].notes, "Back gate");
  EXPECT_FALSE(saved_[1].isPrimary);
  // The stored 4 comes back although the site is first in the list, so the order is taken from the
  // site and not from its position.
  EXPECT_EQ(saved_[1].sortOrder, 4);

  // The inactive site starts with Active unticked; Cancel saves nothing.
  t.tap(find::text("South Yard"));
  t.pumpAndSettle();
  EXPECT_FALSE(ticked(t, "Active"));
  t.tap(find::byKey(ValueKey("editor-cancel")));
  t.pumpAndSettle();
  EXPECT_EQ(saved_.size(), 2u);
}

// A phone or ZIP that is none is refused under its field and the dialog stays ("ABCDE" used to be
// saved as the ZIP).
TEST_F(ShopLocationsScreenTest, APhoneOrZipThatIsNoneIsRefusedAtItsFieldAndTheDialogStays) {
  // One field under test: a value to refuse with its message, a value to accept, and the input
  // member where the accepted one must arrive.
  struct Case {
    const char *field, *bad, *reason, *good;
    std::string OrganizationLocationInput::*stored;
  };
  for (const Case& c : {Case{"Phone", "phone", "Enter a valid phone number.", "701-555-0199",
                             &OrganizationLocationInput::phone},
                        Case{"ZIP", "ABCDE", "Enter a valid ZIP code.", "58102",
                             &OrganizationLocationInput::zip}}) {
    SCOPED_TRACE(c.field);
    // Both cases share one fixture, so the saves of the previous case must go before the count is
    // checked again.
    saved_.clear();
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("add-location")));
    t.pumpAndSettle();
    // Save stays disabled without a name, so the validators would not run at all.
    t.enterText(find::byKey(ValueKey("Name *")), "West Lot");
    const Finder field = find::byKey(ValueKey(c.field));
    t.ensureVisible(field);
    t.enterText(field, c.bad);
    t.tap(find::byKey(ValueKey("editor-save")));
    t.pumpAndSettle();
    EXPECT_TRUE(saved_.empty());
    EXPECT_TRUE(t.exists(find::text("Add shop location")));
    // Searched within the field, so a message shown elsewhere in the dialog would not pass.
    EXPECT_TRUE(t.exists(find::descendant(field, find::text(c.reason))));
    EXPECT_TRUE(t.exists(find::descendant(field, find::text(c.bad))));
    t.enterText(field, c.good);
    // The message goes as soon as the text is valid, before Save is pressed again.
    EXPECT_FALSE(t.exists(find::text(c.reason)));
    t.tap(find::byKey(ValueKey("editor-save")));
    t.pumpAndSettle();
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(saved_[0].*c.stored, c.good);
  }
}

TEST_F(ShopLocationsScreenTest, ArchivingAsksFirst) {
  WidgetTester t;
  open(t);
  // Goes through the menu of site 3, East Lot, and answers the dialog with the given button.
  auto archive = [&](const char* button) {
    t.tap(find::byKey(ValueKey("site-3-menu")));
    t.pumpAndSettle();
    t.tap(find::text("Archive"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Archive location?")));
    EXPECT_TRUE(t.exists(find::text("Archive East Lot? Existing jobs keep their link.")));
    t.tap(find::byKey(ValueKey(button)));
    t.pumpAndSettle();
  };
  archive("archive-cancel");
  EXPECT_TRUE(archived_.empty());
  // Still the load from opening; a refusal does not reload.
  EXPECT_EQ(loads_, 1);
  archive("archive-confirm");
  EXPECT_EQ(archived_, std::vector<std::int64_t>{3});
  // The confirmed archive adds one reload.
  EXPECT_EQ(loads_, 2);
}

TEST_F(ShopLocationsScreenTest, FailuresShowInABar) {
  // The block below ends the first screen before the list is allowed to load for the second part.
  listError_ = "offline";
  {
    WidgetTester t;
    open(t);
    EXPECT_EQ(snackText(t), "Could not load shop locations: offline");
    // A failed load must also take the spinner down.
    EXPECT_FALSE(t.exists(find::byKind("Progress")));
  }
  listError_.reset();
  saveError_ = "Only admins can manage shop locations.";
  WidgetTester t;
  open(t);
  t.tap(find::byKey(ValueKey("add-location")));
  t.pumpAndSettle();
  t.enterText(find::byKey(ValueKey("Name *")), "West Lot");
  t.tap(find::byKey(ValueKey("editor-save")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Could not save location: Only admins can manage shop locations.");
  EXPECT_EQ(loads_, 2);  // one per opening, none after the failed save
}

}  // namespace
}  // namespace app
