// A signed-in start against the local backend opens on the organization context the last run
// loaded on this device and loads the fresh one behind it, so that no read of the backend stands
// between launch and the first screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

class AuthKeptContextBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    prefs::Preferences::setInstanceForTesting(prefs_);
    SupabaseConfigService::instance().setStorage(keyring_);
    wait(SupabaseConfigService::instance().saveConfig(env_.url, env_.anonKey));
    wait(SupaLoom::initialize());
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
  }
  void TearDown() override {
    if (env_.url.empty()) return;
    wait(auth().eventsHandled());
    wait(auth().backgroundWork());
    auth().clearSignedInState();
    base::setDebugConsoleSink(nullptr);
    SupaLoom::dispose();
    SupabaseConfigService::instance().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  static AuthService& auth() { return AuthService::instance(); }
  std::string sql(const std::string& statement, const std::vector<std::string>& params) {
    return supabase::testing::sql(env_, statement, params)[0]["id"];
  }
  bool printed(const std::string& line) const {
    return std::find(console_.begin(), console_.end(), line) != console_.end();
  }

  supabase::testing::BackendEnv env_;
  std::shared_ptr<InMemorySecureStorage> keyring_ = std::make_shared<InMemorySecureStorage>();
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::vector<std::string> console_;
};

// First in its process: the auth service starts once per process.
TEST_F(AuthKeptContextBackendTest, ASignedInStartOpensOnTheKeptContextAndRefreshesItBehind) {
  ASSERT_FALSE(auth().isInitialized());
  // The run before: the owner of "Before" signs in and its context is loaded.
  auto made = wait(SupaLoom::client()->auth().signUp(supabase::testing::uniqueEmail("kept"),
                                                     "a long enough password 1"));
  ASSERT_TRUE(made.session);
  const supabase::User user = made.session->user;
  // Its maker becomes its owner.
  const std::string org = sql(
      "insert into public.organizations (name, created_by) values ('Before', $1) returning id",
      {user.id});
  auth().setCurrentUser(user);
  wait(auth()._loadOrganizationContext(user.id));
  ASSERT_TRUE(auth().organizationContext());
  ASSERT_EQ(auth().organizationContext()->organizationName, "Before");

  // The program ends; meanwhile the organization is renamed on another device.
  auth().setOrganizationContext(std::nullopt);
  auth().setCurrentUser(std::nullopt);
  WxAppState::instance().update([](WxAppState& s) { s.organizationId.reset(); });
  sql("update public.organizations set name = 'After' where id = $1 returning id", {org});
  SupaLoom::dispose();
  wait(SupaLoom::initialize());

  wait(auth().initialize());
  // Ready on what this device knew, before any answer of the backend.
  EXPECT_TRUE(auth().isInitialized());
  ASSERT_TRUE(auth().currentUser());
  EXPECT_EQ(auth().currentUser()->id, user.id);
  EXPECT_EQ(auth().organizationContext(),
            (std::optional<OrganizationContext>{{org, "Before", "owner"}}));
  EXPECT_EQ(WxAppState::instance().organizationId, org);
  EXPECT_TRUE(printed("AuthService.initialize: ready (loggedIn=true)"));

  // The fresh context follows from the backend.
  wait(auth().refreshOrganizationContext());
  EXPECT_EQ(auth().organizationContext(),
            (std::optional<OrganizationContext>{{org, "After", "owner"}}));
}

}  // namespace
}  // namespace app
