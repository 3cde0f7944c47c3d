// The browser sign-in from the button to a session, against a backend of our own whose
// providers are a stand-in provider on this test's main loop.
#include <gtest/gtest.h>

#include "app/auth/oauth/apple_auth_service.h"
#include "app/auth/oauth/google_auth_service.h"
#include "app/auth/oauth/testing/browsing_web_view.h"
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
using testing::BrowsingWebView;

// The provider and server are shared by the whole suite, while the hub and web view are new for
// each test. hub_ has to stay declared before webView_, whose constructor opens its channel on
// that hub.
class OauthSignInBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    provider_ = new FakeProvider();
    auto settings = provider_->settingsFor("google");
    settings.merge(provider_->settingsFor("apple"));
    // The raw pointer takes ownership from the smart pointer that start returns, and
    // TearDownTestSuite deletes it. A null result is allowed and makes SetUp skip the test.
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
    // The endpoint points into hub_, a member that dies with the fixture right after this, so it
    // is cleared first.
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
  // Both cases share one client, so the second starts with the first one's session still in place.
  // The fresh email per case is what tells the new session from the old one.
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

    // The call answers false even though the sign-in succeeds later, because the session arrives
    // through the auth-state stream and not through this future.
    EXPECT_FALSE(base::runUntil(c.signIn()));
    ASSERT_FALSE(webView_.opened.empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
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
