// The maintenance hub headless against the local backend: its tabs, cards and floating button,
// the request menus and "Complete & log", the rows' texts, a failed load and Retry, and the
// request, log and buy dialogs with what they write.
#include "app/maintenance/maintenance_hub.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/maintenance/company_tools_tab.h"
#include "app/maintenance/testing/screen_steps.h"
#include "app/maintenance/tool_preferences_screen.h"
#include "app/services/fleet/fleet_backend_fixture.h"
#include "app/services/testing/proxied_owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/icon_fonts.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::Json;
using testing::choose;
using testing::fieldText;
using testing::keyed;
using testing::messageGone;

// The helpers write rows straight into the database under org_, so a test inserts what it needs
// first and then calls open(), which waits for the hub's lists. Steps on the screen go through
// tab(), menu() and confirm(), and their results are checked both on the screen and in the tables.
class MaintenanceHubTest : public testing::FleetBackendTest<testing::ProxiedOwnerBackendTest> {
 protected:
  MaintenanceHubTest() : FleetBackendTest({.tag = "hub", .organization = "Hub Co"}) {}

  // Appends "returning id::text" to the statement, so callers pass a plain insert without a
  // returning clause of its own. The new id comes back as text and std::stoll turns it into a
  // number; text that is no number throws and fails the test.
  std::int64_t insert(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(value(statement + " returning id::text", params));
  }
  // The type decides how the hub treats the place: one of type "truck" is offered under
  // "asset-truck" in the dialogs, while the screenshots use "other" for a yard that a tool is
  // stored at.
  std::int64_t place(const std::string& name, const std::string& type) {
    return insert(
        "insert into public.storage_locations (organization_id, name, location_type) values "
        "($1::uuid, $2, $3)",
        {org_, name, type});
  }
  // The barcode is a random uuid, so tests can add several tools without thinking about
  // duplicates. An empty brand is stored as null through nullif.
  std::int64_t tool(const std::string& name, const std::string& brand = "") {
    return insert(
        "insert into public.tool_assets (organization_id, name, barcode, brand) values "
        "($1::uuid, $2, gen_random_uuid()::text, nullif($3, ''))",
        {org_, name, brand});
  }
  // Missing ids travel as empty text and become null through nullif before the cast, since casting
  // '' to bigint would be an error. The asset type is set apart from the ids, so a "truck" request
  // can name no truck at all.
  std::int64_t request(const std::string& title, const std::string& status,
                       std::optional<std::int64_t> toolId = {},
                       std::optional<std::int64_t> truck = {}, const std::string& asset = "tool") {
    return insert(
        "insert into public.maintenance_requests (organization_id, asset_type, title, status, "
        "tool_asset_id, storage_location_id) values ($1::uuid, $2, $3, $4, "
        "nullif($5, '')::bigint, nullif($6, '')::bigint)",
        {org_, asset, title, status, toolId ? std::to_string(*toolId) : "",
         truck ? std::to_string(*truck) : ""});
  }
  // Reads the stored status and not the one on the screen, which may lag behind until the hub
  // reloads.
  std::string status(std::int64_t id) {
    return value("select status from public.maintenance_requests where id = $1::bigint",
                 {std::to_string(id)});
  }

  void open(WidgetTester& t, Brightness b = Brightness::light) {
    // The router is a member because the navigator builder below reads it through `this` on each
    // build. The fixture outlives the tester, which is local to the test body, so the captured
    // pointer stays valid.
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"MaintenanceHub", "/maintenance",
                    [](BuildContext&, const RouterState&) { return make<MaintenanceHubWidget>(); }},
                   {"ToolPreferences", "/tool-preferences",
                    [](BuildContext&, const RouterState&) {
                      // These two routes lead to pages with nothing but one text, which is enough
                      // to prove where a tap has led without loading the real screens.
                      return Scaffold({.body = Text("Preferences page")});
                    }},
                   {"PurchaseRequests", "/purchase-requests",
                    [](BuildContext&, const RouterState&) {
                      return Scaffold({.body = Text("Purchase requests page")});
                    }}},
        .initialLocation = "/maintenance"});
    // The size is set before the first pump, so the hub is laid out at this width from its first
    // frame.
    t.setWindowSize({1000, 900});
    t.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
         .navigatorBuilder = [this](BuildContext&) { return RouterView({.router = router_}); }}));
    settled(t);
  }
  // The loading key goes away after a failed load too, so this returns in both cases and the test
  // has to check which one it got.
  static void settled(WidgetTester& t) {
    t.pumpUntil([&] { return !t.exists(keyed("hub-loading")); }, "the hub's lists");
    t.pumpAndSettle();
  }
  // Looks for the name inside the tab bar only, so the same word in a title or a row can't be
  // tapped by mistake.
  static void tab(WidgetTester& t, const char* name) {
    t.tap(find::descendant(keyed("hub-tabs"), find::text(name)));
    t.pumpAndSettle();
  }
  static void menu(WidgetTester& t, std::int64_t request, const std::string& entry) {
    choose(t, "request-" + std::to_string(request) + "-menu", entry);
  }
  // Pumps only the dialog itself. With a required field blank it stays open; with a valid form the
  // write is still under way here, and callers wait for it with written() or a wait of their own.
  static void confirm(WidgetTester& t) {
    t.tap(keyed("dialog-confirm"));
    t.pumpAndSettle();
  }
  // Waits for the write and the reload behind a closed dialog.
  static void written(WidgetTester& t, const std::function<bool()>& done) {
    t.pumpUntil(done, "the write");
    t.pumpAndSettle();
  }

  std::shared_ptr<Router> router_;
};

// With no rows at all, each tab has to show its own empty text, and the floating button and the
// two cards have to follow the selected tab.
TEST_F(MaintenanceHubTest, EmptyTabsCardsAndTheButtonPerTab) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Maintenance")));
  for (const char* name : {"Requests", "Fleet", "Tools", "Service log"})
    EXPECT_TRUE(t.exists(find::descendant(keyed("hub-tabs"), find::text(name)))) << name;
  EXPECT_TRUE(t.exists(find::text("No open maintenance requests.")));

  // The hub opens on Requests, so the table starts with Fleet and ends with Requests: each row is
  // a real switch of tabs, and the last one checks the way back.
  const struct {
    const char* tab;
    const char* button;
    bool cards;
  } tabs[] = {{"Fleet", "Add vehicle", true},
              {"Tools", "Add tool", false},
              {"Service log", "Log service", true},
              {"Requests", "Log service", true}};
  for (const auto& c : tabs) {
    SCOPED_TRACE(c.tab);
    tab(t, c.tab);
    EXPECT_TRUE(t.exists(find::descendant(keyed("hub-fab"), find::text(c.button))));
    // Compares presence with the expected flag instead of only looking for the card, so the Tools
    // row proves that both cards are gone there.
    EXPECT_EQ(t.exists(keyed("hub-prefs-card")), c.cards);
    EXPECT_EQ(t.exists(keyed("hub-buy-card")), c.cards);
  }
  tab(t, "Service log");
  EXPECT_TRUE(t.exists(find::text("No maintenance logged yet.")));
  tab(t, "Fleet");
  // The empty text is polled for, as it may arrive some frames after the tab itself has been
  // shown.
  t.pumpUntil([&] { return t.exists(find::text("No fleet vehicles yet.")); }, "the fleet tab");
  tab(t, "Tools");
  EXPECT_TRUE(t.exists(find::text("No company tools yet.")));

  // The empty state's button opens the request dialog; the floating one a log of no request.
  tab(t, "Requests");
  // Both dialogs are told apart by their titles and closed with Cancel, so nothing is written and
  // the page below is the same for the next tap.
  t.tap(keyed("hub-empty-action"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Maintenance request")));
  t.tap(keyed("dialog-cancel"));
  t.pumpAndSettle();
  t.tap(keyed("hub-fab"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Log maintenance")));
  t.tap(keyed("dialog-cancel"));
  t.pumpAndSettle();

  t.tap(keyed("hub-prefs-card"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Preferences page")));
}

// Five requests cover the label rules and the menu rule: open, in_progress and waiting have a
// menu, completed and cancelled have none. No priority is inserted, so the "normal" in each
// subtitle comes from the column's default.
TEST_F(MaintenanceHubTest, RequestsShowTheirAssetAndAMenuWhileOpen) {
  const auto drill = tool("Core drill");
  const auto nameless = tool("Grinder");
  const auto van = place("Van 2", "truck");
  const auto a = request("Dull bit", "open", drill);
  const auto b = request("Check", "in_progress", nameless);
  const auto c = request("Oil", "completed", std::nullopt, van, "truck");
  // Neither a tool nor a truck is named here, so the request's own title, "Leaking hose", serves
  // as the asset label.
  const auto d = request("Leaking hose", "cancelled", std::nullopt, std::nullopt, "truck");
  // The title is only spaces and counts as blank, so the label falls one step further, to the
  // asset type "truck".
  const auto e = request("  ", "waiting", std::nullopt, std::nullopt, "truck");
  WidgetTester t;
  open(t);
  const struct {
    std::int64_t id;
    const char* subtitle;
    bool menu;
  } rows[] = {{a, "Core drill · normal · open", true},
              {b, "Grinder · normal · in_progress", true},
              {c, "Van 2 · normal · completed", false},
              {d, "Leaking hose · normal · cancelled", false},
              {e, "truck · normal · waiting", true}};
  for (const auto& r : rows) {
    const std::string key = "request-" + std::to_string(r.id);
    // Brings the row into view first, since a row further down the list may not be on the screen.
    t.ensureVisible(keyed(key));
    EXPECT_TRUE(t.exists(find::descendant(keyed(key), find::text(r.subtitle)))) << r.subtitle;
    EXPECT_EQ(t.exists(keyed(key + "-menu")), r.menu) << r.subtitle;
  }

  t.ensureVisible(keyed("request-" + std::to_string(b)));
  menu(t, b, "Cancel");
  // Waits for both halves: the stored status changes first, and the menu disappears only when the
  // reloaded list shows the request as cancelled.
  written(t, [&] {
    return status(b) == "cancelled" && !t.exists(keyed("request-" + std::to_string(b) + "-menu"));
  });
}

// Picks the same menu entry twice, once to cancel the dialog and once to save it, because the
// request may be completed only in the second case.
TEST_F(MaintenanceHubTest, CompleteAndLogCompletesOnlyThroughTheSavedLog) {
  const auto drill = tool("Core drill");
  const auto id = request("Dull bit", "open", drill);
  WidgetTester t;
  open(t);

  menu(t, id, "Complete & log");
  ASSERT_TRUE(t.exists(find::text("Log maintenance")));
  t.tap(keyed("dialog-cancel"));
  t.pumpAndSettle();
  EXPECT_EQ(status(id), "open") << "a cancelled log leaves the request open";
  EXPECT_TRUE(t.exists(keyed("request-" + std::to_string(id) + "-menu")));

  menu(t, id, "Complete & log");
  // The spaces around both texts are there to be trimmed: the log has to store "New bit" and the
  // number 12.5, which the Service log tab later shows as "$12.50".
  t.enterText(keyed("log-work"), "  New bit  ");
  t.enterText(keyed("log-cost"), " 12.5 ");
  confirm(t);
  // The log is expected to be stored by the time the request reads completed, so the query below
  // needs no wait of its own.
  written(t, [&] { return status(id) == "completed"; });
  const Json logs = rows(
      "select request_id, description, cost, tool_asset_id, asset_type, log_type from "
      "public.maintenance_logs where organization_id = $1::uuid",
      {org_});
  // An assertion that stops the test, because the lines below index the first row.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["request_id"], id);
  EXPECT_EQ(logs[0]["description"], "New bit");
  EXPECT_EQ(logs[0]["cost"], 12.5);
  EXPECT_EQ(logs[0]["tool_asset_id"], nullptr) << "the request's asset is not preselected";
  EXPECT_EQ(logs[0]["log_type"], "service");
  // The database was ahead of the screen until now. The missing menu shows that the hub has
  // reloaded, so the log should be on its tab as well.
  t.pumpUntil([&] { return !t.exists(keyed("request-" + std::to_string(id) + "-menu")); },
              "the reload");
  tab(t, "Service log");
  EXPECT_TRUE(t.exists(find::text("$12.50")));
}

TEST_F(MaintenanceHubTest, LogRowsNameTheirAssetDateAndCost) {
  const auto van = place("Van 2", "truck");
  // The time is 15:00 UTC, so the day is March 4 in time zones from UTC-12 to UTC+8 and the
  // expected date doesn't depend on where the test runs.
  sql("insert into public.maintenance_logs (organization_id, asset_type, storage_location_id, "
      "log_type, description, cost, performed_at) values ($1::uuid, 'truck', $2::bigint, "
      "'oil_change', 'Oil and filter', 40, '2026-03-04T15:00:00Z')",
      {org_, std::to_string(van)});
  // This log names no asset, so its label falls back to the type "tool". It sets no time either,
  // so the check below ends before the date, which changes with the day of the run.
  sql("insert into public.maintenance_logs (organization_id, asset_type, log_type, description) "
      "values ($1::uuid, 'tool', 'repair', 'Cord replaced')",
      {org_});
  WidgetTester t;
  open(t);
  tab(t, "Service log");
  EXPECT_TRUE(t.exists(find::text("Oil and filter")));
  EXPECT_TRUE(t.exists(find::textContaining("Van 2 · oil_change · Mar 4, 2026")));
  EXPECT_TRUE(t.exists(find::text("$40.00")));
  EXPECT_TRUE(t.exists(find::text("Cord replaced")));
  EXPECT_TRUE(t.exists(find::textContaining("tool · repair · ")));
}

TEST_F(MaintenanceHubTest, AFailedFirstLoadSaysWhyAndRetryLoads) {
  request("Dull bit", "open");
  // Answers only the reads of maintenance requests with an error; for the rest it returns none and
  // the call goes on to the backend. The target is matched by its start because a query may follow
  // the table's name.
  proxy_->intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.method == "GET" && r.target.starts_with("/rest/v1/maintenance_requests"))
      return testing::ProxyAnswer{500, R"({"code":"XX000","message":"requests are down"})"};
    return std::nullopt;
  };
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::textContaining("requests are down")));
  ASSERT_TRUE(t.exists(keyed("hub-retry")));
  // The interceptor has to go before the tap, or Retry would get the same error again.
  proxy_->intercept = nullptr;
  t.tap(keyed("hub-retry"));
  settled(t);
  // Waits for the title itself, in case settled() looked before the retry had put the loading sign
  // up.
  t.pumpUntil([&] { return t.exists(find::text("Dull bit")); }, "the requests");
  EXPECT_FALSE(t.exists(keyed("hub-retry")));
}

TEST_F(MaintenanceHubTest, TheRequestDialogRefusesABlankTitleAndSendsTrimmedText) {
  const auto drill = tool("Core drill", "Hilti");
  const auto van = place("Van 2", "truck");
  WidgetTester t;
  open(t);
  t.tap(keyed("hub-new-request"));
  t.pumpAndSettle();
  // Three spaces are trimmed to nothing, so this title is refused just like an empty one.
  t.enterText(keyed("request-title"), "   ");
  confirm(t);
  EXPECT_EQ(t.snackBarText(), "Title is required.");
  EXPECT_TRUE(t.exists(find::text("Maintenance request"))) << "the dialog stays open";

  // A tool chosen, then trucks: switching clears both choices.
  choose(t, "asset-tool", "Core drill (Hilti)");
  choose(t, "asset-type", "Truck / vehicle");
  EXPECT_FALSE(t.exists(keyed("asset-tool")));
  choose(t, "asset-truck", "Van 2");
  // Goes back to Tool after a truck was chosen, so each of the two choices has been made once and
  // cleared once.
  choose(t, "asset-type", "Tool");
  EXPECT_TRUE(
      t.exists(find::descendant(keyed("asset-tool"), find::text("None — describe in title"))));
  choose(t, "request-priority", "Urgent");
  t.enterText(keyed("request-title"), "  Chuck sticks ");
  // Details of only spaces are sent as none, which is why the column is null below and not an
  // empty text.
  t.enterText(keyed("request-details"), "   ");
  confirm(t);
  // The new request shows on the Requests tab only after the write and the reload, so this one
  // condition covers both.
  written(t, [&] { return t.exists(find::text("Chuck sticks")); });
  const Json row = rows(
      "select title, description, asset_type, priority, tool_asset_id, storage_location_id from "
      "public.maintenance_requests where organization_id = $1::uuid",
      {org_})[0];
  EXPECT_EQ(row["title"], "Chuck sticks");
  EXPECT_EQ(row["description"], nullptr);
  EXPECT_EQ(row["asset_type"], "tool");
  EXPECT_EQ(row["priority"], "urgent");
  // Both ids are null although a tool and a truck were picked on the way, since each switch of the
  // type dropped them.
  EXPECT_EQ(row["tool_asset_id"], nullptr);
  EXPECT_EQ(row["storage_location_id"], nullptr);
  (void)drill;
  (void)van;
}

TEST_F(MaintenanceHubTest, TheLogDialogAsksTheOdometerOfTrucksOnlyAndDropsACostThatIsNoNumber) {
  const auto van = place("Van 2", "truck");
  WidgetTester t;
  open(t);
  t.tap(keyed("hub-fab"));
  t.pumpAndSettle();
  // The organization has no tools, and the dialog leaves out a picker whose list is empty.
  EXPECT_FALSE(t.exists(keyed("asset-tool"))) << "no tools, no tool choice";
  EXPECT_FALSE(t.exists(keyed("log-odometer")));
  confirm(t);
  EXPECT_EQ(t.snackBarText(), "Work performed description is required.");
  // Next from the work moves to the cost for a tool, to the odometer for a truck.
  auto focused = [&](const char* key) {
    return t.props<EditableTextProps>(find::descendant(keyed(key), find::byKind("EditableText")))
        .focused;
  };
  t.showKeyboard(keyed("log-work"));
  t.sendKey(LogicalKey::enter, false, true);
  t.pumpAndSettle();
  EXPECT_TRUE(focused("log-cost"));
  choose(t, "asset-type", "Truck / vehicle");
  // Repeats the same key press after the switch to trucks: the rebuilt work field now leads to the
  // odometer, which wasn't there before.
  t.showKeyboard(keyed("log-work"));
  t.sendKey(LogicalKey::enter, false, true);
  t.pumpAndSettle();
  EXPECT_TRUE(focused("log-odometer"));
  choose(t, "asset-truck", "Van 2");
  choose(t, "log-type", "Oil change");
  t.enterText(keyed("log-work"), "Oil and filter");
  t.enterText(keyed("log-odometer"), " 41250 ");
  // Text that is no number doesn't hold up the save. It is dropped, and the cost is stored as
  // null.
  t.enterText(keyed("log-cost"), "abc");
  confirm(t);
  // Polls the table because the hub is still on the Requests tab, where the new log can't be seen.
  written(t, [&] {
    return value(
               "select count(*)::text from public.maintenance_logs where organization_id = "
               "$1::uuid",
               {org_}) == "1";
  });
  const Json row = rows(
      "select asset_type, storage_location_id, log_type, odometer_miles, cost from "
      "public.maintenance_logs where organization_id = $1::uuid",
      {org_})[0];
  EXPECT_EQ(row["asset_type"], "truck");
  EXPECT_EQ(row["storage_location_id"], van);
  EXPECT_EQ(row["log_type"], "oil_change");
  EXPECT_EQ(row["odometer_miles"], 41250);
  EXPECT_EQ(row["cost"], nullptr);
}

// Covers the refusal with only one of the two required texts, the stored request with its single
// item, and the message's action.
TEST_F(MaintenanceHubTest, ABuyRequestNeedsItemAndReasonAndItsViewOpensTheRequests) {
  WidgetTester t;
  open(t);
  t.tap(keyed("hub-buy-card"));
  t.pumpAndSettle();
  t.enterText(keyed("buy-item"), "Band saw");
  confirm(t);
  EXPECT_EQ(t.snackBarText(), "Item and reason are required.");
  // The wait for the result below accepts any message, so the refusal has to be gone first or it
  // would be taken for the answer.
  messageGone(t);
  choose(t, "buy-kind", "Manufacturing equipment");
  t.enterText(keyed("buy-reason"), "  Cut stock in house ");
  confirm(t);
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the buy request");
  ASSERT_TRUE(t.exists(find::text("Buy request submitted for approval.")));
  const Json row = rows(
      "select r.notes, r.total_amount::float8 as total, i.description from "
      "public.purchase_requests r join public.purchase_request_items i on "
      "i.purchase_request_id = r.id where r.organization_id = $1::uuid",
      {org_})[0];
  // The notes hold the label of the chosen kind and, on a second line, the trimmed reason. The
  // item's name isn't in them; it is stored in the request's item row.
  EXPECT_EQ(row["notes"], "Buy request · Manufacturing equipment\nReason: Cut stock in house");
  // No cost was entered, so the total is 0 and not null. The cast to float8 in the query lets it
  // compare as a number.
  EXPECT_EQ(row["total"], 0);
  EXPECT_EQ(row["description"], "Band saw");
  t.tap(find::text("View"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Purchase requests page")));
}

// The tools tab and the hub show related data, so a change made in one has to reach the other: a
// new tool the dialogs' choices, a new request the Requests tab.
TEST_F(MaintenanceHubTest, AToolAddedOrSentToMaintenanceFromTheToolsTabReachesTheHubsLists) {
  WidgetTester t;
  open(t);
  tab(t, "Tools");
  t.tap(keyed("hub-fab"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("Add a company tool")));
  t.tap(keyed("tool-add-manual"));
  t.pumpUntil([&] { return t.exists(keyed("tool-confirm")); }, "the confirmation");
  t.pumpAndSettle();
  t.enterText(keyed("tool-name"), "Pipe Threader");
  t.tap(keyed("tool-confirm"));
  t.pumpUntil([&] { return t.exists(find::text("Pipe Threader")); }, "the tools tab afresh");
  // The organization has just this one tool, so the query needs no name. The id is kept as text
  // because it becomes part of a widget key further down.
  const std::string id =
      value("select id::text from public.tool_assets where organization_id = $1::uuid", {org_});

  // The new tool is offered in the hub's dialogs.
  tab(t, "Requests");
  t.tap(keyed("hub-new-request"));
  t.pumpAndSettle();
  t.tap(keyed("asset-tool"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Pipe Threader")));
  // Escape closes the open list of tools and leaves the dialog standing, which Cancel then closes.
  t.sendKey(LogicalKey::escape);
  t.pumpAndSettle();
  t.tap(keyed("dialog-cancel"));
  t.pumpAndSettle();

  // The tools tab keeps its state while the hub shows another tab.
  tab(t, "Tools");
  t.enterText(keyed("tools-search"), "threader");
  t.pumpAndSettle();
  tab(t, "Service log");
  tab(t, "Tools");
  EXPECT_EQ(fieldText(t, "tools-search"), "threader");

  // A request filed from the tab shows on the Requests tab.
  choose(t, "tool-" + id + "-menu", "Add to maintenance");
  // The message marks the end of the write. The hub's list follows on its own, so it gets a
  // separate wait after the switch of tabs.
  t.pumpUntil(
      [&] { return t.snackBarText() == "Added Service Pipe Threader to the maintenance list."; },
      "the request");
  tab(t, "Requests");
  t.pumpUntil([&] { return t.exists(find::text("Service Pipe Threader")); }, "the hub's reload");
  EXPECT_TRUE(t.exists(find::text("Pipe Threader · normal · open")));
}

// Writes one picture per page and theme. Apart from the page waits it checks only that each file
// could be written; how the pages look is for a person to judge.
TEST_F(MaintenanceHubTest, ScreenshotsOfTheTabsToolsAndPreferencesLightAndDark) {
  ui::registerFonts();
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as unset, and the pictures then go to the test's
  // temporary folder.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  auto shot = [&](WidgetTester& t, const std::string& name, Brightness b) {
    const std::string path =
        folder + "/" + name + "-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  };
  // Shows a page alone in a scaffold, without the hub or a router around it.
  auto show = [&](WidgetTester& t, Widget page, Brightness b) {
    t.setWindowSize({1000, 800});
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                      .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                      .home = Scaffold({.body = std::move(page)})}));
    // Serves the tools page and the preferences page alike: the key that belongs to the other page
    // is missing from the start and counts as done.
    t.pumpUntil(
        [&] { return !t.exists(keyed("tools-loading")) && !t.exists(keyed("prefs-loading")); },
        "the page");
    t.pumpAndSettle();
  };
  // The empty tools list is drawn in both themes before the first insert below, since afterwards
  // the list has rows.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    WidgetTester t;
    show(t, make<CompanyToolsTab>(), b);
    shot(t, "tools-empty", b);
  }

  // The rows are inserted once and used by both themes, so light and dark show the same content.
  // The dates of the logs are fixed to keep them the same from run to run.
  const auto van = place("Service Truck 2", "truck");
  const auto yard = place("North Yard", "other");
  const auto drill = tool("Core drill", "Hilti");
  // Sets the columns that the helper doesn't take. The three tools end up different: one stored at
  // the yard, one checked out to a person, one with a fixed barcode in place of the random one.
  sql("update public.tool_assets set model = 'TE 30', current_location_id = $2::bigint where id = "
      "$1::bigint",
      {std::to_string(drill), std::to_string(yard)});
  const auto saw = tool("Band saw", "Milwaukee");
  sql("update public.tool_assets set checked_out_name = 'Dana Reyes' where id = $1::bigint",
      {std::to_string(saw)});
  sql("update public.tool_assets set barcode = 'TW-1042' where id = $1::bigint",
      {std::to_string(tool("Torque wrench"))});
  request("Dull bit", "open", drill);
  request("Brakes squeal", "in_progress", std::nullopt, van, "truck");
  request("Cord frayed", "completed", saw);
  sql("insert into public.maintenance_logs (organization_id, asset_type, storage_location_id, "
      "log_type, description, cost, performed_at) values ($1::uuid, 'truck', $2::bigint, "
      "'oil_change', 'Oil and filter', 84.5, '2026-03-04T15:00:00Z')",
      {org_, std::to_string(van)});
  sql("insert into public.maintenance_logs (organization_id, asset_type, tool_asset_id, log_type, "
      "description, performed_at) values ($1::uuid, 'tool', $2::bigint, 'repair', 'New cord', "
      "'2026-02-11T10:00:00Z')",
      {org_, std::to_string(saw)});
  sql("insert into public.fleet_vehicles (organization_id, nickname, make, model, year) values "
      "($1::uuid, 'Truck 7', 'Ford', 'F-250', 2021)",
      {org_});
  sql("insert into public.organization_tool_preferences (organization_id, brand, category, "
      "priority, notes) values ($1::uuid, 'milwaukee', 'battery_platform', 1, 'M18 on every van'), "
      "($1::uuid, 'hilti', 'drill', 2, null)",
      {org_});
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
    {
      // The block ends this tester before the next one pumps its own app.
      WidgetTester t;
      open(t, b);
      shot(t, "hub-requests", b);
      tab(t, "Fleet");
      t.pumpUntil([&] { return t.exists(find::textContaining("Truck 7")); }, "the fleet");
      t.pumpAndSettle();
      shot(t, "hub-fleet", b);
      tab(t, "Tools");
      t.pumpUntil([&] { return t.exists(find::text("Core drill")); }, "the tools");
      t.pumpAndSettle();
      shot(t, "hub-tools", b);
      tab(t, "Service log");
      shot(t, "hub-service-log", b);
      t.tap(keyed("hub-fab"));
      t.pumpAndSettle();
      // A truck log has one field more, the odometer, so this choice puts the longer form into the
      // picture.
      choose(t, "asset-type", "Truck / vehicle");
      shot(t, "hub-log-dialog", b);
      t.tap(keyed("dialog-cancel"));
      t.pumpAndSettle();
      tab(t, "Tools");
      t.tap(keyed("hub-fab"));
      t.pumpAndSettle();
      t.tap(keyed("tool-add-manual"));
      t.pumpUntil([&] { return t.exists(keyed("tool-confirm")); }, "the confirmation");
      t.pumpAndSettle();
      shot(t, "tool-confirm-dialog", b);
      // Cancelling keeps the tool from being saved, so the second theme starts from the same list.
      t.tap(keyed("picker-cancel"));
      t.pumpAndSettle();
    }
    {
      WidgetTester t;
      show(t, make<CompanyToolsTab>(), b);
      shot(t, "tools-list", b);
    }
    WidgetTester t;
    show(t, make<ToolPreferencesScreen>(), b);
    shot(t, "tool-preferences", b);
  }
}

}  // namespace
}  // namespace app
