// A fixture for tests of the app signed in to the local backend the way a user signs in: the
// stored server settings, the backend client, the saved sessions and the auth service started
// afresh over in-memory preferences and secrets, and by default a new owner of an onboarded
// organization signed in through the auth service. Tests pass options for what differs; one that
// needs a proxy in front of the backend gives its address by overriding backendUrl().
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/auth/multi_session_manager.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/identity/auth_service.h"
#include "base/json.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

struct AppBackendOptions {
  // Part of the owner's e-mail address, to tell a run's users apart in the database.
  std::string tag = "owner";
  std::string organization = "Test Co";
  // Whether the saved sessions and the auth service are started; without, only the backend client
  // is, and nobody is signed in.
  bool auth = true;
  // Whether that owner is made and signed in at set-up; without, each test signs in whom it needs.
  bool signedIn = true;
  // Whether the app talks to the server whose row cap is a few rows (env_.rowCap) instead.
  bool rowCap = false;
};

class AppBackendTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "a long enough password 1";

  explicit AppBackendTest(AppBackendOptions options = {}) : options_(std::move(options)) {}

  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    if (options_.rowCap && env_.rowCapUrl.empty())
      GTEST_SKIP() << "BALTRUNE_ROWCAP_BACKEND_URL is not set";
    prefs::Preferences::setInstanceForTesting(prefs_);
    // The device's one secret store, held in memory: never the keyring of the machine.
    BiometricAuthService::instance().setStorage(secrets_);
    SupabaseConfigService::instance().setStorage(secrets_);
    supabase::testing::wait(
        SupabaseConfigService::instance().saveConfig(backendUrl(), env_.anonKey));
    supabase::testing::wait(SupaLoom::initialize());
    if (!options_.auth) return;
    supabase::testing::wait(SupaLoom::client()->auth().signOut());
    MultiSessionManager::instance().resetForTesting();
    supabase::testing::wait(MultiSessionManager::instance().initialize());
    supabase::testing::wait(AuthService::instance().initialize());
    if (!options_.signedIn) return;
    ownerEmail_ = newOwner(options_.tag, options_.organization);
    org_ = orgs_[ownerEmail_];
    signIn(ownerEmail_);
    ASSERT_TRUE(AuthService::instance().organizationContext());
  }
  void TearDown() override {
    if (env_.url.empty()) return;
    if (options_.auth) {
      settle();
      supabase::testing::wait(AuthService::instance().signOut());
      settle();
    } else {
      supabase::testing::wait(AuthService::instance().backgroundWork());
      AuthService::instance().clearSignedInState();
    }
    SupaLoom::dispose();
    MultiSessionManager::instance().resetForTesting();
    SupabaseConfigService::instance().setStorage(nullptr);
    BiometricAuthService::instance().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  // Where the app reaches the backend.
  virtual std::string backendUrl() { return options_.rowCap ? env_.rowCapUrl : env_.url; }

  // A new user, signed up on a client of its own, owning a new organization (in orgs_); gives the
  // e-mail address. The app is not signed in by this.
  std::string newOwner(const std::string& tag, const std::string& organization,
                       bool onboarded = true) {
    const std::string email = supabase::testing::uniqueEmail(tag);
    auto other = supabase::SupabaseClient::create(env_.url, env_.anonKey, {});
    EXPECT_TRUE(supabase::testing::wait(other->auth().signUp(email, kPassword)).session);
    other->dispose();
    orgs_[email] = supabase::testing::organizationOwnedBy(env_, email, organization, onboarded);
    return email;
  }
  // Signs the app in as that user and waits until what follows a sign-in has run.
  void signIn(const std::string& email) {
    supabase::testing::wait(AuthService::instance().signInWithEmail(email, kPassword));
    supabase::testing::wait(AuthService::instance().waitUntilPostLoginReady());
    settle();
  }
  // Waits for the auth service's event handling and the work it started in the background.
  static void settle() {
    supabase::testing::wait(AuthService::instance().eventsHandled());
    supabase::testing::wait(AuthService::instance().backgroundWork());
  }

  base::Json sql(const std::string& statement, const std::vector<std::string>& params = {}) {
    return supabase::testing::sql(env_, statement, params);
  }

  AppBackendOptions options_;
  supabase::testing::BackendEnv env_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
  std::string ownerEmail_, org_;
  std::map<std::string, std::string> orgs_;  // e-mail address -> organization id
};

}  // namespace app::testing
