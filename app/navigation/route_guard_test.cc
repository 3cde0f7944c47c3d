/*
 * Checks which tabs a subject sees, how tab keys are ordered and mapped to paths, and where the
 * guard sends a subject who may not open a route. Most cases build an AccessSubject by hand from a
 * role and an optional permission group, so they touch no shared state. The last test instead
 * fills the identity services that the overloads without a subject read, and has to empty them
 * again. Tabs and guard are tested together because a refusal leads to the path of the subject's
 * default tab.
 */
#include "app/navigation/route_guard.h"

#include <gtest/gtest.h>

#include "app/navigation/nav_tabs.h"
#include "app/navigation/route_areas.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/identity/permission_group_templates.h"

namespace app {
namespace {

using A = AppArea;
using L = AreaAccessLevel;
using Tabs = std::vector<std::string>;

// The canonical order as well as the full set: vectors compare element by element, so a tab in the
// wrong place fails just like a missing one.
const Tabs kAllTabs = {"Dashboard", "ClientList", "Jobs",    "PartList",    "Schedule", "Messages",
                       "Make",      "Show",       "Finance", "Maintenance", "Support",  "Settings"};

// An area left out of the map is not granted: the group with navClients alone is turned away from
// "/finance".
PermissionGroup groupOf(std::map<AppArea, AreaAccessLevel> levels) {
  return {.id = "g", .levels = std::move(levels)};
}

// Custom groups the cases below are asked for.
struct Groups {
  // Comes from the template itself, so a change in what the template grants can break the tab and
  // redirect rows for the panel builder.
  PermissionGroup panelBuilder = PermissionGroupTemplates::byKey("panel_builder")->toGroup("org");
  PermissionGroup clientsViewOnly = groupOf({{A::navClients, L::view}});
  // Shows that a visible tab and an open path are separate matters. navToday brings up the
  // Dashboard and Schedule tabs, yet "/Dashboard" needs navDashboard and "/schedule" needs
  // navJobs, so the guard answers "/Dashboard" for both.
  PermissionGroup fieldHomeOnly = groupOf({{A::navToday, L::edit}});
  // Real grants that bring up no tab, for the case where the tab list is empty and the default
  // must still be "Dashboard".
  PermissionGroup noTabs = groupOf({{A::clientContact, L::edit}, {A::fieldDirections, L::edit}});
  PermissionGroup timeOnly = groupOf({{A::timeAdjustments, L::view}});
};

// A group replaces the role and does not add to it: an owner in the clients-only group sees one
// tab. A subject with neither gets the same tabs as a member. In all rows the default is the first
// visible tab, or "Dashboard" when there is none.
TEST(NavTabsTest, VisibleTabsAndDefaultTab) {
  Groups g;
  struct Case {
    std::string what;
    AccessSubject who;
    Tabs tabs;
    std::string defaultTab;
  } cases[] = {
      {"owner", {.role = "owner"}, kAllTabs, "Dashboard"},
      {"admin", {.role = "admin"}, kAllTabs, "Dashboard"},
      {"member", {.role = "member"}, kAllTabs, "Dashboard"},
      {"no context", {}, kAllTabs, "Dashboard"},
      {"technician",
       {.role = "technician"},
       {"Dashboard", "ClientList", "Jobs", "Schedule", "Messages", "Maintenance", "Support",
        "Settings"},
       "Dashboard"},
      {"panel builder group",
       {&g.panelBuilder, "member"},
       {"Dashboard", "Jobs", "Schedule", "Messages", "Make", "Show", "Maintenance", "Settings"},
       "Dashboard"},
      {"owner in a clients-only group",
       {&g.clientsViewOnly, "owner"},
       {"ClientList"},
       "ClientList"},
      {"field home only", {&g.fieldHomeOnly, "member"}, {"Dashboard", "Schedule"}, "Dashboard"},
      {"time adjustments only", {&g.timeOnly, "member"}, {"Schedule"}, "Schedule"},
      {"no tab area", {&g.noTabs, "admin"}, {}, "Dashboard"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visibleNavTabs(c.who), c.tabs) << c.what;
    EXPECT_EQ(defaultNavTab(c.who), c.defaultTab) << c.what;
  }
}

// Repeats are dropped for unknown keys too: the second "Zeta" vanishes and the first keeps its
// place before "Alpha". Keys are case-sensitive, so "settings" counts as unknown and lands after
// "Settings".
TEST(NavTabsTest, OrderPutsKeysInCanonicalPlaceOnce) {
  struct Case {
    Tabs keys;
    Tabs want;
  } cases[] = {
      {{}, {}},
      {{"Settings", "Jobs", "Dashboard"}, {"Dashboard", "Jobs", "Settings"}},
      {{"Show", "Make", "Show", "Make"}, {"Make", "Show"}},
      // Keys outside the tab set go last, in the order given.
      {{"Zeta", "Finance", "Alpha", "Zeta", "Dashboard"},
       {"Dashboard", "Finance", "Zeta", "Alpha"}},
      {{"Today", "settings", "Settings"}, {"Settings", "Today", "settings"}},
  };
  for (const auto& c : cases) EXPECT_EQ(orderNavTabs(c.keys), c.want);
  // The full list must come back unchanged, which ties the order used by orderNavTabs to the one
  // the tab tests expect.
  EXPECT_EQ(orderNavTabs(kAllTabs), kAllTabs);
}

// "Today" is not a tab key, as the ordering test shows, but it still leads to the dashboard like
// other unknown or empty keys.
TEST(NavTabsTest, PathForTab) {
  struct Case {
    std::string_view key;
    std::string_view path;
  } cases[] = {
      // The old PascalCase paths and the kebab-case ones side by side.
      {"Today", "/Dashboard"},
      {"Dashboard", "/Dashboard"},
      {"Support", "/Support"},
      {"Jobs", "/jobs"},
      {"ClientList", "/ClientList"},
      {"Maintenance", "/maintenance"},
      // No tab: home.
      {"jobs", "/Dashboard"},
      {"Home", "/Dashboard"},
      {"", "/Dashboard"},
  };
  for (const auto& c : cases) EXPECT_EQ(pathForTab(c.key), c.path) << c.key;
  // Every tab opens a path the guard knows, so a tab never lands on an unguarded page.
  for (std::string_view key : kNavTabKeys) EXPECT_TRUE(areaForPath(pathForTab(key))) << key;
}

// Some rows tell the two checks apart. A technician may open "/jobs" but not "/clientJobPlanner";
// both have the view area navJobs, so the refusal comes from the edit check. "/estimate-detail"
// has no write area, so its refusal comes from the view check. The clients viewer passes view on
// "/CreateClient", fails edit and goes to "/ClientList", the path of that group's only tab.
TEST(RouteGuardTest, RedirectsByRoleAndGroup) {
  Groups g;
  const AccessSubject owner{.role = "owner"}, admin{.role = "admin"}, member{.role = "member"},
      technician{.role = "technician"};
  // The subject holds a pointer to the group, so the groups are declared first and must outlive
  // it.
  const AccessSubject panelBuilder{&g.panelBuilder, "member"};
  const AccessSubject clientsViewer{&g.clientsViewOnly, "member"};
  const AccessSubject fieldHome{&g.fieldHomeOnly, "owner"};
  const AccessSubject noTabs{&g.noTabs, "admin"};
  // An empty optional under a readable name; it means that the guard gives no redirect.
  const std::optional<std::string> allowed;
  struct Case {
    std::string what;
    // A reference, so the rows rely on the named subjects above staying alive through the loop.
    const AccessSubject& who;
    std::string_view location;
    std::optional<std::string> want;
  } cases[] = {
      {"owner", owner, "/permission-groups", allowed},
      {"owner", owner, "/qbo-connect", allowed},
      {"owner", owner, "/stripe-connect", allowed},
      {"owner", owner, "/create-estimate?clientId=3", allowed},
      {"admin", admin, "/Admin", allowed},
      {"admin", admin, "/import-csv", allowed},
      {"member", member, "/invoices", allowed},
      {"member", member, "/create-estimate", allowed},
      {"member", member, "/Admin", "/Dashboard"},
      {"member", member, "/permission-groups", "/Dashboard"},
      {"member", member, "/qbo-connect", "/Dashboard"},
      {"member", member, "/stripe-connect", "/Dashboard"},
      {"member", member, "/financing-config", "/Dashboard"},
      {"admin", admin, "/financing-config", allowed},
      {"member", member, "/stripe/success", allowed},
      {"technician", technician, "/finance", "/Dashboard"},
      // The default tab's own path comes back; the router then lets it open.
      {"technician", technician, "/Dashboard", "/Dashboard"},
      {"technician", technician, "/stripe/invoice-paid", allowed},
      {"technician", technician, "/jobs?tab=dispatch", allowed},
      {"technician", technician, "/clientJobPlanner", "/Dashboard"},
      {"technician", technician, "/CreateClient", allowed},
      {"technician", technician, "/create-estimate", "/Dashboard"},
      {"technician", technician, "/CreatePart", "/Dashboard"},
      {"technician", technician, "/schedule/approvals", allowed},
      {"technician", technician, "/audit-log", allowed},
      {"technician", technician, "/estimate-detail", "/Dashboard"},
      {"technician", technician, "/create-tiered-estimate", "/Dashboard"},
      {"technician", technician, "/jobsboard", allowed},
      {"technician", technician, "/", allowed},
      {"technician", technician, "", allowed},
      {"technician", technician, "/?next=/finance", allowed},
      {"panel builder", panelBuilder, "/make", allowed},
      {"panel builder", panelBuilder, "/create-part", allowed},
      {"panel builder", panelBuilder, "/jobs", allowed},
      {"panel builder", panelBuilder, "/clientJobPlanner", "/Dashboard"},
      {"panel builder", panelBuilder, "/ClientList", "/Dashboard"},
      {"clients view only", clientsViewer, "/ClientList", allowed},
      {"clients view only", clientsViewer, "/ClientInfo?clientIDInfo=7", allowed},
      {"clients view only", clientsViewer, "/CreateClient", "/ClientList"},
      {"clients view only", clientsViewer, "/AddClientContact", "/ClientList"},
      {"clients view only", clientsViewer, "/finance", "/ClientList"},
      {"clients view only", clientsViewer, "/Dashboard", "/ClientList"},
      {"field home only", fieldHome, "/Dashboard", "/Dashboard"},
      {"field home only", fieldHome, "/schedule", "/Dashboard"},
      {"field home only", fieldHome, "/stripe-connect", "/Dashboard"},
      {"no tabs", noTabs, "/settings", "/Dashboard"},
      {"no tabs", noTabs, "/Dashboard", "/Dashboard"},
      {"no tabs", noTabs, "/stripe/cancel", allowed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(blockedRouteRedirect(c.location, c.who), c.want) << c.what << " " << c.location;
}

// The current user's answers come from the holders and change with them, without a reload.
TEST(RouteGuardTest, SignedInUserFollowsTheHolders) {
  // With a context and no group, the role decides, so the technician rules apply to the overload
  // without a subject.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "technician"});
  EXPECT_EQ(blockedRouteRedirect("/finance"), "/Dashboard");
  EXPECT_EQ(defaultNavTab(), "Dashboard");

  PermissionGroup own = groupOf({{A::navFinance, L::view}, {A::navJobs, L::edit}});
  // From here the group outweighs the technician role. Finance opens because the group grants it,
  // and "/ClientList", whose tab a technician would see, is refused. The default tab is now Jobs,
  // so the redirect goes to "/jobs" and no longer to "/Dashboard".
  PermissionGroupService::instance().setGroups({own}, own);
  EXPECT_EQ(blockedRouteRedirect("/finance"), std::nullopt);
  EXPECT_EQ(visibleNavTabs(), (Tabs{"Jobs", "Schedule", "Finance"}));
  EXPECT_EQ(blockedRouteRedirect("/ClientList"), "/jobs");

  // Both services are singletons that outlive this test, so the group and the context are removed
  // to keep them from deciding the answers in later tests.
  PermissionGroupService::instance().clear();
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(visibleNavTabs(), kAllTabs) << "no context: the member's tabs";
}

}  // namespace
}  // namespace app
