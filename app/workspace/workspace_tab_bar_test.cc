// The tab strip headless: when it shows, its chips, their menu, reordering by drag and drop,
// tearing a chip off into a window (over a fake multi-window plugin), sign-out, the coalesced
// rebuilds, and the keyboard shortcuts.
#include "app/workspace/workspace_tab_bar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "app/services/workspace/workspace.h"
#include "app/workspace/testing/fake_windows.h"
#include "app/workspace/workspace_search_box.h"
#include "app/workspace/workspace_shortcuts.h"
#include "app/services/identity/permission_group_service.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/binding.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"
#include "engine/widgets/tooltip.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;
using Ids = std::vector<std::string>;

using testing::FakeWindows;

Ids idsOf(const WorkspaceTabService& s) {
  Ids out;
  for (const auto& t : s.tabs()) out.push_back(t.id);
  return out;
}

Rect rectOf(WidgetTester& t, const Finder& f) {
  auto r = laidOutRect(t.findOne(f));
  // Throws so that a chip without a layout stops the test here instead of yielding a made-up
  // position.
  if (!r) throw std::logic_error("not laid out: " + f.description);
  return *r;
}

Offset centreOf(const Rect& r) {
  return {r.left + r.width / 2, r.top + r.height / 2};
}

Finder chip(const std::string& id) {
  return find::byKey(ValueKey("workspace-tab-" + id));
}

// Runs the strip, shortcuts, router and route observer together over in-memory preferences and
// fake windows. Members are destroyed in reverse order, so the tester goes before the router and
// the hub outlives the windows built on it.
class StripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The endpoint and preferences are in place before the tabs are reset and a user is set, so
    // nothing reaches for real ones.
    setAppEndpoint(&hub_.app());
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    tabs.resetForTesting();
    AuthService::instance().setCurrentUser(supabase::User{.id = "u1"});
  }
  // The services are singletons that outlive the fixture. The user, tabs, preferences and endpoint
  // are put back so the next test does not start with them.
  void TearDown() override {
    observer_.reset();
    AuthService::instance().setCurrentUser(std::nullopt);
    tabs.resetForTesting();
    prefs::Preferences::setInstanceForTesting(nullptr);
    setAppEndpoint(nullptr);
  }

  // Builds the whole app at a width and a start location. It can be called again in one test,
  // which replaces the router and the observer.
  void show(double width = 1200, std::string start = "/Dashboard") {
    t.setWindowSize({width, 700});
    auto page = [](BuildContext&, const RouterState& s) -> Widget {
      if (s.path == "/new-tab") return std::make_shared<NewTabScreen>();
      return Center(Text("page " + s.location));
    };
    std::vector<RouteEntry> routes;
    for (const char* path : {"/Dashboard", "/jobs", "/invoice-detail", "/boms", "/make",
                             "/new-tab", "/LoginPage", "/portal/:id", "/ClientList"}) {
      // The route's name is its path without the leading slash: "/boms" is named "boms".
      routes.push_back({std::string(path).substr(1), path, page});
    }
    router = std::make_shared<Router>(RouterConfig{
        .routes = std::move(routes),
        .initialLocation = std::move(start),
        .builder = [](BuildContext&, Widget child) {
          // The shortcuts wrap the strip and the page together, so they work even where the strip
          // takes no space.
          return WorkspaceShortcuts(WorkspaceAppOverlay(std::move(child)));
        }});
    observer_ = std::make_unique<WorkspaceRouteObserver>(router, &navigatorKey_);
    // Attached before the first frame, so the start location is observed too.
    observer_->attach();
    t.pumpWidget(App({.navigatorBuilder = [this](BuildContext&) {
      return RouterView({.router = router, .navigatorKey = navigatorKey_});
    }}));
    // The first frame only starts the session, from a callback that runs after it. The tabs then
    // reach the strip through a further callback and a rebuild, so more frames are needed before
    // chips can be found.
    t.pump();
    t.pump();
  }
  // Home, then the BOMs and the invoice 7 tabs, by navigating.
  void openThree() {
    router->go("/boms");
    // The invoice number travels in the extra, and both the tab's id, invoice-7, and its location
    // are made from it.
    router->go("/invoice-detail", base::Json{{"invoiceId", 7}});
    t.pump();
    t.pump();
  }
  void dragChip(const std::string& id, Offset to) {
    Offset from = centreOf(rectOf(t, chip(id)));
    t.sendPointer(chip(id), {.type = PointerEventType::down, .position = from});
    // Moves in six equal steps along a straight line, ending exactly on the target. From a height
    // of 22 to 82 the positions are 32, 42, 52, 62, 72 and 82. The events go to the chip the drag
    // began on, as the pointer would stay with it.
    for (int i = 1; i <= 6; ++i) {
      t.sendPointer(chip(id), {.type = PointerEventType::move,
                               .position = {from.dx + (to.dx - from.dx) * i / 6,
                                            from.dy + (to.dy - from.dy) * i / 6}});
    }
    t.sendPointer(chip(id), {.type = PointerEventType::up, .position = to});
    t.pump();
    t.pump(std::chrono::milliseconds(100));
    t.pump();
  }
  double stripBottom() {
    Rect home = rectOf(t, chip("home"));
    // Works from the chip because it is centred in the strip. A chip 32 high in a strip 44 high
    // starts at 6, so 6 + 16 + 22 gives 44.
    return home.top + home.height / 2 + kWorkspaceStripHeight / 2;
  }

  MessageHub hub_;
  FakeWindows windows_{hub_};
  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  WorkspaceTabService& tabs = WorkspaceTabService::instance();
  GlobalKey<NavigatorState> navigatorKey_;
  std::shared_ptr<Router> router;
  std::unique_ptr<WorkspaceRouteObserver> observer_;
  WidgetTester t;
};

// The two widths stand on either side of the limit: 766 hides the strip and 767 shows it. The
// other cases are wide enough, so the user or the route must be what hides it.
TEST_F(StripTest, TheStripShowsOnWideWindowsOfASignedInUserOnly) {
  const struct {
    const char* name;
    double width;
    bool signedIn;
    const char* start;
    bool shown;
  } cases[] = {
      {"766 wide", 766, true, "/Dashboard", false},
      {"767 wide", 767, true, "/Dashboard", true},
      {"signed out", 1200, false, "/Dashboard", false},
      {"on the sign-in page", 1200, true, "/LoginPage", false},
      {"on a portal page", 1200, true, "/portal/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tabs.resetForTesting();
    // A tab exists either way: only the rules above hide the strip.
    tabs.ensureHomeTab(true);
    AuthService::instance().setCurrentUser(
        c.signedIn ? std::optional(supabase::User{.id = "u1"}) : std::nullopt);
    show(c.width, c.start);
    EXPECT_EQ(t.exists(chip("home")), c.shown);
    // Sign-in and portal pages, and any page when signed out, must not add a tab beside the one
    // made above.
    if (!c.signedIn || std::string(c.start) != "/Dashboard") {
      EXPECT_LE(tabs.tabs().size(), 1u) << "no tab for such a location";
    }
  }
}

// Covers each way to close a tab: the button, the middle click and the menu.
TEST_F(StripTest, TheLoneHomeTabCannotBeClosedAndItsMenuSaysSo) {
  show();
  ASSERT_EQ(idsOf(tabs), Ids{"home"});
  EXPECT_FALSE(t.exists(find::bySemanticsLabel("Close Home")));
  // The press alone would close a closable tab; the release is sent so that no button is left down
  // for the secondary tap.
  t.sendPointer(chip("home"), {.type = PointerEventType::down,
                               .position = centreOf(rectOf(t, chip("home"))),
                               .buttons = kMiddleButton});
  t.sendPointer(chip("home"), {.type = PointerEventType::up,
                               .position = centreOf(rectOf(t, chip("home"))),
                               .buttons = 0});
  t.pump();
  EXPECT_EQ(idsOf(tabs), Ids{"home"});
  t.secondaryTap(chip("home"));
  t.pump();
  ASSERT_TRUE(t.exists(find::byKind("Menu")));
  // With home alone at index 0 of one, all three conditions are false: home is the last tab, 1 is
  // not at least 2, and 0 is not below 0. A disabled entry shows itself by leaving the menu open
  // when tapped.
  for (const char* disabled : {"Close tab", "Close other tabs", "Close tabs to the right"}) {
    t.tap(find::descendant(find::byKind("Menu"), find::text(disabled)));
    EXPECT_TRUE(t.exists(find::byKind("Menu"))) << disabled << " is disabled";
  }
  // Dismissing the menu gives no choice, so nothing is closed.
  t.tapBarrier();
  t.pump();
  EXPECT_EQ(idsOf(tabs), Ids{"home"});
}

TEST_F(StripTest, ChipsActivateCloseAndCloseOthersFromTheMenu) {
  show();
  openThree();
  ASSERT_EQ(idsOf(tabs), (Ids{"home", "boms", "invoice-7"}));
  EXPECT_TRUE(t.exists(find::bySemanticsLabel("Close BOMs")));
  EXPECT_TRUE(t.exists(find::bySemanticsLabel("New tab")));
  EXPECT_EQ(t.props<TooltipPrimitiveProps>(find::descendant(chip("boms"), find::byKind("Tooltip")))
                .message,
            "BOMs\nDrag out for its own window");
  t.tap(find::text("BOMs"));
  t.pump();
  EXPECT_EQ(tabs.activeId(), "boms");
  EXPECT_EQ(router->location(), "/boms");
  // A middle click closes; the active tab's left neighbour takes its place.
  t.sendPointer(chip("boms"), {.type = PointerEventType::down,
                               .position = centreOf(rectOf(t, chip("boms"))),
                               .buttons = kMiddleButton});
  t.pump();
  t.pump();
  EXPECT_EQ(idsOf(tabs), (Ids{"home", "invoice-7"}));
  EXPECT_EQ(router->location(), "/Dashboard");
  // This page opens no tab of its own, so the router has left the tabs' pages. The menu action
  // below therefore has to navigate and not merely change the active tab.
  router->go("/make");
  t.pump();
  t.pump();
  t.secondaryTap(chip("invoice-7"));
  t.pump();
  t.tap(find::descendant(find::byKind("Menu"), find::text("Close other tabs")));
  t.pump();
  t.pump();
  EXPECT_EQ(idsOf(tabs), (Ids{"home", "invoice-7"}));
  EXPECT_EQ(tabs.activeId(), "invoice-7");
  EXPECT_EQ(router->location(), "/invoice-detail?invoiceId=7");
  // The extra must arrive with the location, since a page opened from a tab gets its data from
  // there.
  EXPECT_EQ(router->current().extra, (base::Json{{"invoiceId", 7}}));
}

// Dropping index 2 on index 0 moves the tab there and shifts the others right, rather than
// swapping the two.
TEST_F(StripTest, TheThirdChipDroppedOnTheFirstGoesFirst) {
  show();
  openThree();
  dragChip("invoice-7", centreOf(rectOf(t, chip("home"))));
  EXPECT_EQ(idsOf(tabs), (Ids{"invoice-7", "home", "boms"}));
  // The accepted drop must not also be taken for a tear-off.
  EXPECT_TRUE(windows_.created().empty());
  // Onto itself: refused, and nothing else happens.
  dragChip("boms", centreOf(rectOf(t, chip("boms"))));
  EXPECT_EQ(idsOf(tabs), (Ids{"invoice-7", "home", "boms"}));
}

// The limit is 24 below the strip: 20 leaves the tab where it is, and 30 opens the window and
// closes the tab.
TEST_F(StripTest, AChipLetGoWellBelowTheStripOpensInAWindowOfItsOwn) {
  show();
  openThree();
  const double bottom = stripBottom();
  const double x = centreOf(rectOf(t, chip("invoice-7"))).dx;
  dragChip("invoice-7", {x, bottom + 20});
  EXPECT_TRUE(windows_.created().empty());
  EXPECT_EQ(tabs.tabs().size(), 3u);
  dragChip("invoice-7", {x, bottom + 30});
  const auto created = windows_.created();
  ASSERT_EQ(created.size(), 1u);
  // The launch arguments are JSON inside a string, so they are parsed before the route, title and
  // extra are compared.
  const base::Json launch = base::Json::parse(created[0]["arguments"].get<std::string>());
  EXPECT_EQ(launch["route"], "/invoice-detail?invoiceId=7");
  EXPECT_EQ(launch["title"], "Invoice 7");
  EXPECT_EQ(launch["extra"], (base::Json{{"invoiceId", 7}}));
  EXPECT_EQ(idsOf(tabs), (Ids{"home", "boms"}));
  // The torn-off tab was the active one, so closing it also has to move the page.
  EXPECT_EQ(router->location(), "/boms") << "the left neighbour shows";
}

TEST_F(StripTest, WithoutWindowsMovingATabOpensItInANewTabHere) {
  show();
  // Opened on the service directly, without navigating, so the router still has one page and the
  // push expected below can be counted.
  tabs.openTab({.id = "jobs-list", .title = "Jobs", .route = "/jobs"});
  t.pump();
  t.pump();
  windows_.supported = false;
  t.secondaryTap(chip("jobs-list"));
  t.pump();
  t.tap(find::descendant(find::byKind("Menu"), find::text("Move to new window")));
  t.pump();
  t.pump();
  // The count stays at two because a replacement tab is opened and the original closed. By then
  // the replacement is active, so closing the original does not navigate and the pushed page
  // stays.
  ASSERT_EQ(tabs.tabs().size(), 2u);
  const WorkspaceTab& moved = tabs.tabs()[1];
  EXPECT_TRUE(moved.id.starts_with("tab-")) << moved.id;
  EXPECT_EQ(moved.title, "Jobs");
  EXPECT_EQ(tabs.activeId(), moved.id);
  EXPECT_EQ(router->pages().size(), 2u) << "pushed";
  EXPECT_EQ(router->location(), "/jobs");
}

TEST_F(StripTest, SigningOutClearsTheStripAndTheSavedTabs) {
  show();
  openThree();
  // Checked first, since the cleared tabs and the missing key below would prove nothing had there
  // been no session to forget.
  ASSERT_TRUE(tabs.restored());
  ASSERT_TRUE(prefs_->containsKey(WorkspaceTabService::kPrefsKey));
  AuthService::instance().setCurrentUser(std::nullopt);
  // The strip reacts to the notification, so it is sent by hand after the user is changed.
  AuthService::instance().notifyListeners();
  t.pump();
  t.pump();
  EXPECT_FALSE(t.exists(chip("home")));
  EXPECT_TRUE(tabs.tabs().empty());
  EXPECT_FALSE(prefs_->containsKey(WorkspaceTabService::kPrefsKey));
  // Signing in again starts from home alone.
  AuthService::instance().setCurrentUser(supabase::User{.id = "u1"});
  AuthService::instance().notifyListeners();
  t.pump();
  t.pump();
  EXPECT_EQ(idsOf(tabs), Ids{"home"});
  EXPECT_TRUE(t.exists(chip("home")));
}

// Guards the rebuild flag: the first of fifty notifications registers the callback and the rest
// find it set. One pump runs the callback and the next one builds, so the count grows by exactly
// one.
TEST_F(StripTest, ABurstOfChangesRebuildsTheStripOnce) {
  show();
  auto& strip = t.state<WorkspaceDocumentTabBarState>(find::byType<WorkspaceDocumentTabBar>());
  const int before = strip.builds();
  for (int i = 0; i < 50; ++i) tabs.notifyListeners();
  t.pump();
  t.pump();
  EXPECT_EQ(strip.builds(), before + 1);
}

// ---- Shortcuts ----

KeyEventResult ctrl(WidgetTester& t, LogicalKey key, bool shift = false) {
  KeyEventResult r = t.sendKeyEvent({.type = KeyEventType::down, .key = key, .shift = shift,
                                     .control = true});
  t.pump();
  t.pump();
  return r;
}

TEST_F(StripTest, ShortcutsSwitchTabsAndPagesAtEveryWidth) {
  struct Step {
    LogicalKey key;
    bool shift;
    const char* active;
    const char* location;
  };
  // The steps run in sequence, each from where the last one ended. Starting on invoice-7, the
  // third of three, Tab wraps to home and Shift+Tab wraps back. Ctrl+5 asks for index 4, which
  // does not exist, so the active tab stays. Ctrl+W then closes invoice-7 and boms takes over.
  const std::vector<Step> steps = {
      {LogicalKey::tab, false, "home", "/Dashboard"},
      {LogicalKey::tab, true, "invoice-7", "/invoice-detail?invoiceId=7"},
      {LogicalKey::digit1, false, "home", "/Dashboard"},
      {LogicalKey::digit9, false, "invoice-7", "/invoice-detail?invoiceId=7"},
      {LogicalKey::digit5, false, "invoice-7", "/invoice-detail?invoiceId=7"},
      {LogicalKey::keyW, false, "boms", "/boms"},
  };
  // At 700 the strip is hidden, yet the session and the keys must work as they do at 1200.
  for (double width : {1200.0, 700.0}) {
    SCOPED_TRACE(width);
    tabs.resetForTesting();
    // Fresh preferences keep the tabs saved in the first round from being restored in the second.
    prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>());
    show(width);
    openThree();
    for (const Step& s : steps) {
      ctrl(t, s.key, s.shift);
      EXPECT_EQ(tabs.activeId(), s.active);
      EXPECT_EQ(router->location(), s.location);
    }
    EXPECT_EQ(idsOf(tabs), (Ids{"home", "boms"}));
  }
}

TEST_F(StripTest, ASingleTabStillNavigatesAndSignedOutKeysDoNothing) {
  show();
  // Leaves home as the only tab while another page shows. Cycling then has nowhere to go, but the
  // router is still sent to the active tab's page, which is what brings the dashboard back.
  router->go("/make");
  t.pump();
  ctrl(t, LogicalKey::tab);
  EXPECT_EQ(router->location(), "/Dashboard");
  router->go("/make");
  t.pump();
  ctrl(t, LogicalKey::tab, true);
  EXPECT_EQ(router->location(), "/Dashboard");
  router->go("/make");
  t.pump();
  // The service keeps the lone home tab, so here Ctrl+W amounts to going back to its page.
  ctrl(t, LogicalKey::keyW);
  EXPECT_EQ(idsOf(tabs), Ids{"home"});
  EXPECT_EQ(router->location(), "/Dashboard");
  ctrl(t, LogicalKey::keyT);
  ASSERT_EQ(tabs.tabs().size(), 2u);
  EXPECT_EQ(tabs.activeTab()->title, "New tab");
  EXPECT_EQ(router->location(), "/new-tab");
  AuthService::instance().setCurrentUser(std::nullopt);
  AuthService::instance().notifyListeners();
  t.pump();
  router->go("/Dashboard");
  // The key counts as handled although the guard ran no action, so it does not travel on to other
  // handlers.
  EXPECT_EQ(ctrl(t, LogicalKey::keyT), KeyEventResult::handled);
  EXPECT_TRUE(tabs.tabs().empty());
  EXPECT_EQ(router->location(), "/Dashboard");
}

TEST_F(StripTest, CtrlKOpensThePaletteWhichClosesBeforeTheHitsPageOpens) {
  show();
  ctrl(t, LogicalKey::keyK);
  ASSERT_TRUE(t.exists(find::byKey(ValueKey("search-palette"))));
  // The page's text is still in the tree, so the palette lies over it and has not replaced it.
  EXPECT_TRUE(t.exists(find::text("page /Dashboard"))) << "over the current page";
  t.tapBarrier();
  t.pump();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("search-palette"))));
  ctrl(t, LogicalKey::keyK);
  t.enterText(find::byKind("EditableText"), "jobs");
  // The search runs only after typing has paused for this long, so the clock is moved on by that
  // much before a hit is looked for.
  t.pump(kSearchDebounce);
  t.pump();
  ASSERT_TRUE(t.exists(find::text("Jobs")));
  t.sendKey(LogicalKey::enter);
  t.pump();
  // Gives the palette time to finish closing, so its absence can be checked along with the new
  // page.
  t.pump(std::chrono::milliseconds(400));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("search-palette"))));
  EXPECT_EQ(router->location(), "/jobs");
  // A hit is pushed, so the page from before stays underneath it, unlike a card on the new tab
  // screen, which replaces the page.
  EXPECT_EQ(router->pages().size(), 2u) << "pushed over the page";
}

TEST_F(StripTest, TheNewTabScreenOffersTheCardsTheRoleMaySee) {
  // The owner role with no permission group set sees every card in the list below.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "owner"});
  show();
  ctrl(t, LogicalKey::keyT);
  ASSERT_EQ(router->location(), "/new-tab");
  EXPECT_FALSE(t.exists(find::text("Type at least 2 characters.")));
  for (const char* card : {"Clients", "Jobs", "Schedule", "Inventory", "Make", "Finance",
                           "Invoices", "Quotes", "Reports", "Settings"}) {
    EXPECT_TRUE(t.exists(find::text(card))) << card;
  }
  t.tap(find::text("Clients"));
  t.pump();
  t.pump();
  EXPECT_EQ(router->location(), "/ClientList");
  EXPECT_EQ(router->pages().size(), 1u);
  ASSERT_NE(tabs.activeTab(), nullptr);
  EXPECT_EQ(tabs.activeTab()->title, "New tab") << "a screen that is no document keeps the tab";

  // Once a group is set its levels decide, even for an owner: clients can be viewed, so that card
  // stays, while Jobs and Schedule are not granted and disappear.
  PermissionGroup group{.id = "g1",
                        .organizationId = "org-1",
                        .levels = {{AppArea::navClients, AreaAccessLevel::view},
                                   {AppArea::navDashboard, AreaAccessLevel::view}}};
  PermissionGroupService::instance().setGroups({group}, group);
  // Goes back to the screen after the group is set, so the cards are built with the new levels.
  router->go("/new-tab");
  t.pump();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Clients")));
  EXPECT_FALSE(t.exists(find::text("Jobs")));
  EXPECT_FALSE(t.exists(find::text("Schedule")));
  // The fixture's tear-down does not touch the group or the organization, so they are cleared here
  // to keep them out of later tests.
  PermissionGroupService::instance().clear();
  AuthService::instance().setOrganizationContext(std::nullopt);
}

}  // namespace
}  // namespace app
