/*
 * Checks the browser launch in three layers: the choice of address from a redirect, the single
 * request that resolves it, and the whole sign-in through a fake web-view plugin. For the last, a
 * local server plays the backend and a message hub joins the app's channel code to FakeWebView,
 * which records windows and reports navigations. Those reports are delivered only when the main
 * loop runs, so a test calls settle() before it looks at the results.
 */
#include "app/auth/oauth/oauth_browser_launch.h"

#include <gtest/gtest.h>

#include "app/auth/oauth/apple_auth_service.h"
#include "app/auth/oauth/google_auth_service.h"
#include "app/backend/supabase/supa_loom.h"
#include "base/debug_log.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/errors.h"
#include "plugins/webview_window/webview_window.h"

namespace app {
namespace {

using http::testing::LocalServer;

base::Future<void> done() {
  co_return;
}

constexpr const char* kBackend = "http://127.0.0.1:54321/auth/v1/authorize?provider=google";

TEST(OauthBrowserLaunchTest, OnlyAWebRedirectLeavesTheBackendsAddress) {
  struct Case {
    int status;
    std::optional<std::string> location;
    std::string expected;
  };
  const std::string provider = "https://accounts.example.com/o/oauth2/auth?state=1";
  // The rows cover both ends of the accepted range (300 and 399 pass, 299 and 400 do not) and the
  // locations that fall back: relative, missing, empty, malformed, without a scheme, or with one
  // other than http and https. The upper-case HTTPS row shows that the location is returned as
  // received, not normalised.
  const std::vector<Case> cases = {
      {302, "/auth/v1/provider-sandbox/authorize", kBackend},
      {302, provider, provider},
      {302, "http://accounts.example.com/signin", "http://accounts.example.com/signin"},
      {303, "HTTPS://accounts.example.com/", "HTTPS://accounts.example.com/"},
      {200, provider, kBackend},
      {302, std::nullopt, kBackend},
      {302, "", kBackend},
      {302, "http://[::1", kBackend},
      {302, "accounts.example.com/signin", kBackend},
      {302, "ftp://accounts.example.com/", kBackend},
      {302, "baltrune://auth/callback?code=1", kBackend},
      {300, provider, provider},
      {399, provider, provider},
      {299, provider, kBackend},
      {400, provider, kBackend},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.location.value_or("(none)"));
    EXPECT_EQ(OauthBrowserLaunch::launchUriFromRedirect(kBackend, c.location, c.status),
              c.expected);
  }
}

TEST(OauthBrowserLaunchTest, ResolvingReadsOnlyTheFirstAnswer) {
  std::vector<std::string> paths;
  LocalServer server([&](SoupServerMessage* msg, const std::string& path) {
    // Method and path are both kept, so an extra request or one that is not a GET would show in
    // the list.
    paths.push_back(std::string(soup_server_message_get_method(msg)) + " " + path);
    if (path == "/redirect") {
      LocalServer::respond(msg, 302, "text/plain", "");
      // Set after respond(), which is given only the status, type and body. The .invalid domain is
      // reserved and never resolves, so following the redirect would fail and return the backend's
      // address.
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location",
                                   "https://provider.invalid/signin");
    } else {
      LocalServer::respond(msg, 200, "text/html", "<html>sign in</html>");
    }
  });
  std::vector<std::string> console;
  base::setDebugConsoleSink([&](std::string_view line) { console.emplace_back(line); });

  EXPECT_EQ(base::runUntil(OauthBrowserLaunch::resolveProviderUri(server.url("/redirect"))),
            "https://provider.invalid/signin");
  EXPECT_EQ(base::runUntil(OauthBrowserLaunch::resolveProviderUri(server.url("/page"))),
            server.url("/page"));
  EXPECT_EQ(paths, (std::vector<std::string>{"GET /redirect", "GET /page"}));
  // A 200 without a redirect is an ordinary outcome and logs nothing; only the failed connection
  // below does.
  EXPECT_TRUE(console.empty());

  const std::string refused = "http://127.0.0.1:1/auth/v1/authorize";
  EXPECT_EQ(base::runUntil(OauthBrowserLaunch::resolveProviderUri(refused)), refused);
  // Removed before the assertion, which may leave the test early while the sink still refers to
  // the local vector.
  base::setDebugConsoleSink({});
  ASSERT_EQ(console.size(), 1u);
  // rfind from position 0 tests for a prefix; the error text after it depends on the HTTP layer.
  EXPECT_EQ(console[0].rfind("OauthBrowserLaunch: could not resolve provider URL: ", 0), 0u)
      << console[0];
}

// The web-view window plugin's side: records what opens and closes, and plays the page's
// navigations when told.
class FakeWebView {
 public:
  explicit FakeWebView(ui::MessageHub& hub)
      : channel_(plugins::kWebViewWindowChannel, &hub.platform()) {
    // The handler captures this object, so it must stay at one address while the channel is in
    // use.
    channel_.setMethodCallHandler([this](const ui::MethodCall& call) {
      if (call.method == "open") {
        if (refuse) throw ui::PlatformException("unavailable", "no web view here");
        opened.push_back(call.arguments["url"]);
        return base::Future<base::Json>::ready({{"windowId", 1}});
      }
      // Any method other than "open" is taken as a close.
      closed.push_back(call.arguments["windowId"]);
      // The close is reported before the call is answered, so the app hears onClose while its own
      // close is still pending.
      report("onClose", {{"windowId", 1}});
      return base::Future<base::Json>::ready(nullptr);
    });
  }
  void navigate(const std::string& url) { report("onNavigation", {{"windowId", 1}, {"url", url}}); }

  bool refuse = false;
  std::vector<std::string> opened;
  std::vector<std::int64_t> closed;

 private:
  void report(const std::string& method, base::Json args) {
    auto f = channel_.invokeMethod(method, std::move(args));
    // The callback's copy keeps the future until the app side has answered; its error is of no
    // interest here.
    f.onComplete([f] { (void)f.error(); });
  }
  ui::MethodChannel channel_;
};

class OauthSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The app side's channels need an endpoint, so it is set before anything opens a window.
    ui::setAppEndpoint(&hub_.app());
    SupaLoom::reinitialize("anon", backend_.url());
  }
  void TearDown() override {
    // The hook set by a test refers to that test's locals, which are gone by now, and it would
    // otherwise stay for the next test.
    OauthBrowserLaunch::setSignInReturnHook({});
    SupaLoom::dispose();
    // The endpoint belongs to hub_, which is destroyed after this.
    ui::setAppEndpoint(nullptr);
  }
  static void settle() {
    // Runs whatever is ready on the default main context and returns as soon as nothing is; it
    // does not wait for timers or sockets that are not ready yet.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Stands in for the backend's authorize address: it sends the browser on to the provider.
  LocalServer backend_{[](SoupServerMessage* msg, const std::string&) {
    LocalServer::respond(msg, 302, "text/plain", "");
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location",
                                 "https://provider.invalid/signin?state=s");
  }};
  // Declared before webView_, which is built on it and must be destroyed first.
  ui::MessageHub hub_;
  FakeWebView webView_{hub_};
};

TEST_F(OauthSignInTest, ThePageOpensOnTheProviderAndItsReturnGoesToTheHookOnce) {
  std::vector<std::string> returned;
  OauthBrowserLaunch::setSignInReturnHook([&](const std::string& url) {
    returned.push_back(url);
    return done();
  });
  // False although the window opened, since no one has signed in yet; a window that cannot open is
  // an exception instead.
  EXPECT_FALSE(base::runUntil(GoogleAuthService::instance().signIn()));
  EXPECT_EQ(webView_.opened, std::vector<std::string>{"https://provider.invalid/signin?state=s"});

  webView_.navigate("https://provider.invalid/consent");
  // Begins with the same characters as the return address but is a different path, so a plain
  // prefix comparison would wrongly end the sign-in here.
  webView_.navigate("baltrune://auth/callbackish");
  settle();
  EXPECT_TRUE(returned.empty());
  EXPECT_TRUE(webView_.closed.empty());

  webView_.navigate("baltrune://auth/callback?code=abc");
  // Both reports are sent before the loop runs; one hook call and one close must come of them.
  webView_.navigate("baltrune://auth/callback?code=abc");  // reported twice by the page
  settle();
  EXPECT_EQ(returned, std::vector<std::string>{"baltrune://auth/callback?code=abc"});
  EXPECT_EQ(webView_.closed, std::vector<std::int64_t>{1});
}

TEST_F(OauthSignInTest, AWindowThatCannotOpenIsAnAuthErrorOfTheProvider) {
  webView_.refuse = true;
  struct Case {
    const char* name;
    std::function<base::Future<bool>()> signIn;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"google", [] { return GoogleAuthService::instance().signIn(); },
       "Could not open Google sign-in."},
      {"apple", [] { return AppleAuthService::instance().signIn(); },
       "Could not open Apple sign-in."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      base::runUntil(c.signIn());
      // Without this a sign-in that throws nothing would pass unnoticed.
      ADD_FAILURE() << "signed in without a window";
    } catch (const supabase::AuthException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The launch itself reports the same refusal as false; the exception is added by the layer above
  // it.
  EXPECT_FALSE(base::runUntil(OauthBrowserLaunch::signIn(OAuthProvider::kApple)));
}

}  // namespace
}  // namespace app
