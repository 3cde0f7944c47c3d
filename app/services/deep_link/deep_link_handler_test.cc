// The link handler and the navigation service with a router and links handed in by the test.
#include "app/services/deep_link/deep_link_handler.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/deep_link/deep_link_service.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/router/router.h"

namespace app {
namespace {

// The launch link stays open until a test completes it, with a link, with none or with an error,
// and later links are pushed through the controller. asked counts how often the handler really
// went to the receiver.
class FakeReceiver : public DeepLinkReceiver {
 public:
  base::Completer<std::optional<std::string>> initial;
  base::StreamController<std::string> later;
  int asked = 0;
  base::Future<std::optional<std::string>> initialLink() override {
    ++asked;
    return initial.future();
  }
  base::Stream<std::string> laterLinks() override { return later.stream(); }
};

// The tests look at the location and not at what is shown, so one builder that returns no widget
// serves every route. The same builder is the error page, for locations such as "/jobs" that no
// route matches.
std::shared_ptr<ui::Router> newRouter() {
  auto page = [](ui::BuildContext&, const ui::RouterState&) -> ui::Widget { return nullptr; };
  return std::make_shared<ui::Router>(
      ui::RouterConfig{.routes = {{"Home", "/", page},
                                  {"LoginPage", "/LoginPage", page},
                                  {"Finance", "/finance", page},
                                  {"StripeReturn", "/stripe/:action", page},
                                  {"ClientJob", "/clientOskendelWithMaterials", page}},
                       .errorBuilder = page});
}

// Collects console lines for as long as it lives. The sink points at this object, so it must stay
// where it was built, and its destructor removes whatever sink is set: two of them must not
// overlap.
struct Console {
  std::vector<std::string> lines;
  Console() {
    base::setDebugConsoleSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~Console() { base::setDebugConsoleSink({}); }
};

// Runs the work that is ready on the default main context without blocking, and returns once an
// iteration finds nothing to do.
void settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(DeepLinkHandlerTest, RoutesTheLaunchLinkThenEveryLaterOneWithTheFirstRouter) {
  Console console;
  auto receiver = std::make_shared<FakeReceiver>();
  DeepLinkHandler handler(receiver);
  auto router = newRouter();
  // start is held at its wait for the launch link, which gives the test the time in between to
  // send a later one.
  auto started = handler.start(router);
  EXPECT_TRUE(handler.started());
  EXPECT_FALSE(started.isReady());  // until the launch link is known

  // A link that comes while the launch link is still asked for is not lost.
  receiver->later.add("baltrune://stripe/invoice-paid?session_id=cs_1");
  // Checked without turning the run loop: the added link is routed within the add call itself.
  EXPECT_EQ(router->location(), "/stripe/invoice-paid");
  // The launch link is answered last and so moves the router last, although the other link came in
  // after start was called.
  receiver->initial.complete("oskendel://finance?tab=2");
  base::runUntil(started);
  EXPECT_EQ(router->location(), "/finance?tab=2");

  auto other = newRouter();
  // The second start is finished at once and its router is not taken up: the next link still moves
  // the first router and this one stays at "/".
  EXPECT_TRUE(handler.start(other).isReady());
  receiver->later.add("https://baltrune.com/stripe/connect-return");
  EXPECT_EQ(router->location(), "/stripe/connect-return");
  EXPECT_EQ(other->location(), "/");

  // One link has a foreign host, the other an auth path that is neither the sign-in return nor a
  // page. Both are reported and leave the location alone.
  receiver->later.add("https://example.com/finance");
  receiver->later.add("baltrune://auth/other");
  EXPECT_EQ(router->location(), "/stripe/connect-return");
  EXPECT_EQ(console.lines, (std::vector<std::string>{
                               "DeepLinkHandler → /stripe/invoice-paid",
                               "DeepLinkHandler → /finance?tab=2",
                               "DeepLinkHandler → /stripe/connect-return",
                               "DeepLinkHandler ignored: https://example.com/finance",
                               "DeepLinkHandler ignored: baltrune://auth/other",
                           }));
}

// Asked early, the launch link names the first page when it names one; start routes the same
// answer without asking again.
TEST(DeepLinkHandlerTest, ALaunchLinkAskedEarlyNamesTheFirstPageOnlyWhenItIsAPage) {
  // An empty path means the launch link names no page; an empty link means the process was started
  // without one.
  struct Case {
    std::optional<std::string> link;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases{
      {"baltrune://jobs", "/jobs"},
      {"oskendel://finance?tab=2", "/finance?tab=2"},
      {"baltrune://auth/callback?code=one-time", std::nullopt},
      {"https://example.com/finance", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.value_or("(no link)"));
    Console console;
    auto receiver = std::make_shared<FakeReceiver>();
    DeepLinkHandler handler(receiver);
    EXPECT_EQ(handler.launchPath(), std::nullopt);  // not asked yet
    // Asked twice on purpose: with the call inside start that makes three requests for the link,
    // and the receiver must still have seen just one.
    handler.askLaunchLink();
    handler.askLaunchLink();
    EXPECT_EQ(handler.launchPath(), std::nullopt);  // no answer yet
    receiver->initial.complete(c.link);
    EXPECT_EQ(handler.launchPath(), c.path);
    // The cases without a page stop at launchPath; how start deals with a sign-in return, an
    // ignored link or no link is covered by the other tests.
    if (c.path) {
      base::runUntil(handler.start(newRouter()));
      EXPECT_EQ(receiver->asked, 1);
    }
  }
  Console console;
  auto receiver = std::make_shared<FakeReceiver>();
  DeepLinkHandler handler(receiver);
  handler.askLaunchLink();
  // The early ask takes the failure without a word, and start, which gets the same failed future,
  // reports it once.
  receiver->initial.completeError(std::make_exception_ptr(std::runtime_error("no channel")));
  EXPECT_EQ(handler.launchPath(), std::nullopt);
  base::runUntil(handler.start(newRouter()));
  EXPECT_EQ(console.lines, (std::vector<std::string>{"DeepLinkHandler initial: no channel"}));
}

TEST(DeepLinkHandlerTest, ALaunchLinkThatCannotBeReadStillLeavesLaterLinksRouted) {
  Console console;
  auto receiver = std::make_shared<FakeReceiver>();
  DeepLinkHandler handler(receiver);
  auto router = newRouter();
  auto started = handler.start(router);
  // The subscription to later links was made before this failure, so start ends with a console
  // line and the next link is still routed.
  receiver->initial.completeError(std::make_exception_ptr(std::runtime_error("no channel")));
  base::runUntil(started);
  receiver->later.add("baltrune://finance");
  EXPECT_EQ(router->location(), "/finance");
  EXPECT_EQ(console.lines, (std::vector<std::string>{"DeepLinkHandler initial: no channel",
                                                     "DeepLinkHandler → /finance"}));
}

TEST(DeepLinkHandlerTest, SignInReturnsAreFinishedFromTheLaunchLinkOnly) {
  // The web-view window hands its sign-in return to the running process as well; its own flow
  // takes the session from it, so the handler leaves it alone.
  {
    // The block ends this console before the second one is set up; otherwise its destructor would
    // remove the second one's sink.
    Console console;
    auto receiver = std::make_shared<FakeReceiver>();
    DeepLinkHandler handler(receiver);
    auto router = newRouter();
    // Starting away from "/" lets the check tell a router left alone from one that was sent home
    // or to the login page.
    router->go("/finance");
    auto started = handler.start(router);
    receiver->initial.complete(std::nullopt);
    base::runUntil(started);
    receiver->later.add("baltrune://auth/callback?code=one-time");
    // Later links are routed without anyone waiting for them, so the loop is run dry before
    // concluding that nothing happened.
    settle();
    EXPECT_EQ(router->location(), "/finance");
    EXPECT_FALSE(handler.handlingAuthCallback());
    EXPECT_TRUE(console.lines.empty());
  }
  // Launched by one, with no backend client to take a session: back to the login page, and the
  // code stays out of the console.
  Console console;
  auto receiver = std::make_shared<FakeReceiver>();
  DeepLinkHandler handler(receiver);
  auto router = newRouter();
  router->go("/finance");
  // Answered before start is called, so the wait inside start finds the link already there.
  receiver->initial.complete("baltrune://auth/callback?code=one-time");
  base::runUntil(handler.start(router));
  EXPECT_EQ(router->location(), "/LoginPage");
  EXPECT_FALSE(handler.handlingAuthCallback());
  // The order is the address without its code, then the failed exchange, then the missing session
  // that sends the user to the login page. The middle line ends in the text of whatever was
  // thrown, so only its beginning is fixed.
  ASSERT_EQ(console.lines.size(), 3u);
  EXPECT_EQ(console.lines[0], "DeepLinkHandler auth callback ← baltrune://auth/callback");
  EXPECT_TRUE(console.lines[1].starts_with("DeepLinkHandler getSessionFromUrl: "))
      << console.lines[1];
  EXPECT_EQ(console.lines[2], "DeepLinkHandler auth callback: no session");
}

TEST(DeepLinkHandlerTest, TakesItsLinksFromTheAppLinksPluginsChannel) {
  // The hub joins two ends: the test plays the plugin on the platform side, and the receiver talks
  // from the app side. Both directions are tried, the app asking for the launch link and the
  // plugin calling with a later one.
  ui::MessageHub hub;
  ui::MethodChannel plugin(kAppLinksChannel, &hub.platform());
  plugin.setMethodCallHandler([](const ui::MethodCall& call) {
    EXPECT_EQ(call.method, "getInitialLink");
    return base::Future<base::Json>::ready("baltrune://finance");
  });
  Console console;
  DeepLinkHandler handler(std::make_shared<AppLinksReceiver>(&hub.app()));
  auto router = newRouter();
  base::runUntil(handler.start(router));
  EXPECT_EQ(router->location(), "/finance");
  // Waiting for the call's answer means the receiver's handler has run, and with it the routing of
  // the link.
  base::runUntil(plugin.invokeMethod("onLink", {{"url", "baltrune://stripe/invoice-cancel"}}));
  EXPECT_EQ(router->location(), "/stripe/invoice-cancel");
}

TEST(DeepLinkHandlerTest, WithNoEngineBehindTheViewTheAppLinksChannelIsOnlyReported) {
  Console console;
  DeepLinkHandler handler(std::make_shared<AppLinksReceiver>());
  auto router = newRouter();
  // Neither failure escapes: start still completes and the router keeps its first location.
  // Listening is reported before the launch link because start does it first.
  base::runUntil(handler.start(router));
  EXPECT_EQ(router->location(), "/");
  ASSERT_EQ(console.lines.size(), 2u);
  EXPECT_TRUE(console.lines[0].starts_with("DeepLinkHandler listen: ")) << console.lines[0];
  EXPECT_TRUE(console.lines[1].starts_with("DeepLinkHandler initial: ")) << console.lines[1];
}

TEST(DeepLinkServiceTest, NavigatesOnlyOnceARouterIsAttached) {
  Console console;
  auto receiver = std::make_shared<FakeReceiver>();
  DeepLinkHandler handler(receiver);
  DeepLinkService service(handler);
  // Both calls are dropped and not kept for later, since there is no router to move yet.
  service.navigate("/finance");
  service.openActiveOskendel();
  EXPECT_FALSE(service.router());

  auto router = newRouter();
  service.attach(router);
  EXPECT_TRUE(handler.started());
  const struct {
    const char* link;
    const char* location;
  } cases[] = {
      {"/clientOskendelWithMaterials?clientID=3&jobID=9&jobTitle=Roof%20fix",
       "/clientOskendelWithMaterials?clientID=3&jobID=9&jobTitle=Roof%20fix"},
      {"baltrune://x/finance?tab=1", "/finance?tab=1"},
      {"finance", "/finance"},
      {"/finance%zz", "/finance%zz"},  // no link: the text as it is
  };
  for (const auto& c : cases) {
    // Back to "/" each time, so that a navigate that did nothing could not pass on the previous
    // case's location.
    router->go("/");
    service.navigate(c.link);
    EXPECT_EQ(router->location(), c.location) << c.link;
  }

  // With no timer path installed this goes to "/", which shows as a move because the last case
  // left the router elsewhere.
  service.openActiveOskendel();
  EXPECT_EQ(router->location(), "/");
  service.setActiveTimerPath([] { return std::string("/clientOskendelWithMaterials?jobID=9"); });
  service.openActiveOskendel();
  EXPECT_EQ(router->location(), "/clientOskendelWithMaterials?jobID=9");
  // attach started the handler without waiting, so its start is still held at the launch link;
  // this lets it finish before the test's objects go.
  receiver->initial.complete(std::nullopt);
  settle();
}

}  // namespace
}  // namespace app
