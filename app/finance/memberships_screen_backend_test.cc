// The memberships screen headless against the local backend: a plan made in its dialog, a
// customer enrolled, a due membership renewed, paused and cancelled from its menu.
#include "app/finance/memberships_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/testing/owner_backend_test.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;
using base::Json;

// The helpers build on one another: open() or newPlan() pumps a screen, tapKey() and type() act on
// it, and waitFor(), choose() and saveAndWait() hold the test until the effect shows. plan() and
// membership() then read the database directly, so a test can compare the stored row with what the
// screen displays.
class MembershipsScreenTest : public testing::OwnerBackendTest {
 protected:
  MembershipsScreenTest()
      : OwnerBackendTest({.tag = "memberships-screen", .organization = "Plans Co",
                          .client = "Dana"}) {}

  void open() {
    t_.setWindowSize({900, 1200});
    t_.pumpWidget(App({.home = make<MembershipsScreen>()}));
    loaded();
  }
  // Returns at once when the loading marker is not in the tree, so after an action that starts a
  // reload a test first waits for something that reload changes. waitFor() and choose() keep that
  // order.
  void loaded() {
    t_.pumpUntil([&] { return !t_.exists(byKey(ValueKey("memberships-loading"))); }, "the load");
    t_.pumpAndSettle();
  }
  void tapKey(const std::string& key) {
    // The target may lie outside the visible part of the screen or dialog, so it is brought into
    // view before the tap.
    t_.ensureVisible(byKey(ValueKey(key)));
    t_.tap(byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  void type(const char* key, const std::string& text) {
    t_.enterText(byKey(ValueKey(key)), text);
    t_.pumpAndSettle();
  }
  void waitFor(const Finder& shown, const std::string& what) {
    t_.pumpUntil([&] { return t_.exists(shown); }, what);
    loaded();
  }
  void choose(const std::string& menu, const std::string& entry,
              const std::function<bool()>& done) {
    tapKey(menu);
    // The entry's words can also stand elsewhere on the screen, so the last match is tapped, the
    // one in the menu just opened.
    t_.tap(text(entry).last());
    t_.pumpUntil(done, entry);
    loaded();
  }
  std::optional<std::string> errorUnder(const char* key) {
    // The key sits on the outer field while the error text belongs to the decoration of the
    // EditableText inside it, hence the search among descendants.
    return t_.props<EditableTextProps>(descendant(byKey(ValueKey(key)), byKind("EditableText")))
        .decoration.errorText;
  }
  // The plan dialog afresh, named, on a screen of its own.
  void newPlan(const std::string& name) {
    // The key carries the plan's name, so the next case gets a new screen and not the state of the
    // one before.
    t_.pumpWidget(App({.home = make<MembershipsScreen>(Key(ValueKey("plans-" + name)))}));
    loaded();
    t_.tap(text("Plans"));
    t_.pumpAndSettle();
    tapKey("plans-new");
    type("plan-name", name);
  }
  // The stored plan of that name, none when there is none.
  std::optional<Json> plan(const std::string& name) {
    // Two columns are cast to float8 and the discount is read as it is stored; number() accepts
    // both a JSON number and a numeric string, so callers need not care which form arrives.
    const auto rows = sql("select price_cents::float8 as price_cents, member_discount_percent, "
                          "included_visits::float8 as included_visits from public.membership_plans "
                          "where organization_id = $1::uuid and name = $2",
                          {org_, name});
    if (rows.empty()) return std::nullopt;
    return rows.at(0);
  }
  static double number(const Json& v) {
    return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>();
  }
  // Saves; a closed dialog has stored the plan of that name once this returns.
  void saveAndWait(const std::string& name) {
    tapKey("plan-save");
    // The order of the two tests matters: errorShown() looks inside the dialog's fields, so it
    // runs only while the save button, and with it the dialog, is still there.
    t_.pumpUntil([&] { return !t_.exists(byKey(ValueKey("plan-save"))) || errorShown(); },
                 "the save or its refusal");
    // The dialog can close before the row is written, so a closed dialog is followed by polling
    // the database. After a refusal the dialog stays open and no row is awaited.
    if (!t_.exists(byKey(ValueKey("plan-save"))))
      t_.pumpUntil([&] { return plan(name).has_value(); }, "the stored plan");
    loaded();
  }
  bool errorShown() {
    for (const char* key : {"plan-name", "plan-price", "plan-discount", "plan-visits"})
      if (errorUnder(key)) return true;
    return false;
  }
  // Expects the organization to have a single membership, which holds because the test enrols one
  // customer once.
  Json membership() {
    return Json::parse(value(
        "select to_jsonb(m)::text from public.client_memberships m where organization_id = "
        "$1::uuid",
        {org_}));
  }

  WidgetTester t_;
};

// The membership plan's number fields: the price given "ten", "-1", "0" and nothing; the
// discount and the visits, saved as 0 when blank, refuse what they cannot read.
TEST_F(MembershipsScreenTest, ThePlanDialogStoresANumberAsTypedOrRefusesItUnderItsField) {
  // Shared by the sweep and the table below, so names run on as "Plan 1", "Plan 2" and so forth.
  // plan() looks a row up by name, and a repeated name could return an earlier case's row.
  int made = 0;
  std::string name;
  const ui::testing::SweepScreen planForm{
      .name = "membership plan",
      .fields = {"Price"},
      .open =
          [&]() -> WidgetTester& {
            // The name is captured by reference: opening sets it, and the save and saved callbacks
            // then work on that same plan.
            name = "Plan " + std::to_string(++made);
            newPlan(name);
            return t_;
          },
      .save = [&](WidgetTester&) { saveAndWait(name); },
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        const auto row = plan(name);
        if (!row) return std::nullopt;
        // Prices are stored in cents and the sweep compares what was typed, so 2500 comes back as
        // 25.
        return ui::testing::SavedNumber{number((*row)["price_cents"]) / 100};
      }};
  // Comparing with an empty list, rather than checking a count, prints the problems themselves on
  // failure.
  EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(planForm)),
            std::vector<std::string>{});

  struct Case {
    const char* key;
    const char* typed;
    // Set when the input must be refused; saved is then not looked at.
    std::optional<std::string> why;
    double saved;
  };
  for (const Case& c : {Case{"plan-discount", "ten", "Enter a number.", 0},
                        Case{"plan-discount", "-1", "Negative numbers are not allowed.", 0},
                        Case{"plan-discount", "", std::nullopt, 0},
                        Case{"plan-discount", "12.5", std::nullopt, 12.5},
                        Case{"plan-visits", "two", "Enter a number.", 0},
                        Case{"plan-visits", "2.5", "Enter a whole number.", 0},
                        Case{"plan-visits", "", std::nullopt, 0},
                        Case{"plan-visits", "3", std::nullopt, 3}}) {
    SCOPED_TRACE(std::string(c.key) + " \"" + c.typed + "\"");
    name = "Plan " + std::to_string(++made);
    newPlan(name);
    // A valid price leaves the field under test as the one possible reason for a refusal.
    type("plan-price", "25");
    type(c.key, c.typed);
    saveAndWait(name);
    const auto row = plan(name);
    if (c.why) {
      EXPECT_EQ(errorUnder(c.key), c.why);
      EXPECT_FALSE(row);
      continue;
    }
    // Asserts rather than expects, since the next check dereferences the row.
    ASSERT_TRUE(row);
    const char* column =
        std::string(c.key) == "plan-discount" ? "member_discount_percent" : "included_visits";
    EXPECT_EQ(number((*row)[column]), c.saved);
  }

  // A plan without a name used to close the dialog and save nothing without a word.
  newPlan("   ");
  type("plan-price", "25");
  saveAndWait("   ");
  EXPECT_EQ(errorUnder("plan-name"), "This field is required.");
  EXPECT_TRUE(t_.exists(byKey(ValueKey("plan-save"))));
}

TEST_F(MembershipsScreenTest, APlanAnEnrolmentAndTheMembersMenu) {
  open();
  EXPECT_TRUE(t_.exists(text("No members yet. Create a plan, then enroll a customer.")));
  // With no plan to enrol anyone in, the button is there but disabled.
  EXPECT_FALSE(t_.props<ButtonProps>(descendant(byKey(ValueKey("memberships-fab")),
                                                byKind("Button")))
                   .enabled);
  t_.tap(text("Plans"));
  t_.pumpAndSettle();
  EXPECT_TRUE(t_.exists(textContaining("No membership plans yet.")));

  tapKey("plans-new");
  // Typed with blanks around it; the list is expected to show the bare name.
  type("plan-name", " Gold ");
  type("plan-price", "25");
  type("plan-discount", "10");
  type("plan-visits", "2");
  tapKey("plan-save");
  waitFor(text("Gold"), "the new plan");
  EXPECT_TRUE(t_.exists(text("$25/mo \u00b7 10% off \u00b7 2 visit(s)/yr")));

  t_.tap(text("Members"));
  t_.pumpAndSettle();
  tapKey("memberships-fab");
  EXPECT_TRUE(t_.exists(text("Gold ($25/mo)")));
  // Neither customer nor plan is picked, so this relies on the dialog's preselected entries; the
  // client_id check below confirms the customer.
  tapKey("enroll-confirm");
  waitFor(textContaining("Renews"), "the new member");
  EXPECT_TRUE(t_.exists(textContaining("Active \u00b7 $25 \u00b7 10% off repairs \u00b7 Renews")));
  Json m = membership();
  EXPECT_EQ(m["client_id"], client_);
  EXPECT_EQ(m["price_cents"], 2500);
  EXPECT_EQ(m["status"], "active");

  // Due (the tester's clock reads 1 January 2026): it shows under "Due to renew" as well, and
  // renewing moves it a month on from its own day.
  sql("update public.client_memberships set renews_on = '2025-12-31' where organization_id = "
      "$1::uuid",
      {org_});
  // The date was changed behind the screen's back, so it has to be reloaded before the membership
  // can appear as due.
  tapKey("memberships-refresh");
  waitFor(text("Due to renew"), "the reload");
  EXPECT_TRUE(t_.exists(text("1 active member(s)")));
  EXPECT_TRUE(t_.exists(text("Recurring value $25 per cycle \u00b7 1 due to renew")));
  EXPECT_TRUE(t_.exists(text("Due to renew")));
  const std::string id = m["id"].dump();
  choose("due-member-" + id + "-menu", "Mark renewed",
         [&] { return !t_.exists(text("All members")); });
  m = membership();
  // One month from 2025-12-31 gives 2026-01-31; counting from the clock's 1 January would have
  // given 2026-02-01.
  EXPECT_EQ(m["renews_on"], "2026-01-31");
  EXPECT_FALSE(t_.exists(text("Due to renew")));

  // The due tile is gone after the renewal, so the menu is now reached through the member's
  // ordinary tile.
  choose("member-" + id + "-menu", "Pause",
         [&] { return t_.exists(text("0 active member(s)")); });
  EXPECT_EQ(membership()["status"], "paused");
  choose("member-" + id + "-menu", "Cancel",
         [&] { return t_.exists(textContaining("Cancelled")); });
  EXPECT_EQ(membership()["status"], "cancelled");
  tapKey("member-" + id + "-menu");
  EXPECT_TRUE(t_.exists(text("Reactivate")));
  EXPECT_TRUE(t_.exists(text("Cancel")));
  EXPECT_TRUE(t_.takeErrors().empty());
}

}  // namespace
}  // namespace app
