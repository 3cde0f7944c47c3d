// The root view against the local backend: sign-in, sign-out and the router's refresh, which move
// the shown page without any screen navigating.
#include <gtest/gtest.h>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/auth/login_page_test_support.h"
#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/main/my_app.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/app_backend_test.h"
#include "engine/testing/widget_tester.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Fixture for running the root view against a local backend. Each test makes its own account with
// the helper below and drives the sign-in itself.
class MyAppBackendTest : public testing::AppBackendTest {
 protected:
  // No session exists when the test begins, so the root's first stop is the login page.
  MyAppBackendTest() : AppBackendTest({.signedIn = false}) {}

  // An owner of an organization that finished onboarding, made on the database directly.
  std::string ownerWithOrganization() { return newOwner("shell", "Shell test"); }

  // Kept as a member so that the database lasts for the whole test body.
  testing::ManagedDatabase db_;
};

// The test navigates by hand once, to the invoices. The other moves must come from the router
// reacting to the change of session.
TEST_F(MyAppBackendTest, SignOutSendsThePageToTheLoginAndTheNextSignInBringsItBack) {
  const std::string email = ownerWithOrganization();
  WidgetTester t;
  t.setWindowSize({1280, 800});
  t.pumpWidget(make<MyApp>());
  t.pump();
  auto& root = t.state<MyAppState>(find::byType<MyApp>());
  auto router = root.router();
  testing::pumpUntil(t, [&] { return router->location() == "/LoginPage"; }, "the login page");

  // The sign-in call, its auth events and the work they start are waited for in turn, so the
  // polling that follows only has to cover the router and its frames.
  auto signIn = [&] {
    wait(AuthService::instance().signInWithEmail(email, kPassword));
    wait(AuthService::instance().eventsHandled());
    wait(AuthService::instance().backgroundWork());
  };
  signIn();
  testing::pumpUntil(t, [&] { return router->location() == "/"; }, "the shell after sign-in");

  router->go("/invoices");
  t.pump();
  EXPECT_EQ(router->location(), "/invoices");

  wait(AuthService::instance().signOut());
  wait(AuthService::instance().eventsHandled());
  // The page left at sign-out travels in the query, percent-encoded: "/invoices" becomes
  // "%2Finvoices". The second sign-in must lead there and not to "/".
  testing::pumpUntil(t, [&] { return router->location() == "/LoginPage?next=%2Finvoices"; },
                     "the login page remembering the invoices");
  signIn();
  testing::pumpUntil(t, [&] { return router->location() == "/invoices"; }, "the invoices again");
  // A single page means the login was replaced, not left underneath the invoices.
  EXPECT_EQ(router->pages().size(), 1u);
  for (const std::string& e : t.takeErrors()) ADD_FAILURE() << e;
}

}  // namespace
}  // namespace app
