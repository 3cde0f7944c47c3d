// The tax settings screen headless over profiles held in memory: the cards, the editor sheet with
// its starting values, what typed rates save as and the preview that follows the typing, the
// default and delete actions from the card menu, and the failure bars.
#include "app/admin/tax_settings_screen.h"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

// Takes the rate as a fraction, not a percentage: "0.056" stands for 5.6%. The parse result is
// dereferenced unchecked, so pass only text that parses.
Money money(const char* text) {
  return *Money::parse(text);
}

// Fields not named here keep the defaults of TaxProfile; a test that needs more, such as a city or
// a location basis, sets them on the returned value before putting it in profiles_.
TaxProfile profile(std::int64_t id, std::string name, std::vector<TaxRateLine> rates,
                   bool isDefault = false) {
  TaxProfile p;
  p.id = id;
  p.name = std::move(name);
  p.rates = std::move(rates);
  p.isDefault = isDefault;
  return p;
}

// Stands in for the tax backend. The actions read and change the members below, so a test seeds
// profiles_, shops_ or an error first, opens the screen, drives it by keys and texts, then checks
// both the widgets and what arrived in saved_ and removed_. A change shows on the cards because
// the next listing returns the updated profiles_.
class TaxSettingsScreenTest : public ::testing::Test {
 protected:
  // The lambdas capture the fixture itself, not copies, so a member changed after open() takes
  // effect on the next call. A coroutine lambda reads its captures from the closure object, so the
  // closure has to stay alive while its future runs.
  TaxSettingsActions actions() {
    return {.list = [this]() -> base::Future<std::vector<TaxProfile>> {
              ++loads_;
              if (listError_) throw std::runtime_error(*listError_);
              co_return profiles_;
            },
            .save = [this](TaxProfile p) -> base::Future<TaxProfile> {
              // Recorded before the failure check and before an id is given out, so saved_ holds
              // exactly what the screen sent: a new profile has no id there, and a refused save is
              // counted too.
              saved_.push_back(p);
              if (saveError_) throw std::runtime_error(*saveError_);
              if (!p.id) p.id = nextId_++;
              // At most one stored profile is the default, so the flag is taken from all others
              // before the new one goes in.
              if (p.isDefault)
                for (auto& other : profiles_) other.isDefault = false;
              // Looks up by id after the assignment above: a fresh id such as 100 matches nothing
              // and is appended, while an edited profile with id 7 replaces the stored one in its
              // place.
              auto at = std::find_if(profiles_.begin(), profiles_.end(),
                                     [&](const TaxProfile& o) { return o.id == p.id; });
              if (at == profiles_.end())
                profiles_.push_back(p);
              else
                *at = p;
              co_return p;
            },
            .setDefault = [this](std::int64_t id) -> base::Future<void> {
              // Throws before any flag is touched, so a failed call leaves the default where it
              // was.
              if (defaultError_) throw std::runtime_error(*defaultError_);
              // One pass both sets the new default and clears the old one. A profile without an id
              // never matches.
              for (auto& p : profiles_) p.isDefault = p.id == id;
              co_return;
            },
            .remove = [this](std::int64_t id) -> base::Future<void> {
              removed_.push_back(id);
              std::erase_if(profiles_, [&](const TaxProfile& p) { return p.id == id; });
              co_return;
            },
            .activeShops = [this]() -> base::Future<std::vector<OrganizationLocationsRow>> {
              std::vector<OrganizationLocationsRow> rows;
              for (const auto& r : shops_) rows.emplace_back(r);
              co_return rows;
            },
            .openLocations = [this](BuildContext&) { ++locationOpens_; }};
  }

  // Settling lets the first listing finish, so cards, empty state or failure bar are there on
  // return. Seed profiles_ and listError_ before the call. A second call on the same tester pumps
  // a fresh widget with fresh actions.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<TaxSettingsScreen>(actions())}));
    t.pumpAndSettle();
  }
  // The sheet's content can reach beyond its visible part, so the target is scrolled into view
  // before the tap. Animations are not settled here; callers that need that do it themselves.
  void tapInSheet(WidgetTester& t, const Finder& f) {
    t.ensureVisible(f);
    t.tap(f);
  }
  // Replaces the field's whole text instead of adding to it, so an empty string clears a field.
  void typeInSheet(WidgetTester& t, const std::string& key, const std::string& text) {
    Finder f = find::byKey(ValueKey(key));
    t.ensureVisible(f);
    t.enterText(f, text);
  }
  // Settles after the tap so that the save, the new listing and the bar are done before a test
  // looks at them.
  void save(WidgetTester& t) {
    tapInSheet(t, find::byKey(ValueKey("tax-editor-save")));
    t.pumpAndSettle();
  }
  // Joins the texts found inside the snack bar. With no bar on screen the result is empty, which
  // tests use to check that nothing was reported.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // Lets the current bar time out and leave. Without this a later snackText() could still read the
  // earlier message.
  static void waitOutSnackBar(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }
  static std::string fieldText(WidgetTester& t, const std::string& key) {
    return t.props<EditableTextProps>(find::byKey(ValueKey(key))).text;
  }
  // Looks only inside the preview, since the same amounts or percentages may also stand on a card
  // behind the sheet.
  static bool inPreview(WidgetTester& t, const std::string& text) {
    return t.exists(
        find::descendant(find::byKey(ValueKey("tax-editor-preview")), find::text(text)));
  }
  static bool enabled(WidgetTester& t, const std::string& key) {
    return t.props<ButtonProps>(find::byKey(ValueKey(key))).enabled;
  }

  std::vector<TaxProfile> profiles_;
  std::vector<base::Json> shops_;
  // While one of these is set, each call of its action throws that text; reset it to let the
  // action succeed again.
  std::optional<std::string> listError_, saveError_, defaultError_;
  int loads_ = 0, locationOpens_ = 0;
  // Starts above the ids the tests seed (1, 2 and 7), so a new profile cannot replace a seeded
  // one. The first one saved gets the card "tax-profile-100".
  std::int64_t nextId_ = 100;
  std::vector<TaxProfile> saved_;
  std::vector<std::int64_t> removed_;
};

TEST_F(TaxSettingsScreenTest, SavingAnUntouchedNewProfileStoresTheStartingValuesAndShowsItsCard) {
  WidgetTester t({.size = {1000, 1400}});
  open(t);
  EXPECT_TRUE(t.exists(find::text("No tax profiles yet")));
  t.tap(find::text("Manage company locations"));
  EXPECT_EQ(locationOpens_, 1);

  t.tap(find::text("Add first profile"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("New tax profile")));
  EXPECT_EQ(fieldText(t, "tax-editor-country"), "US");
  EXPECT_EQ(fieldText(t, "tax-rate-name-0"), "State");
  EXPECT_EQ(fieldText(t, "tax-rate-name-1"), "City");
  save(t);

  ASSERT_EQ(saved_.size(), 1u);
  const TaxProfile& p = saved_[0];
  // A missing id is what tells the save action to create a profile instead of replacing one.
  EXPECT_FALSE(p.id);
  EXPECT_EQ(p.name, "Tax profile");
  EXPECT_EQ(p.country, "US");
  EXPECT_EQ(p.locationBasis, TaxLocationBasis::customer);
  EXPECT_TRUE(p.taxParts && p.taxServices);
  EXPECT_FALSE(p.isDefault);
  ASSERT_EQ(p.rates.size(), 2u);
  EXPECT_EQ(p.rates[0].name, "State");
  EXPECT_EQ(p.rates[1].name, "City");
  EXPECT_TRUE(p.rates[0].rate.isZero() && p.rates[1].rate.isZero());
  EXPECT_EQ(p.rates[1].sortOrder, 1);

  EXPECT_EQ(snackText(t), "Tax profile saved.");
  Finder card = find::byKey(ValueKey("tax-profile-100"));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("US"))));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("Customer"))));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("Parts + services"))));
  EXPECT_EQ(t.count(find::descendant(card, find::text("0%"))), 3u) << "two rates and combined";
}

TEST_F(TaxSettingsScreenTest, TheSheetOpensAt92PercentAndItsHeaderDragsItWithinItsLimits) {
  WidgetTester t({.size = {1000, 1000}});
  open(t);
  t.tap(find::byKey(ValueKey("tax-settings-add")));
  t.pumpAndSettle();
  Finder header = find::byKey(ValueKey("tax-editor-header"));
  auto top = [&] { return laidOutRect(t.findOne(header))->top; };
  // At 92% of a window 1000 high the sheet is 920 high, which puts its top at 80.
  EXPECT_NEAR(top(), 80, 0.5);
  struct Step {
    double dragBy, top;
  };
  // The drags add up, each starting where the last one ended: 80 + 200 = 280; then 280 - 1000
  // would leave the window and stops at 50, a sheet of 95%; then 50 + 2000 stops at 500, a sheet
  // of 50%.
  for (Step s : {Step{200, 280}, Step{-1000, 50}, Step{2000, 500}}) {
    t.drag(header, {0, s.dragBy});
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(header)) << "still open after a drag by " << s.dragBy;
    EXPECT_NEAR(top(), s.top, 0.5) << "after a drag by " << s.dragBy;
  }
}

TEST_F(TaxSettingsScreenTest, TypedRatesSaveAsFractionsClampedAndBlankRowsAreDropped) {
  struct Row {
    const char* name;
    const char* rate;
    // Empty when the row must not be saved at all.
    std::optional<std::pair<const char*, const char*>> saved;  // name, fraction
  };
  // Typed percentages are divided by 100, so "6" becomes 0.06, and 150 is capped at 1, which is
  // 100%. A row is dropped only when both name and rate are blank: a rate alone is named "Tax", a
  // name alone is kept at 0. Spaces and the percent sign are ignored.
  const std::vector<Row> rows = {
      {"", "6", std::pair{"Tax", "0.06"}},
      {"", "", std::nullopt},
      {"Capped", "150", std::pair{"Capped", "1"}},
      {"Blank", "", std::pair{"Blank", "0"}},
      {" City ", " 7 % ", std::pair{"City", "0.07"}},
      {"County", "5.6", std::pair{"County", "0.056"}},
  };
  WidgetTester t({.size = {1000, 1400}});
  open(t);
  t.tap(find::byKey(ValueKey("tax-settings-add")));
  t.pumpAndSettle();
  // A new profile already has two rate rows, so only the rows from the third on are added.
  for (std::size_t i = 2; i < rows.size(); ++i) tapInSheet(t, find::text("Add rate"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    typeInSheet(t, "tax-rate-name-" + std::to_string(i), rows[i].name);
    typeInSheet(t, "tax-rate-rate-" + std::to_string(i), rows[i].rate);
  }
  save(t);
  ASSERT_EQ(saved_.size(), 1u);
  std::vector<std::string> got, want;
  for (const auto& line : saved_[0].rates)
    got.push_back(line.name + " " + line.rate.toString() + " @" + std::to_string(line.sortOrder));
  // The expected sort order is the row's position in the sheet before blank rows are dropped. Row
  // 1 is dropped, so the saved orders are 0, 2, 3, 4 and 5, with a gap.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].saved)
      want.push_back(std::string(rows[i].saved->first) + " " + rows[i].saved->second + " @" +
                     std::to_string(i));
  EXPECT_EQ(got, want);

  // Opened again, the card's rates show as percentages and the fields as they were typed.
  Finder card = find::byKey(ValueKey("tax-profile-100"));
  // Whole percentages show without decimals, others with two.
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("7%"))));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("100%"))));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("5.60%"))));
  t.tap(find::descendant(card, find::text("Capped")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Edit tax profile")));
  std::vector<std::string> fields;
  for (int i = 0; i < 5; ++i) fields.push_back(fieldText(t, "tax-rate-rate-" + std::to_string(i)));
  // The dropped row is gone, so the five saved rates are numbered from 0 again. The capped rate
  // comes back as 100, not the typed 150, a zero rate as a blank field, and 0.056 with three
  // decimals.
  EXPECT_EQ(fields, (std::vector<std::string>{"6", "100", "", "7", "5.600"}));
}

// "two" % used to be saved as a 0 % rate and "-2" as 0 too; each now keeps the sheet open with the
// reason under the field, which still holds what was typed.
TEST_F(TaxSettingsScreenTest, ARateThatIsNoNumberOrNegativeKeepsTheSheetOpenWithTheReason) {
  WidgetTester t({.size = {1000, 1400}});
  open(t);
  t.tap(find::byKey(ValueKey("tax-settings-add")));
  t.pumpAndSettle();
  const std::pair<const char*, const char*> refused[] = {
      {"two", "Enter a number."}, {"-2", "Negative numbers are not allowed."}};
  for (const auto& [typed, reason] : refused) {
    SCOPED_TRACE(typed);
    // Both refused texts go into the same open sheet, as does the valid "2" after the loop, which
    // shows that a refusal does not block a later save.
    typeInSheet(t, "tax-rate-rate-0", typed);
    save(t);
    EXPECT_TRUE(saved_.empty());
    EXPECT_TRUE(t.exists(find::text("New tax profile")));
    EXPECT_EQ(fieldText(t, "tax-rate-rate-0"), typed);
    EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("tax-rate-rate-0")))
                  .decoration.errorText,
              std::optional<std::string>(reason));
  }
  typeInSheet(t, "tax-rate-rate-0", "2");
  save(t);
  ASSERT_EQ(saved_.size(), 1u);
  ASSERT_FALSE(saved_[0].rates.empty());
  EXPECT_EQ(saved_[0].rates[0].rate.toString(), "0.02");
}

TEST_F(TaxSettingsScreenTest, ThePreviewFollowsTheTypingAndTheCheckBoxes) {
  WidgetTester t({.size = {1000, 1400}});
  open(t);
  t.tap(find::byKey(ValueKey("tax-settings-fab")));
  t.pumpAndSettle();
  EXPECT_TRUE(inPreview(t, "Preview on $1,000 taxable"));
  EXPECT_TRUE(inPreview(t, "Total tax (0%)"));
  typeInSheet(t, "tax-rate-rate-0", "5.6");
  typeInSheet(t, "tax-rate-rate-1", "2.3");
  // On 1,000 dollars 5.6% is 56.00 and 2.3% is 23.00; the total adds both, 7.9% and 79.00.
  for (const char* text :
       {"State (5.60%)", "$56.00", "City (2.30%)", "$23.00", "Total tax (7.90%)", "$79.00"})
    EXPECT_TRUE(inPreview(t, text)) << text;

  struct Case {
    bool parts, services;
    const char* title;
    const char* total;
    bool warning;
  };
  // Both boxes start ticked and each case differs from the one before by a single box, the last
  // returning to the start. The base stays at 1,000 dollars with either box ticked, so the total
  // remains 79.00; only with both clear does it fall to zero and the warning appear.
  for (Case c : {Case{false, true, "Preview on $1,000 services (parts untaxed)", "$79.00", false},
                 Case{false, false, "Preview (nothing taxable)", "$0.00", true},
                 Case{true, false, "Preview on $1,000 parts (services untaxed)", "$79.00", false},
                 Case{true, true, "Preview on $1,000 taxable", "$79.00", false}}) {
    for (auto [key, want] :
         {std::pair{"tax-editor-parts", c.parts}, std::pair{"tax-editor-services", c.services}}) {
      Finder box = find::descendant(find::byKey(ValueKey(key)), find::byKind("Toggle"));
      // Taps only when the box differs from the wanted state, because a tap flips it.
      if (*t.props<ToggleProps>(box).value != want) tapInSheet(t, find::byKey(ValueKey(key)));
    }
    EXPECT_TRUE(inPreview(t, c.title)) << c.title;
    EXPECT_TRUE(inPreview(t, c.total)) << c.title;
    EXPECT_EQ(t.exists(find::text("With both unchecked, invoices using this profile will have $0 "
                                  "tax.")),
              c.warning)
        << c.title;
  }
}

TEST_F(TaxSettingsScreenTest, RateRowsAreAddedByButtonAndChipsAndTheLastOneIsKept) {
  WidgetTester t({.size = {1000, 1400}});
  open(t);
  t.tap(find::byKey(ValueKey("tax-settings-add")));
  t.pumpAndSettle();
  tapInSheet(t, find::text("Add rate"));
  tapInSheet(t, find::text("+ County"));
  tapInSheet(t, find::text("+ Country"));
  // The plain button named its row "County" here, and the chip adds another of that name:
  // duplicate names are allowed.
  EXPECT_EQ(fieldText(t, "tax-rate-name-2"), "County");
  EXPECT_EQ(fieldText(t, "tax-rate-name-3"), "County");
  EXPECT_EQ(fieldText(t, "tax-rate-name-4"), "Country");
  // Row numbers in the keys are not reused or shifted by a deletion, so 2, 3 and 4 still name the
  // same rows after 0 is gone, and the survivor keeps number 1.
  for (int n : {0, 2, 3, 4})
    tapInSheet(t, find::byKey(ValueKey("tax-rate-delete-" + std::to_string(n))));
  EXPECT_EQ(fieldText(t, "tax-rate-name-1"), "City");
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("tax-rate-name-0"))));
  EXPECT_FALSE(enabled(t, "tax-rate-delete-1")) << "the last row stays";
  typeInSheet(t, "tax-editor-name", "  Phoenix  ");
  save(t);
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].name, "Phoenix");
  ASSERT_EQ(saved_[0].rates.size(), 1u);
  EXPECT_EQ(saved_[0].rates[0].name, "City");
  // Sort order follows the position among the remaining rows, not the number in the key: row 1 is
  // saved as 0.
  EXPECT_EQ(saved_[0].rates[0].sortOrder, 0);
}

TEST_F(TaxSettingsScreenTest, EditingKeepsTheIdAndStartsFromTheProfile) {
  TaxProfile az = profile(7, "Arizona", {{.id = 1, .name = "State", .rate = money("0.056")}});
  az.country = "US";
  az.stateRegion = "AZ";
  az.city = "Phoenix";
  az.notes = "Job sites";
  az.taxServices = false;
  az.locationBasis = TaxLocationBasis::either;
  profiles_ = {az};
  WidgetTester t({.size = {1000, 1400}});
  open(t);
  Finder card = find::byKey(ValueKey("tax-profile-7"));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("Phoenix, AZ, US"))));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("Either"))));
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("Parts only"))));
  t.tap(find::byKey(ValueKey("tax-profile-menu-7")));
  t.tap(find::text("Edit"));
  t.pumpAndSettle();
  EXPECT_EQ(fieldText(t, "tax-editor-name"), "Arizona");
  EXPECT_EQ(fieldText(t, "tax-editor-state"), "AZ");
  EXPECT_EQ(fieldText(t, "tax-editor-notes"), "Job sites");
  EXPECT_EQ(fieldText(t, "tax-rate-rate-0"), "5.600");
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("tax-rate-name-1"))));
  EXPECT_TRUE(inPreview(t, "Preview on $1,000 parts (services untaxed)"));
  // A cleared optional field must be saved as no value, not as an empty string.
  typeInSheet(t, "tax-editor-city", "");
  tapInSheet(t, find::byKey(ValueKey("tax-editor-default")));
  save(t);
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].id, 7);
  EXPECT_EQ(saved_[0].city, std::nullopt);
  EXPECT_TRUE(saved_[0].isDefault);
  EXPECT_FALSE(saved_[0].taxServices);
  EXPECT_EQ(saved_[0].locationBasis, TaxLocationBasis::either);
  EXPECT_TRUE(t.exists(find::descendant(card, find::text("Default"))));
}

TEST_F(TaxSettingsScreenTest, TheDefaultMovesFromTheMenuAndDeletingAsksFirst) {
  profiles_ = {profile(2, "Zeta", {}, /*isDefault=*/true),
               profile(1, "Alpha", {{.name = "City", .rate = money("0.02")}})};
  WidgetTester t({.size = {1000, 1400}});
  open(t);
  Finder zeta = find::byKey(ValueKey("tax-profile-2")),
         alpha = find::byKey(ValueKey("tax-profile-1"));
  EXPECT_TRUE(t.exists(find::descendant(zeta, find::text("No rates (0%)"))));
  // The menu of the current default is opened first, since only there is the entry left out.
  t.tap(find::byKey(ValueKey("tax-profile-menu-2")));
  EXPECT_FALSE(t.exists(find::text("Make default"))) << "already the default";
  t.tapBarrier();
  t.pumpAndSettle();

  t.tap(find::byKey(ValueKey("tax-profile-menu-1")));
  t.tap(find::text("Make default"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::descendant(alpha, find::text("Default"))));
  EXPECT_FALSE(t.exists(find::descendant(zeta, find::text("Default"))));

  struct Case {
    const char* answer;
    bool deleted;
  };
  // "barrier" is a marker for tapping outside the dialog, not a button label. "Delete" comes last
  // because it removes the card that the other two answers need.
  for (Case c : {Case{"Cancel", false}, Case{"barrier", false}, Case{"Delete", true}}) {
    t.tap(find::byKey(ValueKey("tax-profile-menu-2")));
    t.tap(find::text("Delete"));
    t.pumpAndSettle();
    EXPECT_TRUE(
        t.exists(find::text("Remove “Zeta”? Existing invoices keep their saved tax amounts.")));
    if (std::string(c.answer) == "barrier")
      t.tapBarrier();
    else
      t.tap(find::descendant(find::byKind("Dialog"), find::text(c.answer)));
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(zeta), !c.deleted) << c.answer;
    EXPECT_EQ(removed_.size(), c.deleted ? 1u : 0u) << c.answer;
  }
}

TEST_F(TaxSettingsScreenTest, FailuresShowTheirBarOrReachTheErrorHandler) {
  profiles_ = {profile(1, "Alpha", {})};
  WidgetTester t({.size = {1000, 1400}});
  listError_ = "offline";
  open(t);
  EXPECT_EQ(snackText(t), "Could not load tax profiles: offline");
  // Alpha is in profiles_, yet the failed listing leaves the screen with nothing to show.
  EXPECT_TRUE(t.exists(find::text("No tax profiles yet")));
  listError_.reset();
  waitOutSnackBar(t);

  saveError_ = "Sign in with an organization to save tax profiles.";
  t.tap(find::byKey(ValueKey("tax-settings-add")));
  t.pumpAndSettle();
  save(t);
  EXPECT_EQ(snackText(t), "Save failed: Sign in with an organization to save tax profiles.");

  // Dismissing the sheet saves nothing and says nothing.
  saveError_.reset();
  waitOutSnackBar(t);
  t.tap(find::byKey(ValueKey("tax-settings-add")));
  t.pumpAndSettle();
  t.tapBarrier();
  t.pumpAndSettle();
  // The one entry is the refused save from above, recorded before it threw; the dismissed sheet
  // added none.
  EXPECT_EQ(saved_.size(), 1u);
  EXPECT_EQ(snackText(t), "");

  defaultError_ = "backend down";
  // The first listing failed, so the screen is pumped again to get Alpha's card and its menu.
  open(t);
  t.tap(find::byKey(ValueKey("tax-profile-menu-1")));
  t.tap(find::text("Make default"));
  t.pumpAndSettle();
  // A failed default change has no bar of its own; the error arrives at the tester's error list,
  // and taking it from there lets the test check it.
  auto errors = t.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("backend down"), std::string::npos);
  EXPECT_EQ(snackText(t), "");
  EXPECT_FALSE(
      t.exists(find::descendant(find::byKey(ValueKey("tax-profile-1")), find::text("Default"))));
}

TEST_F(TaxSettingsScreenTest, TheCompanyLocationIsOfferedOffCustomerWorkAndItsLinkKept) {
  // The second shop has no code. For the first, code and name are joined into the label "NTH ·
  // North Shop".
  shops_ = {{{"id", 4}, {"name", "North Shop"}, {"code", "NTH"}}, {{"id", 5}, {"name", "Yard"}}};
  WidgetTester t({.size = {1000, 1400}});
  open(t);
  t.tap(find::byKey(ValueKey("tax-settings-add")));
  t.pumpAndSettle();
  // A finder is evaluated at each use, so this one can be made before the field exists and asked
  // again after every change of basis.
  Finder shop = find::byKey(ValueKey("tax-editor-shop"));
  EXPECT_FALSE(t.exists(shop)) << "customer work";
  tapInSheet(t, find::text("Our shop"));
  ASSERT_TRUE(t.exists(shop));
  tapInSheet(t, shop);
  t.tap(find::text("NTH · North Shop").last());
  t.pumpAndSettle();
  tapInSheet(t, find::text("Customer"));
  EXPECT_FALSE(t.exists(shop));
  save(t);
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].locationBasis, TaxLocationBasis::customer);
  // Going back to customer work hides the field but keeps the choice, so the shop's id 4 is still
  // saved.
  EXPECT_EQ(saved_[0].organizationLocationId, 4);

  // Without active shops the choice never shows.
  shops_.clear();
  // The screen has stayed open since the shops were cleared, so this sheet must work from a newer
  // list than the first one did.
  t.tap(find::byKey(ValueKey("tax-settings-add")));
  t.pumpAndSettle();
  for (const char* basis : {"Our shop", "Either"}) {
    tapInSheet(t, find::text(basis));
    EXPECT_FALSE(t.exists(shop)) << basis;
  }
}

}  // namespace
}  // namespace app
