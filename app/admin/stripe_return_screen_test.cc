// The payment-return page headless: what each return refreshes, where it goes and what it says.
#include "app/admin/stripe_return_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// Swaps the process-wide refreshers for counting ones and collects the debug console's lines, so a
// test can see what the page ran and what it logged.
class StripeReturnScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept for TearDown: the replacements capture this fixture and must not stay installed once it
    // is destroyed.
    saved_ = stripeReturnRefresh();
    stripeReturnRefresh() = {
        .accountStatus = [this] { return count(accountRefreshes_, accountStatus_); },
        .organizationContext = [this] { return count(contextRefreshes_, base::readyFuture()); }};
    base::setDebugConsoleSink([this](std::string_view l) { console_.emplace_back(l); });
  }
  void TearDown() override {
    stripeReturnRefresh() = saved_;
    base::setDebugConsoleSink({});
  }

  // Counts the call at once, whether or not the returned future has completed, so a refresh that
  // is still pending is counted too.
  static base::Future<void> count(int& counter, base::Future<void> result) {
    ++counter;
    return result;
  }

  // Starts a router directly on the return route, as a deep link would, with plain text pages at
  // the possible destinations. A test reads router_ afterwards to see where the page went.
  void open(WidgetTester& t, const std::string& action) {
    auto page = [](std::string text) {
      return [text](BuildContext&, const RouterState&) -> Widget {
        return Scaffold({.body = Text(text)});
      };
    };
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Home", "/", page("Home page")},
                   {"StripeConnect", "/stripe-connect", page("Stripe Connect page")},
                   {"Finance", "/finance", page("Finance page")},
                   {"StripeReturn", "/stripe/:action",
                    [](BuildContext&, const RouterState& s) {
                      return StripeReturnScreen({.action = s.pathParameters.at("action")});
                    }}},
        .initialLocation = "/stripe/" + action});
    // The builder holds its own pointer, so it does not depend on router_, which the next open()
    // replaces.
    auto r = router_;
    t.pumpWidget(
        App({.navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
  }

  StripeReturnRefresh saved_;
  // Ready by default, so the refresh ends at once; a test that needs a slow or failing refresh
  // puts another future here before open().
  base::Future<void> accountStatus_ = base::readyFuture();
  int accountRefreshes_ = 0, contextRefreshes_ = 0;
  std::vector<std::string> console_;
  std::shared_ptr<Router> router_;
};

// The last case, "refund", is an action the page does not know: it refreshes nothing, goes to the
// home page and shows no notice.
TEST_F(StripeReturnScreenTest, EachReturnRefreshesWhatItChangedThenMovesOnWithItsNotice) {
  const struct {
    const char* action;
    int accountRefreshes, contextRefreshes;
    const char* location;
    const char* page;
    std::optional<std::string> notice;
  } cases[] = {
      {"connect-return", 1, 0, "/stripe-connect", "Stripe Connect page",
       "Returned from Stripe. Refreshing Connect status…"},
      {"connect-refresh", 1, 0, "/stripe-connect", "Stripe Connect page",
       "Stripe onboarding needs another step. Refreshing status…"},
      {"invoice-paid", 0, 1, "/finance", "Finance page",
       "Payment submitted. Stripe will confirm it in a moment."},
      {"invoice-cancel", 0, 0, "/finance", "Finance page",
       "Checkout canceled. No payment was taken."},
      {"refund", 0, 0, "/", "Home page", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // The cases share one fixture, so the counts start again for each.
    accountRefreshes_ = contextRefreshes_ = 0;
    WidgetTester t;
    open(t, c.action);
    // Looked for before pumpAndSettle(), while the waiting page is still the one drawn.
    EXPECT_TRUE(t.exists(find::text(kReturningText)));
    EXPECT_TRUE(t.exists(find::byKind("Progress")));
    t.pumpAndSettle();
    EXPECT_EQ(router_->location(), c.location);
    EXPECT_TRUE(t.exists(find::text(c.page)));
    EXPECT_EQ(accountRefreshes_, c.accountRefreshes);
    EXPECT_EQ(contextRefreshes_, c.contextRefreshes);
    if (c.notice) {
      EXPECT_TRUE(t.exists(find::descendant(find::byKind("SnackBar"), find::text(*c.notice))));
    } else {
      EXPECT_FALSE(t.exists(find::byKind("SnackBar")));
    }
  }
  // The log is checked once after the loop, so a refresh that failed in one of the cases would
  // show up here.
  EXPECT_TRUE(console_.empty());
}

TEST_F(StripeReturnScreenTest, ThePageWaitsForTheRefreshAndAFailedOneDoesNotHoldItBack) {
  base::Completer<void> status;
  // The completer leaves the refresh open until the test ends it, which makes the waiting visible.
  accountStatus_ = status.future();
  WidgetTester t;
  open(t, "connect-return");
  // Five seconds pass with the refresh pending, and the page must still be there: no time limit
  // moves it on.
  t.pump(std::chrono::seconds(5));
  EXPECT_EQ(router_->location(), "/stripe/connect-return");
  EXPECT_TRUE(t.exists(find::text(kReturningText)));

  status.completeError(std::make_exception_ptr(std::runtime_error("stripe-connect-status: 500")));
  t.pumpAndSettle();
  EXPECT_EQ(router_->location(), "/stripe-connect");
  EXPECT_TRUE(t.exists(find::text("Returned from Stripe. Refreshing Connect status…")));
  // Exactly one line, made of the page's prefix and the what() text of the error.
  EXPECT_EQ(console_, std::vector<std::string>{"StripeReturnScreen: stripe-connect-status: 500"});
}

}  // namespace
}  // namespace app
