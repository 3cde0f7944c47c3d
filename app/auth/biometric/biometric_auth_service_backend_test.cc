// The kept session and the backend preference against the local backend.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_state.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

constexpr const char* kPassword = "a long enough password 1";

// Runs the service against a real backend, with only the secure storage and the preferences
// replaced by in-memory ones. The service and the app state are process-wide, so what SetUp and
// the helpers put in has to be taken out again in TearDown.
class BiometricBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    SupaLoom::reinitialize(env_.anonKey, env_.url);
    storage_ = std::make_shared<InMemorySecureStorage>();
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    service().setStorage(storage_);
  }
  void TearDown() override {
    // GoogleTest runs TearDown after a skipped SetUp too; an empty url then tells that no fake was
    // installed.
    if (env_.url.empty()) return;
    for (auto& client : others_) client->dispose();
    SupaLoom::dispose();
    service().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
    WxAppState::instance().update([](WxAppState& s) { s.organizationId.reset(); });
    // Organizations made by signUpHere stay in the database after the client is gone, so they are
    // deleted there directly.
    for (const auto& org : orgs_)
      supabase::testing::sql(env_, "delete from public.organizations where id = $1", {org});
  }
  static BiometricAuthService& service() { return BiometricAuthService::instance(); }
  static supabase::AuthClient& auth() { return SupaLoom::client()->auth(); }

  // A new user signed in on the app's client, owner of an organization of their own.
  supabase::Session signUpHere(const std::string& tag) {
    auto r = wait(auth().signUp(supabase::testing::uniqueEmail(tag), kPassword));
    EXPECT_TRUE(r.session);
    const std::string org =
        supabase::testing::sql(env_,
                               "insert into public.organizations (name, created_by) values ($1, "
                               "$2) returning id",
                               {tag, r.session->user.id})[0]["id"];
    orgs_.push_back(org);
    // The service inserts a new preference row only under the organization named in the app state.
    WxAppState::instance().update([org](WxAppState& s) { s.organizationId = org; });
    return *r.session;
  }

  // A session made on another device: the app's client never used its refresh token.
  supabase::Session elsewhere(const std::string& tag,
                              std::shared_ptr<supabase::SupabaseClient>* on) {
    auto client =
        supabase::SupabaseClient::create(env_.url, env_.anonKey, SupaLoom::clientOptions());
    // Held here until TearDown disposes it; the on argument also hands it to a test that must act
    // as the other device.
    others_.push_back(client);
    auto r = wait(client->auth().signUp(supabase::testing::uniqueEmail(tag), kPassword));
    EXPECT_TRUE(r.session);
    if (on) *on = client;
    return *r.session;
  }

  // Fills storage and preference directly, so a restore can be tested without
  // enableForCurrentSession, which would need a session on the app's client.
  void keep(const supabase::Session& s) {
    storage_->entries()[BiometricAuthService::kRefreshTokenKey] = s.refreshToken;
    storage_->entries()[BiometricAuthService::kUserIdKey] = s.user.id;
    wait(prefs_->setBool(BiometricAuthService::kEnabledPreferenceKey, true));
  }
  // Tells a missing entry apart from one that holds an empty text.
  std::string kept(const char* key) {
    auto it = storage_->entries().find(key);
    return it == storage_->entries().end() ? "(none)" : it->second;
  }
  // Reads the row past the service, so a wrong write cannot be hidden by the same code reading it
  // back. The answer is the boolean as PostgreSQL text, true or false, or a marker when the user
  // has no row.
  std::string backendPreference(const std::string& userId) {
    auto rows = supabase::testing::sql(env_,
                                       "select biometric_unlock_enabled::text as v from "
                                       "public.user_notification_preferences where "
                                       "user_id = $1",
                                       {userId});
    return rows.empty() ? "(no row)" : rows[0]["v"].get<std::string>();
  }

  supabase::testing::BackendEnv env_;
  std::shared_ptr<InMemorySecureStorage> storage_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  std::vector<std::string> orgs_;
  std::vector<std::shared_ptr<supabase::SupabaseClient>> others_;
};

TEST_F(BiometricBackendTest, RestoreTakesAValidTokenAndForgetsARevokedOne) {
  const auto ann = elsewhere("bio-restore", nullptr);
  keep(ann);
  EXPECT_TRUE(wait(service().restoreSession()));
  ASSERT_TRUE(auth().currentUser());
  EXPECT_EQ(auth().currentUser()->id, ann.user.id);

  // A fresh client, so that a session found after the second restore cannot be ann's.
  SupaLoom::reinitialize(env_.anonKey, env_.url);
  std::shared_ptr<supabase::SupabaseClient> device;
  const auto bob = elsewhere("bio-revoked", &device);
  // Signing out on the other device revokes bob's refresh token at the backend, while the copy
  // kept below still looks usable.
  wait(device->auth().signOut());
  keep(bob);
  EXPECT_FALSE(wait(service().restoreSession()));
  EXPECT_FALSE(auth().currentSession());
  EXPECT_TRUE(storage_->entries().empty());
  EXPECT_FALSE(prefs_->containsKey(BiometricAuthService::kEnabledPreferenceKey));

  EXPECT_FALSE(wait(service().restoreSession()));  // nothing kept any more
}

TEST_F(BiometricBackendTest, EnableKeepsTheSessionAndDisableForgetsIt) {
  const auto ann = signUpHere("bio-enable");
  wait(service().enableForCurrentSession());
  EXPECT_EQ(kept(BiometricAuthService::kRefreshTokenKey), ann.refreshToken);
  EXPECT_EQ(kept(BiometricAuthService::kUserIdKey), ann.user.id);
  EXPECT_TRUE(wait(service().isLocalPreferenceEnabled()));
  // enableForCurrentSession only logs a failed backend write, so this check is what would reveal
  // one.
  EXPECT_EQ(backendPreference(ann.user.id), "true");
  EXPECT_TRUE(wait(service().isUnlockEnabled()));

  wait(service().disable());
  EXPECT_TRUE(storage_->entries().empty());
  EXPECT_FALSE(prefs_->containsKey(BiometricAuthService::kEnabledPreferenceKey));
  // The row stays and now says false: disable updates it instead of deleting it.
  EXPECT_EQ(backendPreference(ann.user.id), "false");

  // Without an organization the backend copy cannot be written; the device still keeps it.
  WxAppState::instance().update([](WxAppState& s) { s.organizationId.reset(); });
  // The row has to go first: while it exists the service updates it and needs no organization, so
  // the failing insert would not be reached.
  supabase::testing::sql(
      env_, "delete from public.user_notification_preferences where user_id = $1", {ann.user.id});
  wait(service().enableForCurrentSession());
  EXPECT_EQ(kept(BiometricAuthService::kUserIdKey), ann.user.id);
  EXPECT_TRUE(wait(service().isLocalPreferenceEnabled()));
  EXPECT_EQ(backendPreference(ann.user.id), "(no row)");
}

TEST_F(BiometricBackendTest, EnableWhileSignedOutStoresNothing) {
  try {
    // The session check comes before the first write, so the storage and preference checks below
    // must find nothing.
    wait(service().enableForCurrentSession());
    ADD_FAILURE() << "enabled without a session";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "No active session to protect.");
  }
  EXPECT_TRUE(storage_->entries().empty());
  EXPECT_FALSE(prefs_->containsKey(BiometricAuthService::kEnabledPreferenceKey));
}

TEST_F(BiometricBackendTest, BackendPreferenceTurnsTheDevicePreferenceOn) {
  const auto ann = signUpHere("bio-remote");
  // A token that is not empty is enough, since isUnlockEnabled does not ask the backend whether it
  // is valid.
  storage_->entries()[BiometricAuthService::kRefreshTokenKey] = "kept elsewhere";
  EXPECT_FALSE(wait(service().isUnlockEnabled()));  // no preference row yet

  // Inserted by SQL, as if the choice had been made on another device: the backend says on while
  // this device's preference is still unset.
  supabase::testing::sql(env_,
                         "insert into public.user_notification_preferences (organization_id, "
                         "user_id, biometric_unlock_enabled) values ($1, $2, true)",
                         {orgs_.back(), ann.user.id});
  EXPECT_TRUE(wait(service().isUnlockEnabled()));
  EXPECT_TRUE(wait(service().isLocalPreferenceEnabled()));
}

TEST_F(BiometricBackendTest, RefreshKeepsTheFirstUsersSession) {
  const auto ann = signUpHere("bio-first");
  wait(service().enableForCurrentSession());

  // New tokens for the same user replace the kept one.
  const auto renewed = wait(auth().refreshSession());
  ASSERT_TRUE(renewed.session);
  // With an unchanged token the next comparison would pass even if nothing were written.
  ASSERT_NE(renewed.session->refreshToken, ann.refreshToken);
  wait(service().refreshStoredSessionIfEnabled());
  EXPECT_EQ(kept(BiometricAuthService::kRefreshTokenKey), renewed.session->refreshToken);

  // Replaces ann's session on the same client, as when a second person signs in on the device.
  const auto bob = signUpHere("bio-second");
  ASSERT_EQ(auth().currentUser()->id, bob.user.id);
  // The kept user id is ann's and the current one bob's, so the refresh returns before writing.
  wait(service().refreshStoredSessionIfEnabled());
  EXPECT_EQ(kept(BiometricAuthService::kRefreshTokenKey), renewed.session->refreshToken);
  EXPECT_EQ(kept(BiometricAuthService::kUserIdKey), ann.user.id);

  // With the feature off on the device nothing is kept at all.
  wait(service().clearStoredSession());
  // Bob is still signed in; it is the cleared device preference that stops his token from being
  // stored.
  wait(service().refreshStoredSessionIfEnabled());
  EXPECT_TRUE(storage_->entries().empty());
}

}  // namespace
}  // namespace app
