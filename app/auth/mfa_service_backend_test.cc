// The sign-in side of the authenticator factor against the local backend, with codes made here.
#include "app/auth/mfa_service.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "base/debug_log.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::totpCode;
using supabase::testing::wait;
constexpr char kMfaUserPassword[] = "a long enough password 1";

class MfaServiceBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    SupaLoom::reinitialize(env->anonKey, env->url);
    mfa().clearPendingChallenge();
    email_ = supabase::testing::uniqueEmail("mfa");
    ASSERT_TRUE(wait(auth().signUp(email_, kMfaUserPassword)).session);
  }
  void TearDown() override {
    mfa().clearPendingChallenge();
    SupaLoom::dispose();
  }
  static MfaService& mfa() { return MfaService::instance(); }
  static supabase::AuthClient& auth() { return SupaLoom::client()->auth(); }
  static std::int64_t now() { return g_get_real_time() / 1'000'000; }

  // A factor confirmed with the code of the step before the current one, so that the current
  // step is still unused for the sign-in. Taken at the moment of use: a code from a time noted
  // earlier is two steps old, and refused, once a step boundary has passed meanwhile.
  supabase::MfaEnrollResponse enrollVerified(const std::string& name) {
    auto factor = wait(auth().mfa().enroll("Baltrune", name));
    auto ch = wait(auth().mfa().challenge(factor.id));
    wait(auth().mfa().verify(factor.id, ch.id, totpCode(factor.secret, now() - 30)));
    return factor;
  }
  void signInAgain() {
    wait(auth().signOut());
    wait(auth().signInWithPassword(email_, kMfaUserPassword));
  }

  std::string email_;
};

TEST_F(MfaServiceBackendTest, UnverifiedOrNoFactorsGiveNothingToChallenge) {
  EXPECT_FALSE(wait(mfa().prepareChallengeFromSignIn()));
  wait(auth().mfa().enroll("Baltrune", "Authenticator app"));  // set-up abandoned
  EXPECT_TRUE(wait(mfa().listTotpFactors()).empty());
  EXPECT_FALSE(wait(mfa().hasVerifiedTotp()));
  EXPECT_FALSE(wait(mfa().prepareChallengeFromSignIn()));
  EXPECT_FALSE(mfa().pendingFactorId());

  wait(auth().signOut());
  std::vector<std::string> console;
  base::setDebugConsoleSink([&](std::string_view l) { console.emplace_back(l); });
  EXPECT_TRUE(wait(mfa().listTotpFactors()).empty());
  base::setDebugConsoleSink({});
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].rfind("MfaService.listTotpFactors: ", 0), 0u);
}

TEST_F(MfaServiceBackendTest, SignInCodeIsCheckedHereThenByTheBackend) {
  const auto first = enrollVerified("Authenticator app");
  const auto second = enrollVerified("Second phone");
  signInAgain();
  ASSERT_TRUE(auth().currentSession()->awaitsSecondFactor());

  const auto listed = wait(mfa().listTotpFactors());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(wait(mfa().hasVerifiedTotp()));
  ASSERT_TRUE(wait(mfa().prepareChallengeFromSignIn()));
  EXPECT_EQ(mfa().pendingFactorId(), listed.front().id);
  const std::string pending = *mfa().pendingFactorId();

  // Not six digits: refused before any request, so no backend error and the factor stays.
  for (const std::string code : {"12345", "1234567", "12a456", "", "      "}) {
    SCOPED_TRACE(code);
    try {
      wait(mfa().verifySignInCode(code));
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Enter the 6-digit code from your app.");
    }
    EXPECT_EQ(mfa().pendingFactorId(), pending);
  }
  // A wrong code is the backend's to refuse; the factor stays for the next try.
  const std::string secret = pending == first.id ? first.secret : second.secret;
  const std::string right = totpCode(secret, now());
  EXPECT_THROW(wait(mfa().verifySignInCode(right == "000000" ? "111111" : "000000")),
               supabase::AuthException);
  EXPECT_EQ(mfa().pendingFactorId(), pending);

  const supabase::Session session = wait(mfa().verifySignInCode("  " + right + " "));
  EXPECT_EQ(session.aal(), "aal2");
  EXPECT_EQ(auth().currentSession()->aal(), "aal2");
  EXPECT_FALSE(mfa().pendingFactorId());

  // Cancelled dialog: nothing pending until the next challenge is prepared.
  signInAgain();
  ASSERT_TRUE(wait(mfa().prepareChallengeFromSignIn()));
  mfa().clearPendingChallenge();
  try {
    wait(mfa().verifySignInCode(totpCode(secret, now() + 30)));
    ADD_FAILURE() << "verified without a challenge";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "No MFA challenge in progress.");
  }
}

}  // namespace
}  // namespace app
