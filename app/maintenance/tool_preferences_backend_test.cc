// The tool preferences screen headless against the local backend: one row per brand and
// category, the priority as typed, brands stored in lower case, removal of that row alone, and
// a failed first load with Retry.
#include "app/maintenance/tool_preferences_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "app/maintenance/testing/screen_steps.h"
#include "app/services/fleet/fleet_backend_fixture.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using testing::choose;
using testing::fieldText;
using testing::keyed;

// Runs the real screen and service against the backend through proxy_, whose intercept can answer
// a request in the backend's place. The second organization asked for here is there to own rows
// that the screen must not show.
class ToolPreferencesTest : public testing::FleetBackendTest<testing::ProxiedOwnerBackendTest> {
 protected:
  ToolPreferencesTest()
      : FleetBackendTest({.tag = "prefs", .organization = "Prefs Co", .otherOrganization = true}) {}

  // Reads the table directly, so a check does not depend on what the screen shows. The ordering by
  // brand and category fixes the positions that the tests index.
  Json stored() {
    return rows(
        "select brand, category, priority, notes from public.organization_tool_preferences "
        "where organization_id = $1::uuid order by brand, category",
        {org_});
  }
  // The spinner also goes away when the first load fails, so a return from here does not prove
  // success; the caller's next check does.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<ToolPreferencesScreen>()}));
    t.pumpUntil([&]() -> bool { return !t.exists(keyed("prefs-loading")); }, "the preferences");
    t.pumpAndSettle();
  }
  // Adds and waits for the list to show `shown`.
  static void add(WidgetTester& t, const std::string& priority, const std::string& notes,
                  const std::string& shown) {
    // Both fields are entered on each call because the screen clears only the notes after a save.
    // The text waited for must not be on screen beforehand, or the wait ends before the write has
    // been seen.
    t.enterText(keyed("prefs-priority"), priority);
    t.enterText(keyed("prefs-notes"), notes);
    t.tap(keyed("prefs-add"));
    t.pumpUntil([&]() -> bool { return t.exists(find::text(shown)); }, shown);
    t.pumpAndSettle();
  }
};

TEST_F(ToolPreferencesTest, OneRowPerBrandAndCategoryWithThePriorityAsTyped) {
  // With this row in the table, the empty list below shows that rows are filtered by organization
  // and not merely that the table is empty.
  sql("insert into public.organization_tool_preferences (organization_id, brand, category, "
      "priority) values ($1::uuid, 'hilti', 'drill', 4)",
      {otherOrg_});
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(keyed("prefs-empty"))) << "another organization's rows are not shown";

  choose(t, "prefs-brand", "Ridgid");
  choose(t, "prefs-category", "battery platform");
  add(t, "3", "  Van stock ", "Priority 3 · Van stock");
  // "1.5" is not a whole number and becomes 1, and the blank notes replace the earlier "Van stock"
  // with null.
  add(t, "1.5", "", "Priority 1");  // the same brand and category again
  // The whole array is compared, so a second row for the same pair would fail as well.
  EXPECT_EQ(stored(), Json::parse(R"([{"brand":"ridgid","category":"battery_platform",
                                       "priority":1,"notes":null}])"));
  EXPECT_TRUE(t.exists(find::text("Ridgid · battery platform")));
  EXPECT_TRUE(t.exists(find::text("Priority 1")));

  // The screen keeps its choices after a save: the brand is still Ridgid here, and the Makita row
  // added next goes under "saw".
  choose(t, "prefs-category", "saw");
  add(t, "abc", "Blades", "Priority 1 · Blades");
  choose(t, "prefs-brand", "Makita");
  add(t, "-1", "", "Priority -1");
  // Sorted, the rows are makita/saw, ridgid/battery_platform and ridgid/saw, hence positions 0 and
  // 2 below.
  const Json all = stored();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["brand"], "makita");
  EXPECT_EQ(all[0]["priority"], -1) << "no range check";
  EXPECT_EQ(all[2]["category"], "saw");
  EXPECT_EQ(all[2]["priority"], 1);
  EXPECT_TRUE(t.exists(find::text("Priority 1 · Blades")));

  // The key carries brand and category, which tells the two Ridgid cards apart.
  t.tap(keyed("pref-ridgid-battery_platform-delete"));
  t.pumpUntil([&]() -> bool { return !t.exists(keyed("pref-ridgid-battery_platform")); },
              "the removal");
  EXPECT_EQ(stored().size(), 2u) << "only that brand in that category";
  EXPECT_TRUE(t.exists(keyed("pref-ridgid-saw")));
}

TEST_F(ToolPreferencesTest, AFailedLoadOrWriteIsSaid) {
  // An answer returned here replaces the backend's; none lets the request go on. Every method on
  // this path fails, so the first load does too.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.target.starts_with("/rest/v1/organization_tool_preferences"))
      return testing::ProxyAnswer{500, R"({"code":"XX000","message":"preferences are down"})"};
    return std::nullopt;
  };
  WidgetTester t;
  t.pumpWidget(App({.home = make<ToolPreferencesScreen>()}));
  t.pumpUntil([&]() -> bool { return t.exists(keyed("prefs-retry")); }, "the failure");
  EXPECT_TRUE(t.exists(find::textContaining("preferences are down")));
  // The failure has to be lifted before the tap, since Retry sends the same request again.
  proxy_->intercept = nullptr;
  t.tap(keyed("prefs-retry"));
  t.pumpUntil([&]() -> bool { return t.exists(keyed("prefs-empty")); }, "the list");

  // Only writes fail now, so the message seen below comes from the save and not from a reload.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "POST" && r.target.starts_with("/rest/v1/organization_tool_preferences"))
      return testing::ProxyAnswer{500, R"({"code":"XX000","message":"writes are down"})"};
    return std::nullopt;
  };
  t.enterText(keyed("prefs-notes"), "Kept");
  t.tap(keyed("prefs-add"));
  t.pumpUntil([&]() -> bool { return !t.snackBarText().empty(); }, "the refusal");
  EXPECT_TRUE(t.snackBarText().starts_with("Could not save: ")) << t.snackBarText();
  EXPECT_NE(t.snackBarText().find("writes are down"), std::string::npos);
  // A refused save leaves the typed notes in place, so that the user can try again without
  // retyping.
  EXPECT_EQ(fieldText(t, "prefs-notes"), "Kept");
}

}  // namespace
}  // namespace app
