// The Reporting tab headless: its captions and eleven tiles in order, each pushing its path.
#include "app/admin/admin_reporting_tab.h"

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

TEST(AdminReportingTab, ElevenTilesInOrderEachPushingItsPath) {
  // A separate copy of the titles and paths, so a tile that is renamed, moved, dropped or pointed
  // elsewhere in the tab fails here.
  const std::pair<const char*, const char*> tiles[] = {
      {"Manufacturing reports", "/manufacturing-reports"},
      {"Shop report builder", "/shop-report-builder"},
      {"Engineering changes (ECO)", "/engineering-changes"},
      {"BOMs & where-used", "/boms"},
      {"Build orders & total cost", "/build-orders"},
      {"Make hub", "/make"},
      {"Inventory valuation", "/inventory-valuation"},
      {"ATP / availability", "/inventory-availability"},
      {"Business reports", "/reports"},
      {"CRM & collections", "/crm-ops-reports"},
      {"Timesheets", "/timesheets"}};
  std::vector<RouteEntry> routes = {{"Admin", "/Admin", [](BuildContext&, const RouterState&) {
                                        return Scaffold({.body = AdminReportingTab()});
                                      }}};
  for (const auto& [title, path] : tiles) {
    // Each target page shows its own path, which tells a tap that led to the wrong route from one
    // that led to the right one.
    const std::string shown = std::string("at ") + path;
    routes.push_back({path, path, [shown](BuildContext&, const RouterState&) {
                        return Scaffold({.body = Text(shown)});
                      }});
  }
  auto router = std::make_shared<Router>(RouterConfig{.routes = routes, .initialLocation = "/Admin"});
  WidgetTester t;
  // The tall window gives the list room to lay out its tiles, since the order check reads them all
  // in one pass.
  t.setWindowSize({800, 2000});
  t.pumpWidget(App(
      {.navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); }}));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Reporting")));
  EXPECT_TRUE(t.exists(find::text("MANUFACTURING")));
  EXPECT_TRUE(t.exists(find::text("INVENTORY & FINANCE")));

  std::vector<std::string> shownTitles, expected;
  // The search stays inside the tab's list, so text elsewhere in the window does not count.
  const auto texts = find::descendant(find::byKey(ValueKey("admin-reporting")), find::byKind("Text"));
  for (std::size_t i = 0; i < t.count(texts); ++i) {
    const std::string text = t.props<RawTextProps>(texts.at(i)).text;
    // The list also holds captions and subtitles, so only texts equal to a title are kept. Order
    // and repeats survive, and the comparison catches a title that is out of place, missing or
    // shown twice.
    for (const auto& tile : tiles)
      if (text == tile.first) shownTitles.push_back(text);
  }
  for (const auto& tile : tiles) expected.push_back(tile.first);
  EXPECT_EQ(shownTitles, expected);

  for (const auto& [title, path] : tiles) {
    SCOPED_TRACE(title);
    const auto tile = find::byKey(ValueKey(std::string("admin-report") + path));
    // Finds the card by its path and the title inside it, which proves that the two belong to the
    // same tile before it is tapped.
    ASSERT_TRUE(t.exists(find::descendant(tile, find::text(title))));
    t.ensureVisible(tile);
    t.tap(tile);
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text(std::string("at ") + path)));
    // Works because a tile pushes its route on top of the tab; the next round needs the tab back
    // on screen.
    router->pop();
    t.pumpAndSettle();
  }
}

}  // namespace
}  // namespace app
