#include "app/services/workspace/workspace.h"

#include <gtest/gtest.h>

#include "app/services/identity/auth_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"

namespace app {
namespace {

TEST(WorkspaceTest, LaunchConfigurations) {
  EXPECT_FALSE(parseSubWindowLaunchConfig(""));
  EXPECT_FALSE(parseSubWindowLaunchConfig("not json"));
  EXPECT_FALSE(parseSubWindowLaunchConfig("[]"));
  EXPECT_FALSE(parseSubWindowLaunchConfig(R"({"route": ""})"));
  EXPECT_FALSE(parseSubWindowLaunchConfig(R"({"route": 3})"));
  auto plain = parseSubWindowLaunchConfig(R"({"route": "/finance", "extra": {}, "title": "F"})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->route, "/finance");
  EXPECT_EQ(plain->extra, base::Json::object());
  EXPECT_EQ(plain->title, "F");
  auto noExtra = parseSubWindowLaunchConfig(R"({"route": "/jobs", "extra": 4})");
  ASSERT_TRUE(noExtra);
  EXPECT_FALSE(noExtra->extra);
}

TEST(WorkspaceTest, TheHomeTabIsOpenedOnceAndActivatedWhenAsked) {
  auto& tabs = WorkspaceTabService::instance();
  tabs.resetForTesting();
  int notified = 0;
  auto id = tabs.addListener([&] { ++notified; });
  tabs.ensureHomeTab(false);  // the first tab is active anyway
  ASSERT_EQ(tabs.tabs().size(), 1u);
  EXPECT_EQ(tabs.tabs()[0].route, "/Dashboard");
  EXPECT_EQ(tabs.activeTabId(), "home");
  tabs.ensureHomeTab(true);  // already active: no notice
  tabs.ensureHomeTab(false);
  EXPECT_EQ(tabs.tabs().size(), 1u);
  EXPECT_EQ(notified, 1);
  tabs.removeListener(id);
  tabs.resetForTesting();
}

TEST(WorkspaceTest, ATabOfAKnownIdIsReplacedWhereItStands) {
  auto& tabs = WorkspaceTabService::instance();
  tabs.resetForTesting();
  tabs.ensureHomeTab(false);
  tabs.openTab({.id = "tab-1", .title = "INV-1", .route = "/invoice-detail"});
  tabs.openTab({.id = "tab-2", .title = "Jobs", .route = "/jobs"}, false);
  EXPECT_EQ(tabs.activeTabId(), "tab-1");
  tabs.openTab({.id = "tab-1", .title = "INV-9", .route = "/invoice-detail", .query = {{"invoiceId", "9"}}});
  ASSERT_EQ(tabs.tabs().size(), 3u);
  EXPECT_EQ(tabs.tabs()[1].title, "INV-9");
  EXPECT_EQ(tabs.tabs()[1].query, (TextParams{{"invoiceId", "9"}}));
  EXPECT_EQ(tabs.tabs()[2].id, "tab-2");
  tabs.resetForTesting();
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(WorkspaceTest, TheObserverReportsTheFirstRouteAfterTheFirstFrameAndEveryChange) {
  auto& tabs = WorkspaceTabService::instance();
  tabs.resetForTesting();
  ui::WidgetTester t;
  t.pumpWidget(ui::SizedBox({}));
  auto page = [](ui::BuildContext&, const ui::RouterState&) { return ui::SizedBox({}); };
  auto router = std::make_shared<ui::Router>(
      ui::RouterConfig{.routes = {{"Jobs", "/jobs", page}, {"LoginPage", "/LoginPage", page}},
                       .initialLocation = "/jobs?tab=dispatch"});
  AuthService::instance().setCurrentUser(supabase::User{.id = "u1"});
  WorkspaceRouteObserver observer(router);
  observer.attach();
  EXPECT_FALSE(tabs.lastRoute());
  t.pump();
  EXPECT_EQ(tabs.lastRoute(), "/jobs?tab=dispatch");
  router->go("/LoginPage");  // not a place a tab returns to
  EXPECT_EQ(tabs.lastRoute(), "/jobs?tab=dispatch");
  router->go("/jobs");
  EXPECT_EQ(tabs.lastRoute(), "/jobs");
  observer.detach();
  router->go("/jobs?tab=x");
  EXPECT_EQ(tabs.lastRoute(), "/jobs");
  AuthService::instance().setCurrentUser(std::nullopt);
  tabs.resetForTesting();
}

}  // namespace
}  // namespace app
