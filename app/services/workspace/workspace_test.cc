// The workspace's tabs: the tab rules, the router locations that become document tabs, the saved
// copy and its restore, public routes, launch configurations and the route observer.
#include "app/services/workspace/workspace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

std::vector<std::string> idsOf(const WorkspaceTabService& s) {
  std::vector<std::string> out;
  for (const auto& t : s.tabs()) out.push_back(t.id);
  return out;
}

// Title and route follow from the id: "a" gives the title "a" and the route "/a".
WorkspaceTab tab(const std::string& id) {
  return {.id = id, .title = id, .route = "/" + id};
}

// The tab service is one object for the whole process, so it is reset before and after each test,
// and its saved copies go to a preferences store held in memory.
class WorkspaceTabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    // Installed before the tests touch the service, so whatever they save lands in prefs_, where
    // it can be read back.
    prefs::Preferences::setInstanceForTesting(prefs_);
    tabs.resetForTesting();
  }
  void TearDown() override {
    tabs.resetForTesting();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  // Opens the tabs in order (home among them by its id) and activates `active`.
  void open(const std::vector<std::string>& ids, const std::string& active) {
    for (const auto& id : ids) {
      // Home has a title and route of its own, so the service makes it; a plain tab with the id
      // "home" would differ.
      if (id == "home") {
        tabs.ensureHomeTab(false);
      } else {
        tabs.openTab(tab(id), false);
      }
    }
    // The tabs were opened without activation, so the active tab is set by this call and not by
    // the order of opening.
    tabs.activateTab(active);
  }
  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  WorkspaceTabService& tabs = WorkspaceTabService::instance();
};

// Each case opens its start tabs, runs one operation and compares both the order of the tabs and
// the active one. Closing must leave at least one tab, and an active tab that closes must hand
// over to one that is still open.
TEST_F(WorkspaceTabsTest, TabOperations) {
  using Ids = std::vector<std::string>;
  struct Case {
    const char* name;
    Ids start;
    std::string active;
    std::function<void(WorkspaceTabService&)> act;
    Ids want;
    std::optional<std::string> wantActive;
  };
  // Some results need working out. cycle(-4) from position 0 of three tabs gives -4, which wraps
  // to 2, the tab "b". reorder(0, 2) takes home out first and then puts it at position 2 of the
  // result. reorder(2, -5) is clamped to position 0. Closing to the right of "a" takes home too,
  // while closing the others spares it.
  const std::vector<Case> cases = {
      {"the lone home tab stays", {"home"}, "home", [](auto& s) { s.closeTab("home"); }, {"home"},
       "home"},
      {"with two tabs home can close", {"home", "a"}, "a", [](auto& s) { s.closeTab("home"); },
       {"a"}, "a"},
      {"closing the active first tab activates the new first", {"a", "home", "b"}, "a",
       [](auto& s) { s.closeTab("a"); }, {"home", "b"}, "home"},
      {"closing the active tab activates its left neighbour", {"home", "a", "b"}, "b",
       [](auto& s) { s.closeTab("b"); }, {"home", "a"}, "a"},
      {"closing an inactive tab keeps the active one", {"home", "a", "b"}, "b",
       [](auto& s) { s.closeTab("a"); }, {"home", "b"}, "b"},
      {"closing the only tab brings home back", {"a"}, "a", [](auto& s) { s.closeTab("a"); },
       {"home"}, "home"},
      {"an unknown id closes nothing", {"home", "a"}, "a", [](auto& s) { s.closeTab("zz"); },
       {"home", "a"}, "a"},
      {"close to the right of a tab left of home removes home", {"a", "home", "b"}, "b",
       [](auto& s) { s.closeToTheRight("a"); }, {"a"}, "a"},
      {"close to the right keeps an active tab on the left", {"home", "a", "b"}, "home",
       [](auto& s) { s.closeToTheRight("a"); }, {"home", "a"}, "home"},
      {"close to the right of the last tab does nothing", {"home", "a"}, "home",
       [](auto& s) { s.closeToTheRight("a"); }, {"home", "a"}, "home"},
      {"close others keeps home", {"a", "home", "b", "c"}, "c",
       [](auto& s) { s.closeOthers("b"); }, {"home", "b"}, "b"},
      {"close others with nothing else does nothing", {"home", "a"}, "home",
       [](auto& s) { s.closeOthers("a"); }, {"home", "a"}, "home"},
      {"cycle forward wraps", {"home", "a", "b"}, "b", [](auto& s) { s.cycle(1); },
       {"home", "a", "b"}, "home"},
      {"cycle back wraps", {"home", "a", "b"}, "home", [](auto& s) { s.cycle(-1); },
       {"home", "a", "b"}, "b"},
      {"cycle by more than the count", {"home", "a", "b"}, "home", [](auto& s) { s.cycle(-4); },
       {"home", "a", "b"}, "b"},
      {"cycle with one tab does nothing", {"home"}, "home", [](auto& s) { s.cycle(1); }, {"home"},
       "home"},
      {"reorder forward", {"home", "a", "b"}, "home", [](auto& s) { s.reorder(0, 2); },
       {"a", "b", "home"}, "home"},
      {"reorder to a clamped place", {"home", "a", "b"}, "home", [](auto& s) { s.reorder(2, -5); },
       {"b", "home", "a"}, "home"},
      {"reorder from outside does nothing", {"home", "a"}, "home",
       [](auto& s) { s.reorder(2, 0); }, {"home", "a"}, "home"},
      {"activate by position", {"home", "a", "b"}, "home", [](auto& s) { s.activateIndex(1); },
       {"home", "a", "b"}, "a"},
      {"a position past the end does nothing", {"home", "a", "b"}, "home",
       [](auto& s) { s.activateIndex(4); }, {"home", "a", "b"}, "home"},
      {"activate the last", {"home", "a", "b"}, "home", [](auto& s) { s.activateLast(); },
       {"home", "a", "b"}, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty service, so none depends on the one before.
    tabs.resetForTesting();
    open(c.start, c.active);
    c.act(tabs);
    EXPECT_EQ(idsOf(tabs), c.want);
    EXPECT_EQ(tabs.activeId(), c.wantActive);
  }
}

TEST_F(WorkspaceTabsTest, TheHomeTabIsOpenedOnceAndComesBackWithTheNextNavigation) {
  int notified = 0;
  auto id = tabs.addListener([&] { ++notified; });
  tabs.ensureHomeTab(false);  // the first tab is active anyway
  EXPECT_EQ(tabs.activeId(), "home");
  tabs.ensureHomeTab(true);  // already active: no notice
  // Two calls, one notice: the second found home open and active and changed nothing.
  EXPECT_EQ(notified, 1);
  // Opens and activates "a", so that home can close and leave one tab.
  tabs.openTab(tab("a"));
  tabs.closeTab("home");
  tabs.trackRoute("/jobs");
  // Home returns at the end, not at its former place, and without taking the activation from "a".
  EXPECT_EQ(idsOf(tabs), (std::vector<std::string>{"a", "home"}));
  EXPECT_EQ(tabs.activeId(), "a");
  // The listener refers to a local variable and the service outlives this test, so it has to go
  // before the variable does.
  tabs.removeListener(id);
}

TEST_F(WorkspaceTabsTest, RouterLocationsAndTheTabsTheyOpen) {
  struct Case {
    const char* location;
    NavParams extra;
    const char* id;  // null: no document tab
    const char* title;
  };
  // The id decides which locations share a tab. A value may come from the extra or from the query,
  // and clientIDInfo is taken before clientPrimaryID: "c-1" wins over 4. An invoice without an id
  // falls back to its location, while a client or job without one keeps an empty suffix.
  // "/boms/abc" and its instructions page give the same id, so they are one tab.
  const Case cases[] = {
      {"/invoice-detail", {{"invoiceId", 12}}, "invoice-12", "Invoice 12"},
      {"/invoice-detail?invoiceId=5", {}, "invoice-5", "Invoice 5"},
      {"/invoice-detail?id=6", {}, "invoice-6", "Invoice 6"},
      {"/invoice-detail", {}, "invoice-/invoice-detail", "Invoice /invoice-detail"},
      {"/create-invoice?clientId=3", {}, "create-invoice-/create-invoice?clientId=3", "New invoice"},
      {"/estimate-detail", {{"estimateId", "E9"}}, "estimate-E9", "Quote E9"},
      {"/create-tiered-estimate", {}, "create-estimate-/create-tiered-estimate", "New quote"},
      {"/ClientInfo?clientIDInfo=c-1&clientPrimaryID=4", {}, "client-c-1", "Client c-1"},
      {"/ClientInfo", {{"clientPrimaryID", 8}}, "client-8", "Client 8"},
      {"/ClientInfo", {}, "client-", "Client"},
      {"/clientOskendelWithMaterials?jobID=j7&clientID=c", {}, "job-j7", "Job j7"},
      {"/clientOskendelWithMaterials", {}, "job-", "Job"},
      {"/purchase-order-detail", {{"purchaseOrderId", 3}}, "po-3", "Purchase order"},
      {"/purchase-orders", {}, "purchase-orders", "Purchase orders"},
      {"/baltrune-plan", {}, "baltrune-plan", "Baltrune Plan"},
      // FNV-1a 64 of "/baltrune-plan/a".
      {"/baltrune-plan/a", {}, "baltrune-plan-5375775014368683109", "Plan RFQ"},
      {"/boms", {}, "boms", "BOMs"},
      {"/boms/abc", {}, "bom-abc", "BOM abc"},
      {"/boms/abc/instructions", {}, "bom-abc", "BOM abc"},
      {"/build-orders", {}, "build-orders", "Build orders"},
      {"/build-orders/new", {}, "build-new", "New build"},
      {"/build-orders/41", {}, "build-41", "Build 41"},
      {"/engineering-changes/7", {}, "engineering-changes", "Engineering changes"},
      {"/change-orders", {}, "change-orders", "Change orders"},
      {"/settings", {}, nullptr, nullptr},
      {"/jobs", {}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    auto doc = parseDocumentRoute(c.location, c.extra);
    // A null id expects no document tab at all, which is different from a tab with an empty
    // suffix.
    if (!c.id) {
      EXPECT_FALSE(doc);
      continue;
    }
    // The checks below dereference the result, so the case must stop here without one.
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->id, c.id);
    EXPECT_EQ(doc->title, c.title);
  }
}

TEST_F(WorkspaceTabsTest, TrackingOpensUpdatesAndActivates) {
  tabs.trackRoute("/invoice-detail", {{"invoiceId", 12}});
  // Tracking a document also opened home, in front of it.
  ASSERT_EQ(idsOf(tabs), (std::vector<std::string>{"home", "invoice-12"}));
  // The route alone does not say which invoice it is; the id from the extra is written into the
  // location so that the tab can be opened again.
  EXPECT_EQ(tabs.activeTab()->location(), "/invoice-detail?invoiceId=12");
  // The same invoice with other parameters gives the same id, so the tab is updated where it
  // stands.
  tabs.trackRoute("/invoice-detail?tab=pay", {{"invoiceId", 12}, {"note", "x"}});
  ASSERT_EQ(tabs.tabs().size(), 2u);
  // The location now joins the new extras with the query's "tab".
  EXPECT_EQ(tabs.tabs()[1].location(), "/invoice-detail?invoiceId=12&note=x&tab=pay");
  // Two clients and two jobs: a tab each.
  tabs.trackRoute("/ClientInfo?clientIDInfo=a");
  tabs.trackRoute("/ClientInfo?clientIDInfo=b");
  tabs.trackRoute("/clientOskendelWithMaterials", {{"jobID", "1"}});
  tabs.trackRoute("/clientOskendelWithMaterials", {{"jobID", "2"}});
  EXPECT_EQ(idsOf(tabs), (std::vector<std::string>{"home", "invoice-12", "client-a", "client-b",
                                                   "job-1", "job-2"}));
  // Opens no document tab, so the active one stays as it was.
  tabs.trackRoute("/settings");
  EXPECT_EQ(tabs.activeId(), "job-2");
  // Counts as home: the existing home tab is activated and no seventh tab appears.
  tabs.trackRoute("/today");
  EXPECT_EQ(tabs.activeId(), "home");
  EXPECT_EQ(tabs.tabs().size(), 6u);
}

TEST_F(WorkspaceTabsTest, NothingIsSavedBeforeTheSessionRestored) {
  tabs.ensureHomeTab(true);
  tabs.openTab(tab("a"));
  tabs.closeTab("a");
  // A start-up that saved this early would overwrite the last session's tabs before they were
  // read.
  EXPECT_TRUE(prefs_->writeLog().empty());
  base::Future<void> restored = tabs.restore();
  // With the store in memory the future is complete on return, so no run loop is needed before
  // going on.
  ASSERT_TRUE(restored.isReady());
  // The extra holds one value that fits in a link and one that does not, the array.
  tabs.openTab({.id = "invoice-7",
                .title = "Invoice 7",
                .route = "/invoice-detail",
                .query = {{"tab", "pay"}},
                .extra = {{"invoiceId", 7}, {"lines", base::Json::array({1})}}});
  // The saved query is the merged one: the number 7 became the text "7" beside "tab", and the
  // array is left out. The extra itself has no field in the saved copy.
  EXPECT_EQ(prefs_->getString(WorkspaceTabService::kPrefsKey),
            R"({"active":"invoice-7","tabs":[{"id":"home","title":"Home","route":"/Dashboard",)"
            R"("query":{}},{"id":"invoice-7","title":"Invoice 7","route":"/invoice-detail",)"
            R"("query":{"invoiceId":"7","tab":"pay"}}]})");
  // Home, the invoice and these 25 make 27 open tabs. All stay open; the saved list stops at 20.
  for (int i = 0; i < 25; ++i) tabs.openTab(tab("t" + std::to_string(i)), false);
  auto saved = base::Json::parse(*prefs_->getString(WorkspaceTabService::kPrefsKey));
  EXPECT_EQ(saved["tabs"].size(), 20u);
  EXPECT_EQ(tabs.tabs().size(), 27u);
}

TEST_F(WorkspaceTabsTest, RestoreTakesTheValidSavedTabsInFrontOfTheOpenOnes) {
  // The entries cover one rule each: a query value that is not text, a blank tab, an empty id, a
  // repeated id, a home that is already open, an empty title with a query that is no object, and
  // an entry that is no object.
  base::Json list = base::Json::array();
  list.push_back({{"id", "invoice-1"}, {"title", "Invoice 1"}, {"route", "/invoice-detail"},
                  {"query", {{"invoiceId", "1"}, {"n", 2}}}});
  list.push_back({{"id", "new-1"}, {"title", "New tab"}, {"route", "/new-tab"}});
  list.push_back({{"id", ""}, {"title", "x"}, {"route", "/x"}});
  list.push_back({{"id", "invoice-1"}, {"title", "again"}, {"route", "/invoice-detail"}});
  list.push_back({{"id", "home"}, {"title", "Old home"}, {"route", "/Dashboard"}});
  list.push_back({{"id", "boms"}, {"title", ""}, {"route", "/boms"}, {"query", "a=1"}});
  list.push_back("not a tab");
  // Seven entries stand above, so this adds t0 to t17 and the list is five longer than the limit.
  for (int i = 0; list.size() < 25; ++i) {
    list.push_back({{"id", "t" + std::to_string(i)}, {"title", "T"}, {"route", "/t"}});
  }
  // The list is stored as JSON text, the form in which the service writes it.
  prefs_ = std::make_shared<prefs::InMemoryPreferences>(std::map<std::string, base::Json>{
      {WorkspaceTabService::kPrefsKey, base::Json{{"active", "t20"}, {"tabs", list}}.dump()}});
  prefs::Preferences::setInstanceForTesting(prefs_);
  tabs.trackRoute("/build-orders");  // the start-up location: home and this are open
  base::Future<void> restored = tabs.restore();
  ASSERT_TRUE(restored.isReady());
  // The first 20 entries: 7 above and t0 to t12.
  std::vector<std::string> want = {"invoice-1", "boms"};
  for (int i = 0; i <= 12; ++i) want.push_back("t" + std::to_string(i));
  // The saved home is passed over because home is already open, so the open tabs follow the
  // restored ones in their own order.
  want.push_back("home");
  want.push_back("build-orders");
  EXPECT_EQ(idsOf(tabs), want);
  // The number under "n" is dropped while the text value beside it is kept.
  EXPECT_EQ(tabs.tabs()[0].query, (TextParams{{"invoiceId", "1"}}));
  // The tab survives a query that is not an object; it just has no parameters.
  EXPECT_TRUE(tabs.tabs()[1].query.empty());
  // Position 15 follows two named tabs and t0 to t12. The title is that of the open home, not "Old
  // home".
  EXPECT_EQ(tabs.tabs()[15].title, "Home");
  // "t20" was beyond the first 20 and names nothing open.
  EXPECT_EQ(tabs.activeId(), "build-orders");
  EXPECT_TRUE(prefs_->writeLog().empty()) << "nothing is written back";
  // A second restore in the session does nothing.
  tabs.closeOthers("home");
  (void)tabs.restore();
  EXPECT_EQ(idsOf(tabs), (std::vector<std::string>{"home"}));
}

TEST_F(WorkspaceTabsTest, ASavedCopyThatIsNoTabListRestoresNothing) {
  // 1,048,576 opening brackets: reading them must end in a refusal and not exhaust the stack.
  std::string deep(1 << 20, '[');
  std::string longTitle = R"({"active":"a","tabs":[{"id":"a","title":")" +
                          std::string(1 << 20, 'x') + R"(","route":"/boms"}]})";
  const struct {
    const char* name;
    base::Json stored;
    // The tabs expected after restoring, counting the home tab that is opened first: 1 means
    // nothing was taken from the saved copy.
    std::size_t tabs;
  } cases[] = {
      {"not JSON", "{tabs:", 1},
      {"a megabyte of nesting", deep, 1},
      {"tabs an object", R"({"active":"home","tabs":{"id":"a"}})", 1},
      {"an array", "[]", 1},
      {"text of another type", 42, 1},
      {"a megabyte-long title still restores", longTitle, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tabs.resetForTesting();
    prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>(
        std::map<std::string, base::Json>{{WorkspaceTabService::kPrefsKey, c.stored}}));
    // Opened before restoring, to show that a bad copy leaves the open tabs alone.
    tabs.ensureHomeTab(true);
    base::Future<void> restored = tabs.restore();
    ASSERT_TRUE(restored.isReady());
    EXPECT_EQ(tabs.tabs().size(), c.tabs);
    // An unusable copy still counts as restored; otherwise the session could not save its tabs.
    EXPECT_TRUE(tabs.restored());
  }
}

TEST_F(WorkspaceTabsTest, ForgettingTheSessionDropsTheTabsAndTheSavedCopy) {
  (void)tabs.restore();
  tabs.trackRoute("/boms");
  // Makes sure there was a saved copy, as its absence further down would prove nothing otherwise.
  ASSERT_TRUE(prefs_->getString(WorkspaceTabService::kPrefsKey));
  (void)tabs.forgetSession();
  EXPECT_TRUE(tabs.tabs().empty());
  EXPECT_FALSE(tabs.activeId());
  EXPECT_FALSE(prefs_->containsKey(WorkspaceTabService::kPrefsKey));
  tabs.trackRoute("/make");  // not restored again yet: nothing saved
  EXPECT_FALSE(prefs_->containsKey(WorkspaceTabService::kPrefsKey));
}

// Two windows on one set of preferences, one after the other as each window's own service:
// a further window starts without the main window's tabs, neither overwrites nor forgets the
// other's, and the main window's next start drops the further windows' copies.
TEST_F(WorkspaceTabsTest, EachWindowRestoresAndSavesItsOwnTabs) {
  // The id 4242 stands for a further window; its key must differ from the main one and from that
  // of the window 4243.
  const std::string second = WorkspaceTabService::prefsKeyForWindow(4242);
  EXPECT_EQ(WorkspaceTabService::prefsKeyForWindow(0), WorkspaceTabService::kPrefsKey);
  EXPECT_NE(second, WorkspaceTabService::kPrefsKey);
  EXPECT_NE(WorkspaceTabService::prefsKeyForWindow(4243), second);

  (void)tabs.restore();  // the main window
  tabs.trackRoute("/boms");
  tabs.trackRoute("/make");
  // Kept as text, so the later comparisons notice any change to the main window's copy.
  const auto mainSaved = prefs_->getString(WorkspaceTabService::kPrefsKey);
  ASSERT_TRUE(mainSaved);

  tabs.resetForTesting();  // the further window's own copy of the service
  // Set after the reset, which puts the key back to the main window's, and before restore(), which
  // reads under the current key.
  tabs.setWindowId(4242);
  EXPECT_EQ(tabs.prefsKey(), second);
  tabs.trackRoute("/invoice-detail?invoiceId=7");
  (void)tabs.restore();
  // The main window's "boms" and "make" do not appear here, just home and the location tracked
  // before restoring.
  EXPECT_EQ(idsOf(tabs), (std::vector<std::string>{"home", "invoice-7"}));
  tabs.trackRoute("/build-orders");
  EXPECT_EQ(prefs_->getString(WorkspaceTabService::kPrefsKey), mainSaved);
  ASSERT_TRUE(prefs_->getString(second));
  // Home, invoice-7 and build-orders.
  EXPECT_EQ(base::Json::parse(*prefs_->getString(second))["tabs"].size(), 3u);
  (void)tabs.forgetSession();  // signing out there
  EXPECT_FALSE(prefs_->containsKey(second));
  EXPECT_EQ(prefs_->getString(WorkspaceTabService::kPrefsKey), mainSaved);
  (void)tabs.restore();
  // Forgetting removed this window's copy and ended its session, so it was restored again above
  // and now saves anew. That leaves a copy for the main window's start to drop.
  tabs.trackRoute("/boms");
  ASSERT_TRUE(prefs_->containsKey(second));

  tabs.resetForTesting();  // the main window at its next start
  (void)tabs.restore();
  // No window id is set this time, so these come from the main window's key, untouched by the
  // other window's saving and sign-out.
  EXPECT_EQ(idsOf(tabs), (std::vector<std::string>{"home", "boms", "make"}));
  EXPECT_FALSE(prefs_->containsKey(second));
}

// Neither restoring nor saving lets the store's failure reach the caller, and the tab still opens.
TEST_F(WorkspaceTabsTest, AFailedSaveLeavesTheTabsAsTheyAre) {
  prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::FailingPreferences>());
  (void)tabs.restore();
  tabs.trackRoute("/boms");
  EXPECT_EQ(idsOf(tabs), (std::vector<std::string>{"home", "boms"}));
}

// The first part of the path must match as a whole, so "/LoginPagex" and "/loginx" are not public,
// and a query does not matter. "/portal" needs something after it, and "/show" does not count
// although "/embed/show/acme" does.
TEST(WorkspaceLayoutTest, PublicShellRoutes) {
  const struct {
    const char* location;
    bool open;
  } cases[] = {
      {"/LoginPage?next=/jobs", true}, {"/portal/abc", true},   {"/quote/x", true},
      {"/welcome", true},              {"/accept-invite/t", true}, {"/loginx", false},
      {"/portal", false},              {"/jobs", false},        {"/LoginPagex", false},
      {"/s/acme/cart", true},          {"/embed/show/acme", true}, {"/show", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WorkspaceLayoutService::isPublicShellRoute(c.location), c.open) << c.location;
  }
}

TEST(WorkspaceLaunchTest, LaunchConfigurations) {
  const struct {
    const char* name;
    std::string text;
    const char* route;  // null: no configuration
    // Missing both when none was sent and when the value was not an object; an unusable extra
    // leaves the route in force.
    std::optional<base::Json> extra;
  } cases[] = {
      {"empty", "", nullptr, std::nullopt},
      {"not JSON", "not json", nullptr, std::nullopt},
      {"an array", "[]", nullptr, std::nullopt},
      {"no route", R"({"title": "F"})", nullptr, std::nullopt},
      {"an empty route", R"({"route": ""})", nullptr, std::nullopt},
      {"a numeric route", R"({"route": 3})", nullptr, std::nullopt},
      {"a numeric title", R"({"route": "/jobs", "title": 4})", nullptr, std::nullopt},
      {"a route and an extra", R"({"route": "/invoice-detail?invoiceId=7", "title": "INV",
          "extra": {"invoiceId": 7}})",
       "/invoice-detail?invoiceId=7", base::Json{{"invoiceId", 7}}},
      {"an extra that is an array", R"({"route": "/jobs", "extra": [1]})", "/jobs", std::nullopt},
      {"a null title", R"({"route": "/jobs", "title": null})", "/jobs", std::nullopt},
      {"a megabyte of text", std::string(1 << 20, '{'), nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = parseSubWindowLaunchConfig(c.text);
    // Text that is no JSON object, or has no usable route, must give no configuration. A null
    // title is no obstacle, since the title is optional.
    if (!c.route) {
      EXPECT_FALSE(config);
      continue;
    }
    ASSERT_TRUE(config);
    EXPECT_EQ(config->route, c.route);
    // The number in the extra stays a number here, while the route keeps its query as it was sent.
    EXPECT_EQ(config->extra, c.extra);
  }
}

// ---- The route observer ----

class WorkspaceObserverTest : public WorkspaceTabsTest {
 protected:
  void SetUp() override {
    WorkspaceTabsTest::SetUp();
    // Mounts a first widget, so that the tester has a tree whose frames the observer can wait for.
    t.pumpWidget(ui::SizedBox({}));
    // All routes share one empty page: the tests look at the tabs and not at what is shown.
    auto page = [](ui::BuildContext&, const ui::RouterState&) { return ui::SizedBox({}); };
    router = std::make_shared<ui::Router>(ui::RouterConfig{
        .routes = {{"Jobs", "/jobs", page},
                   {"Invoice", "/invoice-detail", page},
                   {"Boms", "/boms", page},
                   {"LoginPage", "/LoginPage", page},
                   {"Portal", "/portal/:id", page}},
        .initialLocation = "/invoice-detail?invoiceId=3"});
  }
  void TearDown() override {
    // The signed-in user belongs to a process-wide service, so it is cleared for the tests that
    // follow.
    AuthService::instance().setCurrentUser(std::nullopt);
    WorkspaceTabsTest::TearDown();
  }
  ui::WidgetTester t;
  std::shared_ptr<ui::Router> router;
};

TEST_F(WorkspaceObserverTest, TheStartLocationAfterTheFirstFrameAndEveryChangeOfASignedInUser) {
  // Set before attaching, because the locations of a signed-out user open no tabs.
  AuthService::instance().setCurrentUser(supabase::User{.id = "u1"});
  WorkspaceRouteObserver observer(router);
  observer.attach();
  // Attaching alone opens nothing; the start location waits for the pump below.
  EXPECT_TRUE(tabs.tabs().empty());
  t.pump();
  EXPECT_EQ(idsOf(tabs), (std::vector<std::string>{"home", "invoice-3"}));
  EXPECT_EQ(tabs.router(), router.get());
  router->go("/LoginPage");
  router->go("/portal/abc");
  // Public pages move the current path but open no tab, so both visits leave the two tabs as they
  // were.
  EXPECT_EQ(tabs.currentPath(), "/portal/abc");
  // The invoice id travels in the extra this time, and the observer has to pass it on for
  // "invoice-9" to come out.
  router->go("/invoice-detail", base::Json{{"invoiceId", 9}});
  EXPECT_EQ(tabs.activeId(), "invoice-9");
  // Home, invoice-3 and invoice-9; the sign-in page and the portal added none.
  EXPECT_EQ(tabs.tabs().size(), 3u);
  AuthService::instance().setCurrentUser(std::nullopt);
  router->go("/boms");
  EXPECT_EQ(tabs.tabs().size(), 3u) << "signed out: not tracked";
  EXPECT_EQ(tabs.currentPath(), "/boms");
  // Signed in again, so that the missing tab after the next navigation is due to detach() alone.
  AuthService::instance().setCurrentUser(supabase::User{.id = "u1"});
  observer.detach();
  router->go("/invoice-detail?invoiceId=1");
  EXPECT_EQ(tabs.tabs().size(), 3u);
}

TEST_F(WorkspaceObserverTest, AChangeDuringABuildIsTrackedAfterTheFrame) {
  AuthService::instance().setCurrentUser(supabase::User{.id = "u1"});
  WorkspaceRouteObserver observer(router);
  observer.attach();
  t.pump();
  std::vector<std::size_t> countDuringBuild;
  // Lets the builder navigate once; each further build would otherwise navigate again.
  bool navigate = true;
  t.pumpWidget(ui::Builder({.builder = [&](ui::BuildContext&) {
    if (navigate) {
      navigate = false;
      router->go("/boms");
      // Taken right after go() and still inside the build, to catch a tab opened too early.
      countDuringBuild.push_back(tabs.tabs().size());
    }
    return ui::SizedBox({});
  }}));
  // One entry of 2: the builder navigated once, and at that moment there were still just home and
  // invoice-3.
  ASSERT_EQ(countDuringBuild, std::vector<std::size_t>{2});
  // The tab for "/boms" is there once pumpWidget() has returned, so the change was put off and not
  // lost.
  EXPECT_EQ(idsOf(tabs), (std::vector<std::string>{"home", "invoice-3", "boms"}));
}

}  // namespace
}  // namespace app
