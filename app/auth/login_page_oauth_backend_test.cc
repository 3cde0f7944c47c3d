// The login page's Google button against a backend of our own whose provider is a stand-in on
// this test's main loop: an authenticator account coming back from the browser owes its code.
#include <glib.h>
#include <gtest/gtest.h>

#include "app/auth/login_page_test_support.h"
#include "app/auth/multi_session_manager.h"
#include "app/auth/oauth/testing/browsing_web_view.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/identity/auth_service.h"
#include "backend/server/auth/testing/fake_provider.h"
#include "backend/server/auth/testing/own_server.h"
#include "base/run_loop.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using testing::pumpUntil;
using backend::testing::FakeProvider;
using backend::testing::OwnServer;
using supabase::testing::totpCode;
using supabase::testing::wait;

// The provider and the server are static and last for the whole suite; the members below are new
// for each test. hub_ has to stay declared before webView_, which is built from it.
class LoginPageBrowserReturnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    provider_ = new FakeProvider();
    // The provider must exist first, because the server's settings come from it. release() leaves
    // ownership with the raw pointer, so the suite's teardown deletes it, server before provider.
    server_ = OwnServer::start(provider_->settingsFor("google")).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete provider_;
  }
  void SetUp() override {
    // A skip here does not stop TearDown from running, which is why that method checks server_
    // again.
    if (!server_) GTEST_SKIP() << "local backend not running (BALTRUNE_DATABASE_URL)";
    setAppEndpoint(&hub_.app());
    // The storage is replaced before saveConfig, so the test's address and key go to the in-memory
    // store.
    SupabaseConfigService::instance().setStorage(secrets_);
    wait(SupabaseConfigService::instance().saveConfig(server_->url(), server_->anonKey()));
    wait(SupaLoom::initialize());
    MultiSessionManager::instance().resetForTesting();
    wait(MultiSessionManager::instance().initialize());
    wait(AuthService::instance().initialize());
  }
  void TearDown() override {
    if (!server_) return;
    // Auth events and background work are waited out first, while the client they may use still
    // exists.
    wait(AuthService::instance().eventsHandled());
    wait(AuthService::instance().backgroundWork());
    SupaLoom::dispose();
    MultiSessionManager::instance().resetForTesting();
    SupabaseConfigService::instance().setStorage(nullptr);
    setAppEndpoint(nullptr);
  }

  static inline FakeProvider* provider_ = nullptr;
  static inline OwnServer* server_ = nullptr;
  MessageHub hub_;
  testing::BrowsingWebView webView_{hub_};
  std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
  testing::ManagedDatabase db_;
  testing::LoginPageHarness page_;
};

TEST_F(LoginPageBrowserReturnTest, AnAuthenticatorAccountBackFromTheProviderOwesItsCode) {
  // An account with a password and a verified authenticator; the provider vouches for its e-mail.
  const std::string email = backend::testing::uniqueEmail("google");
  std::string secret;
  {
    // A client of its own prepares the account, so the app under test starts without a session.
    auto other = supabase::SupabaseClient::create(server_->url(), server_->anonKey(), {});
    auto& a = other->auth();
    ASSERT_TRUE(wait(a.signUp(email, "a long enough password 1")).session);
    auto factor = wait(a.mfa().enroll("Baltrune", "Authenticator app"));
    auto ch = wait(a.mfa().challenge(factor.id));
    const std::int64_t now = g_get_real_time() / G_USEC_PER_SEC;
    // The code of the previous 30-second step: at second 1000 this is step 32 (970 / 30), while
    // the dialog later gets step 33 or after. Sign-in thus never repeats the code spent on
    // enrolment.
    wait(a.mfa().verify(factor.id, ch.id, totpCode(factor.secret, now - 30)));
    secret = factor.secret;
    other->dispose();
  }
  provider_->signInAs(email);

  WidgetTester t;
  page_.open(t);
  t.tap(find::text("Continue with Google").first());
  pumpUntil(t, [&] { return t.exists(find::text("Authenticator code")); }, "the code dialog");
  EXPECT_FALSE(webView_.closed.empty()) << "the window closes on the return address";
  // The browser has returned, yet the app must show no user while the code is owed.
  EXPECT_FALSE(AuthService::instance().currentUser());

  t.enterText(find::byKind("EditableText").last(),
              totpCode(secret, g_get_real_time() / G_USEC_PER_SEC));
  t.tap(find::byKey(ValueKey("mfa-verify")));
  // True once the location no longer begins with the login path, whatever query followed it.
  pumpUntil(t, [&] { return page_.router->location().rfind(kLoginPath, 0) != 0; },
            "the post-login route");
  EXPECT_EQ(AuthService::instance().currentUser()->email, email);
  // Leaving the page is not proof enough; aal2 shows that the session itself was raised by the
  // second factor.
  EXPECT_EQ(SupaLoom::client()->auth().currentSession()->aal(), "aal2");
}

}  // namespace
}  // namespace app
