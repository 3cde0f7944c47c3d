// The router's rules and the route table, driven through the real table with the sign-in state
// and the role given by each case.
#include <gtest/gtest.h>

#include "app/navigation/route_guard.h"
#include "app/services/identity/permission_group.h"
#include "app/wexloom/nav/nav.h"
#include "app/wexloom/nav/routes.h"
#include "engine/router/location.h"

namespace app {
namespace {

using ui::RouteResolution;

enum class Who { notReady, signedOut, owner, member, technician, clientsViewer, onboarding,
                 recovery };

PermissionGroup clientsViewOnly() {
  return {.id = "g", .levels = {{AppArea::navClients, AreaAccessLevel::view}}};
}

RedirectFacts factsFor(Who who) {
  static const PermissionGroup viewer = clientsViewOnly();
  RedirectFacts f;
  f.isInitialized = who != Who::notReady;
  f.signedIn = who != Who::notReady && who != Who::signedOut;
  AccessSubject subject{.role = "owner"};
  switch (who) {
    case Who::member: subject = {.role = "member"}; break;
    case Who::technician: subject = {.role = "technician"}; break;
    case Who::clientsViewer: subject = {&viewer, "member"}; break;
    default: break;
  }
  f.canManageOrganization = subject.isOwnerOrAdmin() && f.signedIn;
  f.needsOnboarding = who == Who::onboarding;
  f.isPasswordRecovery = who == Who::recovery;
  f.blockedRouteRedirect = [subject](std::string_view path) {
    return blockedRouteRedirect(path, subject);
  };
  return f;
}

struct Landing {
  std::string location;  // where the redirects end
  std::string route;     // the matched route's name; empty on the error page
};

Landing land(Who who, std::string_view location, base::Json extra = nullptr) {
  auto router = createRouter(AppStateNotifier::instance(),
                             {.facts = [who] { return factsFor(who); }});
  RouteResolution r = router->resolve(location, extra);
  return {r.page.state.location, r.page.isError() ? "" : r.page.state.name};
}

TEST(RouterContractTest, RedirectRules) {
  struct Case {
    const char* group;
    Who who;
    const char* location;
    const char* lands;
    const char* route;  // "" for the error page
  } cases[] = {
      {"alias", Who::notReady, "/LOGIN", "/LoginPage", "LoginPage"},
      {"alias", Who::signedOut, "/sign-in?next=%2Finvoices", "/LoginPage?next=%2Finvoices",
       "LoginPage"},
      {"alias then next", Who::owner, "/sign-in?next=%2Finvoices", "/invoices", "InvoiceListAll"},
      {"not ready", Who::notReady, "/jobs", "/jobs", "Jobs"},
      {"signed out", Who::signedOut, "/jobs", "/LoginPage?next=%2Fjobs", "LoginPage"},
      {"signed out", Who::signedOut, "/jobs?tab=dispatch",
       "/LoginPage?next=%2Fjobs%3Ftab%3Ddispatch", "LoginPage"},
      {"signed out", Who::signedOut, "/", "/LoginPage", "LoginPage"},
      {"public", Who::signedOut, "/portal/abc", "/portal/abc", "ClientPortal"},
      {"public", Who::signedOut, "/s/shop-1/cart", "/s/shop-1/cart", "PublicShowCart"},
      {"public", Who::signedOut, "/help", "/help", "HelpCenter"},
      {"public", Who::signedOut, "/accept-invite?token=x", "/accept-invite?token=x",
       "AcceptInvite"},
      {"public prefix", Who::signedOut, "/helpdesk", "/helpdesk", ""},
      {"admin", Who::member, "/Admin", "/", "_initialize"},
      {"admin", Who::member, "/stripe-connect", "/", "_initialize"},
      {"admin", Who::owner, "/Admin", "/Admin", "Admin"},
      {"admin", Who::member, "/company-branding", "/", "_initialize"},
      {"admin", Who::technician, "/host-vehicle-policy", "/", "_initialize"},
      {"admin", Who::notReady, "/Admin", "/Admin", "Admin"},
      // Outside the rule and the area table: the screen decides.
      {"admin", Who::technician, "/audit-log", "/audit-log", "AuditLog"},
      {"admin", Who::owner, "/audit-log", "/audit-log", "AuditLog"},
      {"onboarding", Who::onboarding, "/jobs", "/onboarding", "Onboarding"},
      {"onboarding", Who::onboarding, "/help", "/help", "HelpCenter"},
      {"onboarding", Who::onboarding, "/LoginPage", "/LoginPage", "LoginPage"},
      {"recovery", Who::recovery, "/portal/x", "/LoginPage", "LoginPage"},
      {"recovery", Who::recovery, "/LoginPage", "/LoginPage", "LoginPage"},
      {"next", Who::owner, "/LoginPage?next=%2F%2Fevil.example", "/", "_initialize"},
      {"next", Who::owner, "/LoginPage?next=%2Ffinance%3Ftab%3D2", "/finance?tab=2", "Finance"},
      {"next", Who::owner, "/LoginPage", "/", "_initialize"},
      {"old home", Who::owner, "/today", "/Dashboard", "Dashboard"},
      {"guard", Who::technician, "/finance", "/Dashboard", "Dashboard"},
      {"guard", Who::technician, "/Dashboard", "/Dashboard", "Dashboard"},
      {"guard", Who::technician, "/stripe/invoice-paid", "/stripe/invoice-paid", "StripeReturn"},
      {"guard", Who::clientsViewer, "/ClientInfo", "/ClientInfo", "ClientInfo"},
      {"guard", Who::clientsViewer, "/CreateClient", "/ClientList", "ClientList"},
      {"matching", Who::owner, "/boms/new", "/boms/new", "CreateBom"},
      {"matching", Who::owner, "/boms/12", "/boms/12", "BomDesigner"},
      {"matching", Who::owner, "/build-orders/new", "/build-orders/new", "ReleaseBuildOrder"},
      {"matching", Who::owner, "/build-orders/7", "/build-orders/7", "BuildOrderDetail"},
      {"matching", Who::owner, "/dashboard", "/dashboard", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.location);
    const Landing l = land(c.who, c.location);
    EXPECT_EQ(l.location, c.lands);
    EXPECT_EQ(l.route, c.route);
  }
}

TEST(RouterContractTest, PublicPathsArePrefixes) {
  for (const char* open : {"/portal/", "/quote/a", "/book/x", "/machine/1", "/s/x", "/embed/show/a",
                           "/LoginPage", "/LoginPage2", "/supabase-config", "/accept-invite",
                           "/help", "/help/anything"}) {
    EXPECT_TRUE(isPublicRoute(open)) << open;
  }
  for (const char* closed : {"/", "/portal", "/jobs", "/s", "/embed/x", "/loginpage"}) {
    EXPECT_FALSE(isPublicRoute(closed)) << closed;
  }
}

TEST(RouterContractTest, ARedirectLoopEndsOnTheErrorPage) {
  // A guard that bounces between two paths never settles.
  RedirectFacts facts = factsFor(Who::owner);
  facts.blockedRouteRedirect = [](std::string_view path) -> std::optional<std::string> {
    return path == "/jobs" ? "/ClientList" : "/jobs";
  };
  auto router = createRouter(AppStateNotifier::instance(), {.facts = [facts] { return facts; }});
  RouteResolution r = router->resolve("/jobs", nullptr);
  EXPECT_TRUE(r.page.isError());
  EXPECT_EQ(r.page.state.location, "/jobs");
}

TEST(RouterContractTest, TheTableHasEveryRouteOnceInMatchingOrder) {
  const auto& defs = routeDefs();
  ASSERT_EQ(defs.size(), 188u);
  std::set<std::string> names;
  for (const RouteDef& s : defs) EXPECT_TRUE(names.insert(s.name).second) << s.name;
  auto at = [&](const std::string& name) {
    return std::find_if(defs.begin(), defs.end(),
                        [&](const RouteDef& s) { return s.name == name; }) -
           defs.begin();
  };
  EXPECT_LT(at("CreateBom"), at("BomDesigner"));
  EXPECT_LT(at("ReleaseBuildOrder"), at("BuildOrderDetail"));
}

}  // namespace
}  // namespace app
