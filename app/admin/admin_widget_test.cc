// The administration screen headless under a router: its four tabs switch the view, and its back
// button leaves for the settings when there is nothing to go back to.
#include "app/admin/admin_widget.h"

#include <gtest/gtest.h>

#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

TEST(AdminWidgetTest, TabsSwitchTheViewAndBackLeavesForSettings) {
  AdminUsersTabActions quiet{
      .organizationId = [] { return std::optional<std::string>(); },
      .canManage = [] { return false; },
  };
  auto router = std::make_shared<Router>(RouterConfig{
      .routes = {{"Admin", "/Admin",
                  [quiet](BuildContext&, const RouterState&) { return make<AdminWidget>(quiet); }},
                 {"Settings", "/settings",
                  [](BuildContext&, const RouterState&) {
                    return Scaffold({.body = Text("Settings page")});
                  }}},
      .initialLocation = "/Admin"});
  WidgetTester t;
  t.pumpWidget(App(
      {.navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); }}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Administration")));
  EXPECT_TRUE(t.exists(find::text("Users & techs")));
  // Only the chosen tab's view is there.
  struct Case {
    const char* tab;
    const char* shows;
  } cases[] = {{"Schedule", "admin-schedule"},
               {"Groups", "admin-groups"},
               {"Reporting", "admin-reporting"},
               {"Users", "users-tab-list"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    t.tap(find::text(c.tab));
    t.pumpAndSettle();
    for (const auto& other : cases)
      EXPECT_EQ(t.exists(find::byKey(ValueKey(other.shows))), &other == &c) << other.shows;
  }
  t.tap(find::byKey(ValueKey("admin-back")));
  t.pumpAndSettle();
  EXPECT_EQ(router->location(), "/settings");
}

}  // namespace
}  // namespace app
