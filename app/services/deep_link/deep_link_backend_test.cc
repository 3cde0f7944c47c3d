// A password-reset link that starts the app, finished against the local backend.
#include <glib.h>
#include <gtest/gtest.h>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/config/app_config.h"
#include "app/services/deep_link/deep_link_handler.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/app_backend_test.h"
#include "base/debug_log.h"
#include "engine/router/router.h"
#include "platform/http/http_client.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

// Stands in for the platform's links: the launch link is answered at once by a future that is
// already complete, and later_ is never fed, so the test drives the launch path alone.
class LaunchLink : public DeepLinkReceiver {
 public:
  explicit LaunchLink(std::string link) : link_(std::move(link)) {}
  base::Future<std::optional<std::string>> initialLink() override {
    return base::Future<std::optional<std::string>>::ready(link_);
  }
  base::Stream<std::string> laterLinks() override { return later_.stream(); }

 private:
  std::string link_;
  base::StreamController<std::string> later_;
};

// The app's client starts signed out, so the session checked at the end has to come out of the
// link.
class DeepLinkBackendTest : public testing::AppBackendTest {
 protected:
  DeepLinkBackendTest() : AppBackendTest({.signedIn = false}) {}

  testing::ManagedDatabase db_;
};

TEST_F(DeepLinkBackendTest, AResetLinkThatStartsTheAppSignsInSavesTheAccountAndMovesOn) {
  const std::string email = supabase::testing::uniqueEmail("deeplink");
  {
    // The account is made through a second client, so that its session belongs to that client and
    // the app's own one stays signed out.
    auto other = supabase::SupabaseClient::create(env_.url, env_.anonKey, {});
    EXPECT_TRUE(wait(other->auth().signUp(email, "a long enough password 1")).session);
    other->dispose();
  }
  // Asked for on this device, so the waiting code verifier is in its store.
  wait(SupaLoom::client()->auth().resetPasswordForEmail(email, AppConfig::oauthRedirectTo()));
  auto mail =
      sql("select link from public.email_outbox where to_email = $1 "
          "and kind = 'recovery' order by created_at desc limit 1",
          {email});
  ASSERT_EQ(mail.size(), 1u);
  http::HttpClient browser;
  http::Request visit;
  visit.url = mail[0]["link"].get<std::string>();
  // The redirect is read and not followed: its Location header is the link the system would hand
  // to the app, one-time code included.
  visit.followRedirects = false;
  const std::string link = wait(browser.send(visit)).header("Location").value_or("");
  ASSERT_TRUE(link.starts_with(AppConfig::oauthRedirectTo() + "?")) << link;

  std::vector<std::string> console;
  // The sink holds a reference to console, so it is taken off again once start has finished. The
  // prefix filter leaves out lines of other code that runs during the sign-in.
  base::setDebugConsoleSink([&](std::string_view l) {
    if (l.starts_with("DeepLinkHandler")) console.emplace_back(l);
  });
  DeepLinkHandler handler(std::make_shared<LaunchLink>(link));
  auto router = std::make_shared<ui::Router>(ui::RouterConfig{
      .routes = {
          {"Home", "/", {}}, {"LoginPage", "/LoginPage", {}}, {"Onboarding", "/onboarding", {}}}});
  // start awaits the whole sign-in return, from the code exchange to the move to the next page, so
  // the checks below need no further waiting.
  wait(handler.start(router));
  base::setDebugConsoleSink({});

  // A new user's personal organization still owes its onboarding.
  EXPECT_EQ(router->location(), "/onboarding");
  EXPECT_TRUE(AuthService::instance().isPasswordRecovery());
  ASSERT_TRUE(AuthService::instance().organizationContext());
  // One profile: the account that signed up through the other client was not saved by that, only
  // by the handler's persistCurrentSession.
  ASSERT_EQ(MultiSessionManager::instance().profiles().size(), 1u);
  EXPECT_EQ(MultiSessionManager::instance().profiles()[0].label, email);
  // A single line means no step reported a failure. It also shows the query cut off, since the
  // link itself was checked to go on with "?" after this address.
  EXPECT_EQ(console, std::vector<std::string>{"DeepLinkHandler auth callback ← " +
                                              AppConfig::oauthRedirectTo()});
}

}  // namespace
}  // namespace app
