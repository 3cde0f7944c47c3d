// The tab shell, its sidebar and phone bar, and the secondary shell, headless under a router whose
// other places are plain pages.
#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/client_info/client_list/client_list_widget.h"
#include "app/dashboard/home_screen.h"
#include "app/finance/finance_hub_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/navigation/nav_tabs.h"
#include "app/services/foundation/network_access_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/workspace/workspace.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/app_shell.h"
#include "app/widgets/app_sidebar.h"
#include "app/widgets/network_access_gate.h"
#include "app/widgets/primary_nav.h"
#include "app/widgets/secondary_shell.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;
using Keys = std::vector<std::string>;

// Turns a key list into one string, so that a mismatch prints both whole lists. {"Jobs",
// "Finance"} becomes "Jobs,Finance", and an empty list becomes "".
std::string joined(const Keys& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ",") + k;
  return out;
}

// Each case gives the visible tabs, the keys expected in the phone bar and those expected under
// More. The bar takes at most four, picked by priority and not by position: in the case that
// starts with "Settings" and ends with "Jobs", Jobs comes first and Settings is the one left over.
// More holds what the bar did not take, compared by key, so five times "Zed" fills one slot and
// leaves More empty.
TEST(PrimaryNavTest, BottomBarKeys) {
  struct Case {
    Keys keys, primary, more;
  } cases[] = {
      {{}, {}, {}},
      {{"Dashboard", "ClientList", "Jobs", "PartList"},
       {"Dashboard", "ClientList", "Jobs", "PartList"},
       {}},
      {{"Dashboard", "ClientList", "PartList", "Finance", "Settings"},
       {"Dashboard", "ClientList", "PartList", "Finance"},
       {"Settings"}},
      {Keys(std::begin(kNavTabKeys), std::end(kNavTabKeys)),
       {"Dashboard", "ClientList", "Jobs", "PartList"},
       {"Schedule", "Messages", "Make", "Show", "Finance", "Maintenance", "Support", "Settings"}},
      // Out of order, the priority order still picks.
      {{"Settings", "Support", "Maintenance", "Finance", "Jobs"},
       {"Jobs", "Finance", "Maintenance", "Support"},
       {"Settings"}},
      // Keys unknown to the priority order fill up, the everyday ones before the back-office ones.
      {{"Zed", "Settings", "Yak", "Xen", "Dashboard"},
       {"Dashboard", "Settings", "Zed", "Yak"},
       {"Xen"}},
      {{"Zed", "Yak", "Xen", "Wol", "Vat"}, {"Zed", "Yak", "Xen", "Wol"}, {"Vat"}},
      // Only four are shown however few keys are distinct.
      {{"Zed", "Zed", "Zed", "Zed", "Zed"}, {"Zed"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.keys));
    EXPECT_EQ(joined(PrimaryNav::phonePrimaryKeys(c.keys)), joined(c.primary));
    EXPECT_EQ(joined(PrimaryNav::phoneMoreKeys(c.keys)), joined(c.more));
    // isInMore has to agree with the More list for the bar's keys as well as for the leftover
    // ones, so every input key is asked, repeated ones included.
    for (const auto& key : c.keys) {
      const bool inMore = std::find(c.more.begin(), c.more.end(), key) != c.more.end();
      EXPECT_EQ(PrimaryNav::isInMore(key, c.keys), inMore) << key;
    }
  }
  // Entries follow the keys given and skip those that are no tab.
  Keys names;
  // "Today" and "Zed" yield no entry, while Settings stays ahead of Jobs: the given order is kept
  // and no priority is applied here.
  for (const auto& e : PrimaryNav::entriesFor({"Settings", "Today", "Zed", "Jobs"}))
    names.push_back(e.key);
  EXPECT_EQ(joined(names), "Settings,Jobs");
}

// The name is the first usable value of full_name, name and the address, with a fixed name when
// all are missing. Names are trimmed, and blank or non-string values are passed over:
// {"full_name": "   ", "name": " Bo "} gives "Bo", and 42 with true gives the address. Metadata
// may also be a JSON null.
TEST(AppSidebarTest, DisplayNameAndSubtitle) {
  struct Case {
    base::Json metadata;
    std::string email, name, subtitle;
  } cases[] = {
      {base::Json::object(), "", "Baltrune", ""},
      {nullptr, "", "Baltrune", ""},
      {{{"full_name", "  Ann Lee "}}, "ann@shop.com", "Ann Lee", "ann@shop.com"},
      {{{"full_name", "   "}, {"name", " Bo "}}, "x@shop.com", "Bo", "x@shop.com"},
      {{{"full_name", "   "}, {"name", ""}}, "sam@shop.com", "sam@shop.com", ""},
      {{{"full_name", 42}, {"name", true}}, "sam@shop.com", "sam@shop.com", ""},
      // A name the address starts with, lower-cased and without spaces, hides the address.
      {{{"full_name", "Ann Lee"}}, "annlee@shop.com", "Ann Lee", ""},
      {{{"full_name", "Ann Lee"}}, "ann.lee@shop.com", "Ann Lee", "ann.lee@shop.com"},
      {{{"name", "ANN"}}, "Ann@shop.com", "ANN", "Ann@shop.com"},
      {{{"name", "Ann"}}, "", "Ann", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metadata.dump() + " " + c.email);
    const auto name = AppSidebar::displayName(c.metadata, c.email);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(AppSidebar::subtitleFor(name, c.email), c.subtitle);
  }
}

// The shell under a router: every tab route opens it on its tab, "/jobs?tab=..." with a jobs page
// of that sub-tab in place of the tab's own; the other places are plain pages.
class ShellTest : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so each one starts with empty preferences of its own.
  void SetUp() override { prefs::Preferences::setInstanceForTesting(prefs_); }
  // The services used here are process-wide and outlive the fixture, so whatever a test leaves in
  // them would reach the next one. The preferences are unhooked here too, while prefs_ still
  // exists, because members are destroyed only after TearDown.
  void TearDown() override {
    auth().setCurrentUser(std::nullopt);
    auth().setOrganizationContext(std::nullopt);
    PermissionGroupService::instance().clear();
    SupaLoom::dispose();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  static AuthService& auth() { return AuthService::instance(); }

  // The user and organization ids stay the same in every call; role, metadata and address vary. A
  // second call in the middle of a test is therefore a change of role for the same user, not a
  // change of account.
  static void signInAs(std::string role, base::Json metadata = base::Json::object(),
                       std::string email = "ann@shop.com") {
    auth().setCurrentUser(supabase::User{
        .id = "user-1", .email = std::move(email), .userMetadata = std::move(metadata)});
    auth().setOrganizationContext(OrganizationContext{.organizationId = "org-1", .role = role});
  }
  // A permission group granting exactly these areas; announced like a context load would.
  static void onlyAreas(std::vector<AppArea> areas) {
    // Areas that are not listed get no level at all, which is what hides their tabs. An empty list
    // makes a group that grants nothing.
    PermissionGroup g{.id = "g1", .organizationId = "org-1"};
    for (auto a : areas) g.levels[a] = AreaAccessLevel::edit;
    // The group is passed twice: as the list of groups and as the one that applies to the user.
    PermissionGroupService::instance().setGroups({g}, g);
    // The context is set to the value it already holds, so only the announcement matters. signInAs
    // has to come first, or there is no context to hand back.
    auth().setOrganizationContext(auth().organizationContext());
  }

  // Builds a new router for each call and keeps it in router_, so a test that opens twice reads
  // and drives the latest one. Sign-in and areas are set before this call wherever the first page
  // depends on them.
  void open(WidgetTester& t, const std::string& location = "/") {
    auto page = [](std::string text) {
      // The text is captured by value because the builder runs long after this call has returned.
      return [text](BuildContext&, const RouterState&) { return Scaffold({.body = Text(text)}); };
    };
    std::vector<RouteEntry> routes{
        {"_initialize", "/", [](BuildContext&, const RouterState&) { return make<NavBarPage>(); }},
        {"Start", "/start/:tab",
         [](BuildContext&, const RouterState& s) {
           // The path parameter goes to the page unchecked, so a test can start on a name that is
           // no tab, such as "/start/Nowhere". at() finds it because the route matches only with a
           // :tab segment.
           return make<NavBarPage>(s.pathParameters.at("tab"));
         }},
        {"LoginPage", "/LoginPage", page("Login page")},
        {"ProfileEdit", "/profileEdit", page("Profile edit page")},
        {"SecuritySettings", "/security-settings", page("Security page")},
        {"NotificationSettings", "/notification-settings",
         [](BuildContext&, const RouterState&) {
           return make<SecondaryShell>(Text("Notification settings page"), kNotificationsTab);
         }},
        {"InvoiceListAll", "/invoices",
         [](BuildContext&, const RouterState&) {
           // The second argument names the sidebar entry to mark while the page is shown; the help
           // page below passes none.
           return make<SecondaryShell>(Text("Invoices page"), "Finance");
         }},
        {"Help", "/help",
         [](BuildContext&, const RouterState&) { return make<SecondaryShell>(Text("Help page")); }},
    };
    for (std::string_view key : kNavTabKeys) {
      // The builder lambda keeps its own copy of the key, since it outlives this loop.
      const std::string tab(key);
      routes.push_back(
          {tab, std::string(pathForTab(tab)), [tab](BuildContext&, const RouterState& s) {
             auto sub = s.queryParameters.find("tab");
             // Only Jobs looks at the query: "/jobs?tab=dispatch" shows the text "Jobs on
             // dispatch", and plain "/jobs" shows the tab's own page.
             if (tab == "Jobs" && sub != s.queryParameters.end())
               return make<NavBarPage>(tab, Text("Jobs on " + sub->second));
             return make<NavBarPage>(tab);
           }});
    }
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = std::move(routes), .initialLocation = location});
    // A local copy lets the builder share ownership of this router. Capturing the fixture instead
    // would make an older tree pick up whatever router a later open() stores.
    auto r = router_;
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpAndSettle();
  }

  // The title of the stand-in tab page shown, e.g. "Finance hub".
  static bool showsPage(WidgetTester& t, const std::string& title) {
    // The home screen and the finance hub are pages without a bar of their own.
    if (title == "Home") return t.exists(find::byType<HomeScreen>());
    if (title == "Finance hub") return t.exists(find::byType<FinanceHubScreen>());
    // The title is looked for inside the app bar only. A search of the whole tree would also match
    // the sidebar, where "Settings" is the label of an entry.
    return t.exists(find::descendant(find::byKind("AppBar"), find::text(title)));
  }
  static Finder slot(const std::string& id) { return find::byKey(ValueKey("nav-slot-" + id)); }
  // The bar's slots as "label" with a "*" on the selected one.
  static std::string bar(WidgetTester& t) {
    // Gives, for example, "Home Clients* Jobs Inventory |More". Each tab slot is followed by a
    // blank, so a bar without a More slot ends in one: "Home* Clients Inventory Settings ". The
    // slots are visited in kNavTabKeys order, so the string tells which slots exist and not how
    // they are laid out. With no slots it is empty.
    std::string out;
    for (std::string_view key : kNavTabKeys) {
      if (t.exists(slot(std::string(key)))) out += describeSlot(t, std::string(key)) + " ";
    }
    if (t.exists(slot("more"))) out += "|" + describeSlot(t, "more");
    return out;
  }
  static std::string describeSlot(WidgetTester& t, const std::string& id) {
    const auto& label = t.props<RawTextProps>(find::descendant(slot(id), find::byKind("Text")));
    // Selection is read from the drawn style: a weight of 600 counts as selected. A change to the
    // selected label's weight has to be made here too. The text is the visible label, so the
    // ClientList slot reads "Clients".
    return label.text + (label.style.fontWeight == 600 ? "*" : "");
  }
  static Finder sidebarEntry(const std::string& id) {
    return find::byKey(ValueKey("sidebar-" + id));
  }
  static bool marked(WidgetTester& t, const std::string& id) {
    // The mark is read from the entry's background, compared with the light theme because open()
    // sets up the light theme. The entry must exist and have a decoration, which is dereferenced
    // unchecked.
    return t.props<ContainerProps>(sidebarEntry(id)).decoration->color ==
           WexloomTheme::forBrightness(Brightness::light).primaryBackground();
  }
  static void openMore(WidgetTester& t) {
    // Needs a bar with a More slot, so it works only in narrow windows with more than four tabs.
    // Settling lets the sheet finish opening before a test looks into it.
    t.tap(slot("more"));
    t.pumpAndSettle();
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  // The router of the latest open(), kept so that tests can read its location and page stack and
  // move it themselves.
  std::shared_ptr<Router> router_;
};

TEST_F(ShellTest, TheWindowWidthChoosesTheBarOrTheSidebarAndKeepsTheTab) {
  signInAs("member");
  // 767 is the narrowest width tested with the sidebar; one pixel less, further down, gives the
  // phone bar. The two sizes pin the breakpoint from both sides.
  WidgetTester t({.size = {767, 700}});
  open(t);
  EXPECT_TRUE(t.exists(find::byType<AppSidebar>()));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("phone-bottom-nav"))));
  t.tap(sidebarEntry("ClientList"));
  EXPECT_TRUE(t.exists(find::byType<ClientListWidget>()));
  EXPECT_TRUE(marked(t, "ClientList"));
  EXPECT_FALSE(marked(t, "Dashboard"));

  // The same tester is resized rather than a new one opened, so the picked tab has to survive the
  // change of frame.
  t.setWindowSize({766, 700});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byType<AppSidebar>()));
  EXPECT_EQ(bar(t), "Home Clients* Jobs Inventory |More");
  EXPECT_TRUE(t.exists(find::byType<ClientListWidget>()));
  // Picking a tab has moved the router as well, and the resize leaves that location alone.
  EXPECT_EQ(router_->location(), "/ClientList");
}

TEST_F(ShellTest, TheBarShowsFourTabsAndMoreHoldsTheRest) {
  signInAs("member");
  {
    // Four visible tabs fill the bar exactly, so no More slot appears. The block ends this tester
    // before the areas change for the next one.
    onlyAreas(
        {AppArea::navDashboard, AppArea::navClients, AppArea::navParts, AppArea::navSettings});
    WidgetTester t({.size = {600, 800}});
    open(t);
    EXPECT_EQ(bar(t), "Home* Clients Inventory Settings ");
  }
  onlyAreas({AppArea::navDashboard, AppArea::navClients, AppArea::navParts, AppArea::navSettings,
             AppArea::navFinance});
  WidgetTester t({.size = {600, 800}});
  open(t);
  // With a fifth tab Finance outranks Settings and takes the last slot. Settings, which was in the
  // bar a moment ago, moves under More.
  EXPECT_EQ(bar(t), "Home* Clients Inventory Finance |More");
  openMore(t);
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("more-Settings"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("more-Finance"))));
}

TEST_F(ShellTest, TheMoreSheetSwitchesTabsAndLeadsToTheAccounts) {
  signInAs("owner");
  WidgetTester t({.size = {600, 800}});
  open(t);
  EXPECT_EQ(bar(t), "Home* Clients Jobs Inventory |More");
  openMore(t);
  EXPECT_TRUE(t.exists(find::text("More")));
  for (const char* key :
       {"Schedule", "Messages", "Make", "Show", "Finance", "Maintenance", "Support", "Settings"})
    EXPECT_TRUE(t.exists(find::byKey(ValueKey(std::string("more-") + key)))) << key;
  // Jobs has a slot in the bar and is not repeated in the sheet.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("more-Jobs"))));
  EXPECT_TRUE(t.exists(find::text("Switch or add another login")));

  t.tap(find::byKey(ValueKey("more-Finance")));
  t.pumpAndSettle();
  EXPECT_TRUE(showsPage(t, "Finance hub"));
  // The current tab lives in More: the More slot stands for it.
  EXPECT_EQ(bar(t), "Home Clients Jobs Inventory |Finance*");
  EXPECT_TRUE(t.exists(
      find::descendant(slot("more"), find::icon(Icons::account_balance_wallet.codePoint))));

  openMore(t);
  // The sheet puts a check on the current tab; the lines after this make sure another entry has
  // none.
  EXPECT_TRUE(t.exists(
      find::descendant(find::byKey(ValueKey("more-Finance")), find::icon(Icons::check.codePoint))));
  EXPECT_FALSE(t.exists(
      find::descendant(find::byKey(ValueKey("more-Make")), find::icon(Icons::check.codePoint))));
  t.tapBarrier();  // dismissed: nothing changes
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("more-Make"))));
  EXPECT_TRUE(showsPage(t, "Finance hub"));

  openMore(t);
  t.ensureVisible(find::text("Accounts on this device"));  // the sheet scrolls
  t.tap(find::text("Accounts on this device"));
  t.pumpAndSettle();
  // The accounts entry has no page of its own: it leads to the Settings tab. That tab also lives
  // under More, so the More slot now carries its name.
  EXPECT_TRUE(showsPage(t, "Settings"));
  EXPECT_EQ(bar(t), "Home Clients Jobs Inventory |Settings*");
  EXPECT_EQ(router_->location(), "/settings");

  // Picking a tab from the bar gives the last slot its plain "More" label back.
  t.tap(slot("Jobs"));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("jobs-header"))));  // the jobs page
  EXPECT_EQ(bar(t), "Home Clients Jobs* Inventory |More");
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST_F(ShellTest, SignOutFromTheMoreSheetAsksFirst) {
  testing::ManagedDatabase db;
  SupaLoom::reinitialize("anon", "http://127.0.0.1:9");  // no session: nothing is sent
  signInAs("owner");
  WidgetTester t({.size = {600, 800}});
  open(t, "/finance");
  openMore(t);
  t.ensureVisible(find::byKey(ValueKey("more-sign-out")));  // last in the sheet
  t.tap(find::byKey(ValueKey("more-sign-out")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Sign out?")));
  EXPECT_TRUE(t.exists(find::text("You will need to sign in again to access the app.")));
  // Cancelling has to leave everything as it was: the user, the location and the page behind the
  // sheet.
  t.tap(find::text("Cancel"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Sign out?")));
  EXPECT_TRUE(auth().currentUser().has_value());
  EXPECT_EQ(router_->location(), "/finance");
  EXPECT_TRUE(showsPage(t, "Finance hub"));

  openMore(t);
  t.ensureVisible(find::byKey(ValueKey("more-sign-out")));  // last in the sheet
  t.tap(find::byKey(ValueKey("more-sign-out")));
  t.pumpAndSettle();
  // Only this button signs out. Afterwards the user is gone and the router is on the login page,
  // without the test moving it.
  t.tap(find::text("Sign out"));
  t.pumpAndSettle();
  EXPECT_FALSE(auth().currentUser().has_value());
  EXPECT_EQ(router_->location(), "/LoginPage");
  EXPECT_TRUE(t.exists(find::text("Login page")));
}

TEST_F(ShellTest, TheProfileMenuActions) {
  struct Case {
    std::string item, location;
    std::size_t pages;  // on the router's stack: pushed screens sit on the shell
  } cases[] = {
      {"Edit My Profile", "/profileEdit", 2},
      {"Notifications", "/notification-settings", 1},
      {"Security", "/security-settings", 2},
      {"Accounts on this device", "/settings", 1},
  };
  signInAs("owner");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Each case gets its own tester and router, so the page counts do not add up from one case to
    // the next.
    WidgetTester t;
    open(t, "/finance");
    t.tap(find::byKey(ValueKey("profile-menu")));
    t.pumpAndSettle();
    // The search is limited to the open menu, because the same words may stand elsewhere on the
    // screen.
    t.tap(find::descendant(find::byKind("Menu"), find::text(c.item)));
    t.pumpAndSettle();
    EXPECT_EQ(router_->location(), c.location);
    // Tells pushed screens from replaced ones, which the location alone cannot: the profile and
    // security pages lie on top of the shell and make two pages, while the other two items leave
    // one.
    EXPECT_EQ(router_->pages().size(), c.pages);
    router_->go("/");  // ends the pushed page's wait while this tester takes its errors
  }
}

TEST_F(ShellTest, SignOutFromTheProfileMenuAsksFirst) {
  testing::ManagedDatabase db;
  SupaLoom::reinitialize("anon", "http://127.0.0.1:9");
  signInAs("owner");
  WidgetTester t;
  open(t, "/invoices");
  // Opens the menu and picks the entry again for each attempt, ending with the question on screen.
  // The menu says "Sign Out" and the dialog's button "Sign out", so the two texts differ in case.
  auto signOut = [&] {
    t.tap(find::byKey(ValueKey("profile-menu")));
    t.pumpAndSettle();
    t.tap(find::descendant(find::byKind("Menu"), find::text("Sign Out")));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Sign out?")));
  };
  signOut();
  // A tap outside the dialog counts as a refusal, just like Cancel below.
  t.tapBarrier();
  t.pumpAndSettle();
  EXPECT_TRUE(auth().currentUser().has_value());
  signOut();
  t.tap(find::text("Cancel"));
  t.pumpAndSettle();
  EXPECT_TRUE(auth().currentUser().has_value());
  EXPECT_EQ(router_->location(), "/invoices");

  signOut();
  t.tap(find::text("Sign out"));
  t.pumpAndSettle();
  EXPECT_FALSE(auth().currentUser().has_value());
  EXPECT_EQ(router_->location(), "/LoginPage");
}

TEST_F(ShellTest, TheProfileFace) {
  {
    WidgetTester t;
    open(t, "/help");  // nobody signed in
    EXPECT_TRUE(
        t.exists(find::descendant(find::byKey(ValueKey("profile-menu")), find::text("Baltrune"))));
    EXPECT_TRUE(
        t.exists(find::descendant(find::byKey(ValueKey("avatar-initial")), find::text("B"))));
  }
  // A picture that cannot be loaded gives way to the initial.
  signInAs("owner", {{"full_name", "émile Roux"}, {"avatar_url", "https://img.invalid/a.png"}},
           "emile@shop.com");
  WidgetTester t;
  open(t, "/help");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("émile Roux")));
  EXPECT_TRUE(t.exists(find::text("emile@shop.com")));
  // The initial is upper-cased as a character, not as a byte: "é" takes two bytes in UTF-8 and
  // still comes out as "É".
  EXPECT_TRUE(t.exists(find::descendant(find::byKey(ValueKey("avatar-initial")), find::text("É"))));
}

TEST_F(ShellTest, ASavedProfileNameShowsInTheSidebarAtOnce) {
  signInAs("owner", {{"full_name", "Ann Lee"}});
  WidgetTester t;
  open(t, "/help");
  ASSERT_TRUE(t.exists(find::text("Ann Lee")));
  // What a profile save leaves behind: the refreshed session's user, announced.
  auth().setCurrentUser(supabase::User{
      .id = "user-1", .email = "ann@shop.com", .userMetadata = {{"full_name", "Ann Berg"}}});
  auth().notifyListeners();
  // A single frame without settling is enough, which is what "at once" in the test's name means:
  // the sidebar rebuilds on the announcement.
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Ann Berg")));
  EXPECT_FALSE(t.exists(find::text("Ann Lee")));
}

TEST_F(ShellTest, TheStartingTab) {
  struct Case {
    std::string role, location, page, markedTab;
  } cases[] = {
      {"member", "/", "Home", "Dashboard"},
      {"member", "/start/Today", "Home", "Dashboard"},
      {"member", "/finance", "Finance hub", "Finance"},
      // A tab the role does not see opens the default tab.
      {"technician", "/finance", "Home", "Dashboard"},
      {"technician", "/start/Nowhere", "Home", "Dashboard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role + " " + c.location);
    // The sign-in comes before open() because the role decides which tabs are visible, and so
    // whether the requested one can be used. "/finance" opens Finance for a member but falls back
    // to Home for a technician.
    signInAs(c.role);
    WidgetTester t;
    open(t, c.location);
    EXPECT_TRUE(showsPage(t, c.page));
    EXPECT_TRUE(marked(t, c.markedTab));
  }
}

TEST_F(ShellTest, WithNoTabTheHomePageShowsWithoutEntries) {
  signInAs("member");
  // A group that grants nothing hides every tab, yet the shell still needs a page to show and
  // falls back to Home.
  onlyAreas({});
  {
    WidgetTester t({.size = {600, 800}});
    open(t);
    EXPECT_TRUE(showsPage(t, "Home"));
    EXPECT_EQ(bar(t), "");
  }
  WidgetTester t;
  open(t);
  EXPECT_TRUE(showsPage(t, "Home"));
  for (std::string_view key : kNavTabKeys)
    EXPECT_FALSE(t.exists(sidebarEntry(std::string(key)))) << key;
  // The notifications entry does not depend on the granted areas, so it is there even when no tab
  // is.
  EXPECT_TRUE(t.exists(sidebarEntry(kNotificationsTab)));
}

TEST_F(ShellTest, AnAuthChangeThatHidesTheTabMovesToTheDefaultTab) {
  signInAs("member");
  WidgetTester t;
  open(t, "/jobs?tab=dispatch");
  EXPECT_TRUE(t.exists(find::text("Jobs on dispatch")));
  EXPECT_TRUE(marked(t, "Jobs"));

  // Jobs stays visible: the sub-tab page stays, and the new tabs show.
  signInAs("owner");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Jobs on dispatch")));
  EXPECT_TRUE(t.exists(sidebarEntry("Make")));

  // Neither Jobs nor Dashboard is granted now, so the shell has to leave its tab and the default
  // becomes ClientList. The default therefore follows from the visible tabs and is not fixed to
  // Home.
  onlyAreas({AppArea::navClients, AppArea::navSettings});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Jobs on dispatch")));
  EXPECT_TRUE(t.exists(find::byType<ClientListWidget>()));
  EXPECT_TRUE(marked(t, "ClientList"));

  // Jobs visible again: the shell stays where it moved.
  PermissionGroupService::instance().clear();
  // This sign-in also announces that the group has been cleared; without it the shell might not
  // hear of the change.
  signInAs("member");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::byType<ClientListWidget>()));
}

TEST_F(ShellTest, PickingTheTabAgainDropsTheSubTabPage) {
  signInAs("member");
  WidgetTester t;
  open(t, "/jobs?tab=dispatch");
  // Jobs is already the marked tab, but the tap is not ignored: it swaps the sub-tab page for the
  // tab's own and turns "/jobs?tab=dispatch" into "/jobs".
  t.tap(sidebarEntry("Jobs"));
  EXPECT_FALSE(t.exists(find::text("Jobs on dispatch")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("jobs-header"))));  // the jobs page
  EXPECT_EQ(router_->location(), "/jobs");
}

// A tab picked in the sidebar is where the router is, so the workspace tabs follow: Make opens
// its document tab, Home goes back to the home tab and its page, and the Make tab's own location
// shows Make again.
TEST_F(ShellTest, TheSidebarsTabsReachTheRouterAndTheWorkspaceTabs) {
  auto& tabs = WorkspaceTabService::instance();
  // The workspace tabs are process-wide and TearDown does not touch them, so this test resets them
  // both here and at its end.
  tabs.resetForTesting();
  signInAs("owner");
  WidgetTester t({.size = {1280, 800}});
  open(t, "/Dashboard");
  // The observer watches the router that open() has just made, so it can only be created after
  // that call.
  WorkspaceRouteObserver observer(router_);
  observer.attach();
  t.pumpAndSettle();
  EXPECT_EQ(tabs.activeId(), "home");

  t.tap(sidebarEntry("Make"));
  t.pumpAndSettle();
  EXPECT_EQ(router_->location(), "/make");
  EXPECT_EQ(tabs.activeId(), "make");
  EXPECT_TRUE(marked(t, "Make"));

  t.tap(sidebarEntry("Dashboard"));
  t.pumpAndSettle();
  EXPECT_EQ(router_->location(), "/Dashboard");
  EXPECT_EQ(tabs.activeId(), "home");
  EXPECT_TRUE(showsPage(t, "Home"));
  EXPECT_TRUE(marked(t, "Dashboard"));

  // The strip opens a tab by going to its location.
  router_->go(tabs.tabs()[static_cast<std::size_t>(tabs.indexOf("make"))].location());
  t.pumpAndSettle();
  // Here the router moves first and the sidebar follows, the reverse of the taps above.
  EXPECT_TRUE(marked(t, "Make"));
  EXPECT_FALSE(showsPage(t, "Home"));
  // Detached before the reset, so that no further move of the router can reach the cleared tabs
  // through it.
  observer.detach();
  tabs.resetForTesting();
  t.takeErrors();
}

// Needs no widgets, since the path is worked out from the permissions alone. With Jobs visible,
// dispatch is a sub-tab of it; with only the dispatch area granted, it has its own path.
TEST_F(ShellTest, TheDispatchPathFollowsTheJobsTab) {
  signInAs("member");
  EXPECT_EQ(PrimaryNav::dispatchPath(), "/jobs?tab=dispatch");
  onlyAreas({AppArea::navDashboard, AppArea::dispatch});
  EXPECT_EQ(PrimaryNav::dispatchPath(), "/dispatch");
}

TEST_F(ShellTest, TheSidebarsFixedEntries) {
  signInAs("member");
  {
    WidgetTester t;
    open(t);
    EXPECT_TRUE(t.exists(find::descendant(sidebarEntry("Settings"), find::text("Settings"))));
    t.ensureVisible(sidebarEntry("Settings"));  // the fixed entries sit below the sidebar's fold
    t.tap(sidebarEntry("Settings"));
    EXPECT_TRUE(showsPage(t, "Settings"));
    EXPECT_TRUE(marked(t, "Settings"));
    t.ensureVisible(sidebarEntry(kNotificationsTab));
    t.tap(sidebarEntry(kNotificationsTab));
    t.pumpAndSettle();
    EXPECT_EQ(router_->location(), "/notification-settings");
  }
  onlyAreas({AppArea::navDashboard, AppArea::navClients});
  WidgetTester t;
  open(t);
  EXPECT_FALSE(t.exists(sidebarEntry("Settings")));
  // Searching for the bare text makes sure the word is gone from the whole screen, not just the
  // keyed entry.
  EXPECT_FALSE(t.exists(find::text("Settings")));
  EXPECT_TRUE(t.exists(sidebarEntry(kNotificationsTab)));
}

TEST_F(ShellTest, TheSecondaryShellNavigatesByRoute) {
  signInAs("member");
  {
    WidgetTester t;
    open(t, "/invoices");
    EXPECT_TRUE(t.exists(find::text("Invoices page")));
    EXPECT_TRUE(marked(t, "Finance"));
    // The marked tab too leads to its route, which opens the tab shell there.
    t.tap(sidebarEntry("Finance"));
    t.pumpAndSettle();
    EXPECT_EQ(router_->location(), "/finance");
    EXPECT_TRUE(showsPage(t, "Finance hub"));
  }
  {
    WidgetTester t;
    open(t, "/notification-settings");
    EXPECT_TRUE(marked(t, kNotificationsTab));
    t.ensureVisible(sidebarEntry(kNotificationsTab));  // below the sidebar's fold
    t.tap(sidebarEntry(kNotificationsTab));
    t.pumpAndSettle();
    // Picking the entry of the page already shown must not stack a second copy of it.
    EXPECT_EQ(router_->pages().size(), 1u);
    EXPECT_EQ(router_->location(), "/notification-settings");
    t.tap(sidebarEntry("Messages"));
    t.pumpAndSettle();
    EXPECT_EQ(router_->location(), "/messages");
  }
  {
    WidgetTester t({.size = {766, 800}});
    open(t, "/invoices");
    EXPECT_TRUE(t.exists(find::text("Invoices page")));
    EXPECT_FALSE(t.exists(find::byType<AppSidebar>()));
    // In a narrow window the secondary shell drops the sidebar without putting the phone bar in
    // its place, unlike the tab shell.
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("phone-bottom-nav"))));
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The company Wi-Fi rule set to a list the current network is not on.
class OffTheList : public NetworkAccessBackend {
 public:
  bool canManageOrganization() override { return false; }
  base::Future<CompanyWifiRule> companyWifiRule() override {
    // The rule is switched on with one allowed network. The future is already complete, so the
    // answer needs no waiting in the test.
    return base::Future<CompanyWifiRule>::ready(CompanyWifiRule{true, {"Shop-Floor"}});
  }
};
class CafeWifi : public net::WifiNameReader {
 public:
  base::Future<std::optional<std::string>> currentSsid() override {
    // "Cafe" is not in the list {"Shop-Floor"}, so the rule fails wherever it is applied.
    return base::Future<std::optional<std::string>>::ready(std::string("Cafe"));
  }
};

// Starts on Settings, which is exempt, and then moves to Jobs in the same shell. The message has
// to appear after the switch, so passing once on Settings must not count for the other tabs.
TEST_F(ShellTest, TheNetworkRuleHoldsOnEveryTabButSettingsAlsoAfterSettings) {
  NetworkAccessService::instance().setBackend(std::make_shared<OffTheList>());
  NetworkAccessService::instance().setWifiReader(std::make_shared<CafeWifi>());
  signInAs("member");
  WidgetTester t;
  t.setWindowSize({1280, 800});
  open(t, "/settings");
  EXPECT_FALSE(t.exists(find::text(kCompanyNetworkRequired)));
  t.tap(sidebarEntry("Jobs"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text(kCompanyNetworkRequired)));
  NetworkAccessService::instance().setBackend(nullptr);
  NetworkAccessService::instance().setWifiReader(std::make_shared<net::NetworkManagerWifiReader>());
}

}  // namespace
}  // namespace app
