// The queue's snack bar headless: a waiting e-mail offers Review and stays; a sent one goes.
#include "app/services/plan/plan_queue_snack_bar.h"

#include <gtest/gtest.h>

#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// A two-route app whose home page hands out its build context, because the bar finds both the
// messenger and the router from one. The context stays null until pump has built the home page, so
// pump must come before the first bar.
struct Fixture {
  std::shared_ptr<Router> router;
  BuildContext* homeContext = nullptr;
  Fixture() {
    RouterConfig config;
    config.routes = {
        {"Home", "/",
         [this](BuildContext& c, const RouterState&) -> Widget {
           homeContext = &c;
           return Scaffold({.body = Text("home")});
         }},
        {"Plan", "/baltrune-plan",
         [](BuildContext&, const RouterState& s) -> Widget {
           // Echoes the tab into the page text, so a test can see that the query string arrived
           // with the route.
           return Scaffold({.body = Text("plan tab " + s.queryParameters.at("tab"))});
         }},
    };
    router = std::make_shared<Router>(std::move(config));
  }
  void pump(WidgetTester& t) {
    t.pumpWidget(App(
        {.navigatorBuilder = [this](BuildContext&) { return RouterView({.router = router}); }}));
  }
};

TEST(PlanQueueSnackBarTest, AWaitingEmailOffersReviewUntilDismissed) {
  Fixture f;
  WidgetTester t;
  f.pump(t);
  showPlanQueueSnackBar(*f.homeContext, {.sent = false, .message = "Queued for confirm. Why"});
  t.pump();
  // Half a minute without a tap shows that the waiting bar does not time out.
  t.pump(std::chrono::seconds(30));
  EXPECT_TRUE(t.exists(find::text("Queued for confirm. Why")));
  t.tap(find::text("Review"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("plan tab confirm")));
}

TEST(PlanQueueSnackBarTest, ASentEmailIsOnlyTold) {
  Fixture f;
  WidgetTester t;
  f.pump(t);
  showPlanQueueSnackBar(*f.homeContext, {.sent = true, .message = "Sent without confirm. Why"});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Sent without confirm. Why")));
  EXPECT_FALSE(t.exists(find::text("Review")));
  // Five seconds let the bar's time run out, and settling lets its removal finish before the text
  // is looked for again.
  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Sent without confirm. Why")));
}

}  // namespace
}  // namespace app
