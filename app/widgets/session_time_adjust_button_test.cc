// The Adjust button opens the time adjustments route with the session's values and reloads the
// sessions once the screen closes, whatever happened there.
#include "app/widgets/session_time_adjust_button.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// Runs the button in a router with two routes. The second stands in for the adjustments screen and
// prints the values it was handed, so one text check covers all three.
TEST(SessionTimeAdjustButtonTest, OpensTheAdjustmentsAndReloadsWhenTheyClose) {
  struct Case {
    // A duration of 5,400,000 ms is 90 minutes; the empty one must arrive as null and be printed
    // as "none".
    std::optional<std::int64_t> duration;
    std::string shown;
  } cases[] = {{5'400'000, "S1 J1 5400000"}, {std::nullopt, "S1 J1 none"}};
  for (const auto& c : cases) {
    int reloads = 0;
    RouterConfig config;
    config.routes = {
        {"Home", "/",
         [&](BuildContext&, const RouterState&) -> Widget {
           return Scaffold({.body = SessionTimeAdjustButton({.key = ValueKey("adjust"),
                                                             .sessionId = "S1",
                                                             .jobId = "J1",
                                                             .currentDurationMs = c.duration,
                                                             .onAdjusted = [&] { ++reloads; }})});
         }},
        {"TimeAdjustments", "/time-adjustments",
         [](BuildContext&, const RouterState& s) -> Widget {
           const base::Json e = s.extraMap();
           // dump() writes the number as bare digits, giving "5400000".
           const std::string duration =
               e["currentDurationMs"].is_null() ? "none" : e["currentDurationMs"].dump();
           return Scaffold({.body = Text(e["sessionId"].get<std::string>() + " " +
                                         e["jobId"].get<std::string>() + " " + duration)});
         }},
    };
    auto router = std::make_shared<Router>(std::move(config));
    GlobalKey<NavigatorState> navigator;
    WidgetTester t;
    t.pumpWidget(App({.navigatorBuilder = [&](BuildContext&) {
      return RouterView({.router = router, .navigatorKey = navigator});
    }}));
    t.tap(find::text("Adjust"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text(c.shown))) << c.shown;
    // The handler must wait for the screen to close, so nothing has been reloaded while it is
    // still open.
    EXPECT_EQ(reloads, 0);
    router->pop();  // closed without submitting anything
    t.pumpAndSettle();
    EXPECT_EQ(reloads, 1) << c.shown;
  }
}

}  // namespace
}  // namespace app
