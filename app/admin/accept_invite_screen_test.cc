// The invitation page headless under a router: signed out it leads to sign-in and back, signed in
// it accepts after its first frame, and every answer becomes its message.
#include "app/admin/accept_invite_screen.h"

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

// Opens the page with its own signedIn and accept, so neither service is reached. The accept
// action records its token and returns the future of answer_, which holds the call open until the
// test completes it.
class AcceptInviteScreenTest : public ::testing::Test {
 protected:
  void open(WidgetTester& t, const std::string& location) {
    // Both lambdas go through this, so they read signedIn_ and answer_ when called; a test sets
    // them before open().
    AcceptInviteActions actions{
        .signedIn = [this] { return signedIn_; },
        .accept = [this](std::string token) -> base::Future<std::optional<std::string>> {
          tokens_.push_back(token);
          return answer_.future();
        }};
    auto placeholder = [](std::string text) {
      return [text](BuildContext&, const RouterState&) { return Scaffold({.body = Text(text)}); };
    };
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"AcceptInvite", "/accept-invite",
                    [actions](BuildContext&, const RouterState& s) {
                      // A location with no token parameter passes nullopt rather than an empty
                      // string, so the screen's handling of a missing token is exercised too.
                      auto it = s.queryParameters.find("token");
                      return make<AcceptInviteScreen>(
                          it == s.queryParameters.end() ? std::nullopt : std::optional(it->second),
                          actions);
                    }},
                   {"LoginPage", "/LoginPage", placeholder("Login page")},
                   {"Dashboard", "/Dashboard", placeholder("Dashboard page")}},
        .initialLocation = location});
    auto r = router_;
    t.pumpWidget(
        App({.navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    // Settling also runs the post-frame callback: for a signed-in user with a token, accept has
    // been called by the time open() returns.
    t.pumpAndSettle();
  }
  // Gives "" when no message is on screen, so a test compares text without first asking whether
  // the widget exists.
  static std::string message(WidgetTester& t) {
    auto f = find::byKey(ValueKey("invite-message"));
    return t.exists(f) ? t.props<RawTextProps>(f).text : "";
  }

  bool signedIn_ = true;
  base::Completer<std::optional<std::string>> answer_;
  std::vector<std::string> tokens_;
  std::shared_ptr<Router> router_;
};

TEST_F(AcceptInviteScreenTest, SignedOutItLeadsToSignInAndBack) {
  signedIn_ = false;
  WidgetTester t;
  open(t, "/accept-invite?token=a%2Fb%20c");
  EXPECT_TRUE(t.exists(find::text("Finish setting up your Baltrune account")));
  EXPECT_TRUE(t.exists(find::text("Sign in with the email address that received the invite.")));
  EXPECT_FALSE(t.exists(find::text("Accept invitation")));
  EXPECT_TRUE(tokens_.empty());  // nothing starts while signed out
  t.tap(find::text("Sign in"));
  t.pumpAndSettle();
  // The query parser turns a%2Fb%20c into "a/b c" before the screen sees it, and the screen
  // encodes it once with the rest of the location. The slash is therefore %2F here, not %252F.
  EXPECT_EQ(router_->location(), "/LoginPage?next=%2Faccept-invite%3Ftoken%3Da%2Fb%20c");
}

TEST_F(AcceptInviteScreenTest, SignedInItAcceptsAtOnceAndReportsTheAnswer) {
  struct Case {
    const char* what;
    const char* location;
    // The outer optional says whether a call is expected; the inner one is the answer itself,
    // empty for success and a sentence for a refusal.
    std::optional<std::optional<std::string>> answer;  // none: no call expected
    const char* message;
  } cases[] = {
      {"no token", "/accept-invite", std::nullopt, "Invalid invitation link."},
      {"empty token", "/accept-invite?token=", std::nullopt, "Invalid invitation link."},
      {"refused", "/accept-invite?token=t1",
       std::optional<std::string>("This invitation has expired. Ask for a new one."),
       "This invitation has expired. Ask for a new one."},
      {"accepted", "/accept-invite?token=t1", std::optional<std::string>(),
       "Your account is ready. Redirecting…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tokens_.clear();
    // All cases share one fixture, so each needs a new completer: the last one already holds its
    // answer.
    answer_ = {};
    WidgetTester t;
    open(t, c.location);
    if (c.answer) {
      EXPECT_EQ(tokens_, std::vector<std::string>{"t1"});
      // Holds if a spinner is shown or the accept button is gone; either marks the page as busy
      // before the answer arrives.
      EXPECT_TRUE(t.exists(find::byKind("Progress")) ||
                  !t.exists(find::text("Accept invitation")));
      answer_.complete(*c.answer);
      t.pump();
    } else {
      EXPECT_TRUE(tokens_.empty());
    }
    EXPECT_EQ(message(t), c.message);
    // True for the accepted case alone: a call was expected and its answer is empty.
    if (c.answer && !*c.answer) {
      // The route must not change until the one-second pause is over. Advancing the clock ends the
      // pause, and settling then runs the posted move.
      EXPECT_EQ(router_->location(), "/accept-invite?token=t1");
      t.pump(std::chrono::seconds(1));
      t.pumpAndSettle();
      EXPECT_EQ(router_->location(), "/Dashboard");
    } else {
      // The user may try again.
      EXPECT_TRUE(t.exists(find::text("Accept invitation")));
    }
  }
}

}  // namespace
}  // namespace app
