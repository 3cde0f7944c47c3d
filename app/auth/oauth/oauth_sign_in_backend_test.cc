// The browser sign-in from the button to a session, against a backend of our own whose
// providers are a stand-in provider on this test's main loop.
#include <gtest/gtest.h>

#include "app/auth/oauth/apple_auth_service.h"
#include "app/auth/oauth/google_auth_service.h"
#include "app/backend/supabase/supa_loom.h"
#include "backend/server/auth/testing/fake_provider.h"
#include "backend/server/auth/testing/own_server.h"
#include "base/async.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "platform/http/http_client.h"
#include "plugins/webview_window/webview_window.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using backend::testing::FakeProvider;
using backend::testing::OwnServer;

// The web-view window plugin, with the HTTP client as its browser: it reports every address the
// page goes to, as the window does, until one leaves the web.
class BrowsingWebView {
 public:
  explicit BrowsingWebView(ui::MessageHub& hub)
      : channel_(plugins::kWebViewWindowChannel, &hub.platform()) {
    channel_.setMethodCallHandler([this](const ui::MethodCall& call) {
      if (call.method == "open") {
        opened.push_back(call.arguments["url"]);
        browsing_ = browse(++lastId_, call.arguments["url"]);
        return base::Future<base::Json>::ready({{"windowId", lastId_}});
      }
      closed.push_back(call.arguments["windowId"]);
      report("onClose", {{"windowId", call.arguments["windowId"]}});
      return base::Future<base::Json>::ready(nullptr);
    });
  }

  std::vector<std::string> opened;
  std::vector<std::int64_t> closed;
  std::int64_t lastId() const { return lastId_; }

 private:
  base::Future<void> browse(std::int64_t id, std::string url) {
    co_await base::delay(0ms);  // the page starts after open has answered
    for (int hop = 0; hop < 8; ++hop) {
      report("onNavigation", {{"windowId", id}, {"url", url}});
      if (url.rfind("http", 0) != 0) co_return;
      http::Request r;
      r.url = url;
      r.followRedirects = false;
      http::Response res = co_await browser_.send(r);
      auto location = res.header("Location");
      if (!location) {
        ADD_FAILURE() << url << " answered " << res.status << ": " << res.text();
        co_return;
      }
      url = *location;
    }
    ADD_FAILURE() << "too many redirects";
  }
  void report(const std::string& method, base::Json args) {
    auto f = channel_.invokeMethod(method, std::move(args));
    f.onComplete([f] { (void)f.error(); });
  }

  ui::MethodChannel channel_;
  http::HttpClient browser_;
  std::int64_t lastId_ = 0;
  base::Future<void> browsing_;
};

class OauthSignInBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    provider_ = new FakeProvider();
    auto settings = provider_->settingsFor("google");
    settings.merge(provider_->settingsFor("apple"));
    server_ = OwnServer::start(settings).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete provider_;
  }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "local backend not running (BALTRUNE_DATABASE_URL)";
    ui::setAppEndpoint(&hub_.app());
    SupaLoom::reinitialize(server_->anonKey(), server_->url());
  }
  void TearDown() override {
    SupaLoom::dispose();
    ui::setAppEndpoint(nullptr);
  }

  static inline FakeProvider* provider_ = nullptr;
  static inline OwnServer* server_ = nullptr;
  ui::MessageHub hub_;
  BrowsingWebView webView_{hub_};
};

TEST_F(OauthSignInBackendTest, TheProvidersPageOpensAndItsReturnSignsTheClientIn) {
  struct Case {
    const char* provider;
    std::function<base::Future<bool>()> signIn;
  };
  const std::vector<Case> cases = {
      {"google", [] { return GoogleAuthService::instance().signIn(); }},
      {"apple", [] { return AppleAuthService::instance().signIn(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    const std::string email = backend::testing::uniqueEmail(c.provider);
    provider_->signInAs(email);
    base::Completer<> signedIn;
    auto subscription =
        SupaLoom::client()->auth().onAuthStateChange().listen([&](const supabase::AuthState& s) {
          if (s.event == supabase::AuthChangeEvent::kSignedIn && !signedIn.isCompleted())
            signedIn.complete();
        });

    EXPECT_FALSE(base::runUntil(c.signIn()));
    ASSERT_FALSE(webView_.opened.empty());
    EXPECT_EQ(webView_.opened.back().rfind(provider_->url("/authorize?"), 0), 0u)
        << "the window opens on the provider, not on the backend";

    base::runUntil(base::timeout(signedIn.future(), 30s));
    auto session = SupaLoom::client()->auth().currentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user.email, email);
    EXPECT_EQ(session->user.appMetadata["provider"], c.provider);
    ASSERT_FALSE(webView_.closed.empty());
    EXPECT_EQ(webView_.closed.back(), webView_.lastId());
  }
}

}  // namespace
}  // namespace app
