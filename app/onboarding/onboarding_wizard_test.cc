// The setup wizard headless with its service calls recorded: the events of Continue, Skip and the
// last step, the header and progress bar, the guides button, the back button, and a failed finish.
#include "app/onboarding/onboarding_wizard.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/navigator.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Each test drives the real wizard inside a router and compares calls_, which holds the service
// calls in the order they were made.
class OnboardingWizardTest : public ::testing::Test {
 protected:
  // The three actions are all replaced, so the wizard never falls back to its services here. The
  // lambdas hold this, so the tester that runs the wizard must not outlive the fixture.
  OnboardingWizardActions actions() {
    return {.markStep = [this](int step) -> base::Future<void> {
              calls_.push_back("step " + std::to_string(step));
              co_return;
            },
            .complete = [this]() -> base::Future<void> {
              // Recorded before the throw, so a failed attempt counts in calls_ too.
              calls_.push_back("complete");
              if (completeError_) throw std::runtime_error(*completeError_);
              co_return;
            },
            .refreshOrganizationContext = [this]() -> base::Future<void> {
              calls_.push_back("refresh");
              co_return;
            }};
  }

  // The wizard at "/onboarding" of a router that also knows the dashboard and the help centre.
  // With overHome the wizard is pushed on the dashboard, so a back could have somewhere to go.
  void open(WidgetTester& t, bool overHome = false) {
    // Makes a route builder for a page that is nothing but its text, enough to recognize where the
    // router went.
    auto page = [](std::string text) {
      return [text](BuildContext&, const RouterState&) { return Scaffold({.body = Text(text)}); };
    };
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Onboarding", "/onboarding",
                    [this](BuildContext&, const RouterState&) {
                      return make<OnboardingWizardWidget>(actions());
                    }},
                   {"Home", "/", page("Home page")},
                   {"Help", "/help", page("Help centre")}},
        .initialLocation = overHome ? "/" : "/onboarding"});
    // The view's builder holds its own reference to the router.
    auto r = router_;
    t.pumpWidget(App({.navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpAndSettle();
    if (overHome) {
      // Keeps the future of the push, which belongs to a page that stays open.
      pushed_ = router_->push("/onboarding");
      t.pumpAndSettle();
    }
  }

  static double progress(WidgetTester& t) {
    // The bar's value is optional; the wizard sets it on every build, so it can be read directly.
    return *t.props<ProgressProps>(find::byKey(ValueKey("onboarding-progress"))).value;
  }

  std::shared_ptr<Router> router_;
  base::Future<std::any> pushed_;
  std::vector<std::string> calls_;
  // Read when complete() is called, so a test can set it before a tap and clear it before the next
  // one.
  std::optional<std::string> completeError_;
};

TEST_F(OnboardingWizardTest, GoingThroughEveryStepRecordsEachAndFinishesOnTheDashboard) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Welcome to Baltrune")));
  EXPECT_TRUE(t.exists(find::text("1 / 2")));
  EXPECT_DOUBLE_EQ(progress(t), 0.5);

  // Settling lets the slide run out; until then the page being left is still in the tree and the
  // check that its title is gone would fail.
  t.tap(find::byKey(ValueKey("onboarding-continue")));
  t.pumpAndSettle();
  EXPECT_EQ(calls_, (std::vector<std::string>{"step 0"}));
  EXPECT_TRUE(t.exists(find::text("You are ready")));
  EXPECT_FALSE(t.exists(find::text("Welcome to Baltrune")));
  EXPECT_TRUE(t.exists(find::text("2 / 2")));
  EXPECT_DOUBLE_EQ(progress(t), 1.0);
  EXPECT_TRUE(t.exists(find::textContaining(
      "Add a client, create a job, and track your first visit. You can import parts and connect "
      "QuickBooks anytime in Settings.\n\nStuck on anything?")));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("onboarding-skip"))));

  t.tap(find::byKey(ValueKey("onboarding-finish")));
  t.pumpAndSettle();
  // The finish button goes through _next(), so "step 1" comes before "complete".
  EXPECT_EQ(calls_, (std::vector<std::string>{"step 0", "step 1", "complete", "refresh"}));
  EXPECT_EQ(router_->location(), "/");
  EXPECT_TRUE(t.exists(find::text("Home page")));
  EXPECT_TRUE(t.takeErrors().empty());
}

// Skip calls _finish() without _next(), so no step is recorded.
TEST_F(OnboardingWizardTest, SkipOnTheFirstStepCompletesWithoutAStepEvent) {
  WidgetTester t;
  open(t);
  t.tap(find::byKey(ValueKey("onboarding-skip")));
  t.pumpAndSettle();
  EXPECT_EQ(calls_, (std::vector<std::string>{"complete", "refresh"}));
  EXPECT_EQ(router_->location(), "/");
}

TEST_F(OnboardingWizardTest, TheBackButtonLeavesTheUserOnTheWizardOnEveryStep) {
  WidgetTester t;
  // The wizard must lie on another page here: with nothing below it a back would have nowhere to
  // go and the test would prove nothing.
  open(t, /*overHome=*/true);
  for (const char* title : {"Welcome to Baltrune", "You are ready"}) {
    SCOPED_TRACE(title);
    // What the mouse back button and a dialog's barrier do.
    auto popped = Navigator::maybePop(t.findOne(find::text("Setup")));
    t.pumpAndSettle();
    EXPECT_FALSE(popped.get());
    EXPECT_EQ(router_->location(), "/onboarding");
    EXPECT_TRUE(t.exists(find::text(title)));
    // The first pass finds Continue and moves on; the second stands on the last page, where there
    // is none. That is why one step is recorded in the end.
    if (t.exists(find::byKey(ValueKey("onboarding-continue")))) {
      t.tap(find::byKey(ValueKey("onboarding-continue")));
      t.pumpAndSettle();
    }
  }
  EXPECT_EQ(calls_, (std::vector<std::string>{"step 0"}));
}

TEST_F(OnboardingWizardTest, TheGuidesButtonOpensHelpOnTopOfTheWizard) {
  WidgetTester t;
  open(t);
  t.tap(find::byKey(ValueKey("onboarding-continue")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("onboarding-guides")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Help centre")));
  // A page to pop shows that help was pushed over the wizard, and the second page coming back
  // shows that its state was kept.
  EXPECT_TRUE(router_->canPop());
  router_->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("You are ready")));
}

TEST_F(OnboardingWizardTest, AFailedFinishStaysWithTheReasonAndCanBeTriedAgain) {
  completeError_ = "permission denied";
  WidgetTester t;
  open(t);
  t.tap(find::byKey(ValueKey("onboarding-skip")));
  t.pumpAndSettle();
  EXPECT_EQ(router_->location(), "/onboarding");
  EXPECT_TRUE(t.exists(find::text("Could not finish setup: permission denied")));
  // The button being enabled again shows that the failure cleared busy_.
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("onboarding-skip"))).enabled);

  completeError_.reset();
  // The bar lies over the buttons until it goes.
  t.pump(std::chrono::seconds(4));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("onboarding-skip")));
  t.pumpAndSettle();
  EXPECT_EQ(router_->location(), "/");
  // Two attempts but one refresh: a failed complete() returns before the refresh and before the
  // change of route.
  EXPECT_EQ(calls_, (std::vector<std::string>{"complete", "complete", "refresh"}));
}

}  // namespace
}  // namespace app
