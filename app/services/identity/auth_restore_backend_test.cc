// Sign-in kept across launches against the local backend: the session the backend client keeps in
// secure storage (the keyring; here its in-memory stand-in) brings the next start back signed in,
// refreshed first when it has expired, and signed out when the backend refuses it.
#include "app/backend/supabase/session_storage.h"
#include "app/services/identity/testing/auth_start_backend_test.h"
#include "base/clock.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class AuthRestoreBackendTest : public testing::AuthStartBackendTest {
 protected:
  static supabase::AuthClient& client() { return SupaLoom::client()->auth(); }

  supabase::Session signUp(const std::string& tag) {
    auto r = wait(client().signUp(supabase::testing::uniqueEmail(tag), "a long enough password 1"));
    EXPECT_TRUE(r.session);
    return *r.session;
  }
  std::string key() const { return sessionStorageKey(SupaLoom::client()->url()); }
  std::optional<Json> stored() const {
    auto it = keyring_->entries().find(key());
    if (it == keyring_->entries().end()) return std::nullopt;
    return Json::parse(it->second);
  }
  // As if the program stayed closed for longer than the access token lives.
  void expireStored() {
    Json entry = *stored();
    entry["expires_at"] = 1000;
    keyring_->entries()[key()] = entry.dump();
  }
};

// First in its process: the auth service starts once per process.
TEST_F(AuthRestoreBackendTest, ASignedInUserIsSignedInAtTheNextStartUntilSigningOut) {
  ASSERT_FALSE(AuthService::instance().isInitialized());
  const supabase::Session session = signUp("restore");
  ASSERT_TRUE(stored());
  EXPECT_EQ((*stored())["refresh_token"], session.refreshToken);
  for (const auto& k : prefs_->getKeys()) {
    std::optional<std::string> text;
    try {
      text = prefs_->getString(k);
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(text && text->find(session.refreshToken) != std::string::npos)
        << "the session went to the plain preference " << k;
  }

  relaunch();
  // The very session that was stored: no sign-in and no refresh went to the backend.
  ASSERT_TRUE(client().currentSession());
  EXPECT_EQ(client().currentSession()->accessToken, session.accessToken);
  EXPECT_EQ(client().currentSession()->refreshToken, session.refreshToken);
  wait(AuthService::instance().initialize());
  ASSERT_TRUE(AuthService::instance().currentUser());
  EXPECT_EQ(AuthService::instance().currentUser()->id, session.user.id);
  EXPECT_TRUE(printed("AuthService.initialize: restoring session for " + session.user.id));
  EXPECT_TRUE(printed("AuthService.initialize: ready (loggedIn=true)"));
  EXPECT_EQ(wait(client().getUser()).id, session.user.id);

  wait(client().signOut());
  EXPECT_FALSE(stored());
  relaunch();
  EXPECT_FALSE(client().currentSession());
}

TEST_F(AuthRestoreBackendTest, AnExpiredSessionIsRefreshedAndTheNewTokensKept) {
  const supabase::Session session = signUp("expired");
  expireStored();
  relaunch();
  ASSERT_TRUE(client().currentSession());
  const supabase::Session restored = *client().currentSession();
  EXPECT_EQ(restored.user.id, session.user.id);
  EXPECT_NE(restored.refreshToken, session.refreshToken);
  EXPECT_GT(restored.expiresAt, base::Clock::current().utcMicros() / 1'000'000);
  // The used-up token is replaced, so that the start after this one is signed in too.
  EXPECT_EQ((*stored())["refresh_token"], restored.refreshToken);
  EXPECT_EQ(wait(client().getUser()).id, session.user.id);
  relaunch();
  ASSERT_TRUE(client().currentSession());
  EXPECT_EQ(client().currentSession()->accessToken, restored.accessToken);
}

TEST_F(AuthRestoreBackendTest, ASessionTheBackendRefusesSignsOutAndIsForgotten) {
  const supabase::Session session = signUp("refused");
  expireStored();
  // Ended on the server meanwhile (signed out elsewhere, revoked).
  supabase::testing::sql(env_, "delete from auth.sessions where user_id = $1::uuid",
                         {session.user.id});
  relaunch();
  EXPECT_FALSE(client().currentSession());
  EXPECT_FALSE(stored());
  relaunch();
  EXPECT_FALSE(client().currentSession());
}

// A keyring that refuses (locked, gone): signing in still works for this run, and the next start
// is signed out; one that cannot be read at start keeps its entry for a later start.
TEST_F(AuthRestoreBackendTest, AKeyringThatRefusesNeverFailsTheSignInOrTheStart) {
  keyring_->failWith = "secure storage: the collection is locked";
  const supabase::Session inMemory = signUp("refusing");
  EXPECT_EQ(client().currentSession()->accessToken, inMemory.accessToken);
  EXPECT_EQ(wait(client().getUser()).id, inMemory.user.id);
  keyring_->failWith.reset();
  relaunch();
  EXPECT_FALSE(client().currentSession());

  signUp("locked");
  const std::string kept = keyring_->entries().at(key());
  keyring_->failWith = "secure storage: the collection is locked";
  relaunch();
  EXPECT_FALSE(client().currentSession());
  keyring_->failWith.reset();
  EXPECT_EQ(keyring_->entries().at(key()), kept);
  relaunch();
  EXPECT_TRUE(client().currentSession());
}

}  // namespace
}  // namespace app
