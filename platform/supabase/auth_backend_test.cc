// The auth, storage and function clients against the local backend.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/clock.h"
#include "platform/supabase/jwt.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/testing/backend_env.h"

namespace supabase {
namespace {

using base::Json;
using testing::wait;
using Event = AuthChangeEvent;

// These tests drive the auth, storage and function clients against a live backend whose address
// comes from the environment, and skip themselves without one. Each test gets its own in-memory
// storage and a default client, and builds more clients over that storage when it needs a second
// window or a later run. What a call does is checked through its answer, the client's current
// session, the stored entries and the logged events. Direct SQL puts the server into states the
// client cannot reach by itself, such as a dropped session. Tests about automatic refresh install
// a fake clock before their clients sign in and then move it by hand.
constexpr const char* kPassword = "correct horse 1";

class AuthBackendTest : public ::testing::Test {
 protected:
  // A skip returns from here with client_ still null. The test body then does not run, but
  // TearDown does, and finds clients_ empty.
  void SetUp() override {
    auto env = testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    client_ = makeClient();
  }
  void TearDown() override {
    for (auto& c : clients_) c->dispose();
  }

  // Clients that share one storage stand for windows or later runs of the app on one device.
  std::shared_ptr<SupabaseClient> makeClient() {
    // Only the storage is set, so the session lies under the default key "supabase.auth.token",
    // which the tests look up by name.
    SupabaseClientOptions options;
    options.auth.storage = storage_;
    auto c = SupabaseClient::create(env_.url, env_.anonKey, options);
    clients_.push_back(c);
    return c;
  }
  AuthClient& auth() { return client_->auth(); }

  // Leaves the default client signed in as the new user. The address is unique because accounts
  // outlive a test on the backend. The session check is an EXPECT because an ASSERT cannot be used
  // in a function that returns a value.
  std::string signUpNewUser(const std::string& tag) {
    const std::string email = testing::uniqueEmail(tag);
    auto r = wait(auth().signUp(email, kPassword));
    EXPECT_TRUE(r.session) << "the local backend confirms addresses at once by default";
    return email;
  }

  // Follows redirects by hand, as the web-view window does, until an address carries a code.
  std::string followToCallback(std::string url, const std::string& loginHint) {
    http::HttpClient browser;
    // The address is tested before each request, so the one got from the sixth request is never
    // looked at: the code has to turn up within five redirects.
    for (int hop = 0; hop < 6; ++hop) {
      // The backend's own callback also carries a code, but that one is the provider's and still
      // has to be delivered to the server. Only a code on some other address ends the walk.
      if (url.find("code=") != std::string::npos &&
          url.find("/auth/v1/callback") == std::string::npos)
        return url;
      // The hint names the account to the sandbox provider, as nobody is there to choose one. It
      // is joined with "&", so the address must already have a query.
      if (url.find("/provider-sandbox/authorize") != std::string::npos)
        url += "&login_hint=" + http::encodeComponent(loginHint);
      http::Request r;
      r.url = url;
      // The last address has the app's own scheme, which an HTTP client cannot fetch, so each
      // Location has to be read rather than followed.
      r.followRedirects = false;
      http::Response res = wait(browser.send(r));
      auto location = res.header("Location");
      if (!location) {
        ADD_FAILURE() << "no redirect from " << url << ": " << res.status << " " << res.text();
        return "";
      }
      url = *location;
    }
    ADD_FAILURE() << "too many redirects";
    return "";
  }

  testing::BackendEnv env_;
  // The test framework builds a new fixture for each test, so no session or verifier carries over
  // from one test to the next.
  std::shared_ptr<InMemoryAuthStorage> storage_ = std::make_shared<InMemoryAuthStorage>();
  std::vector<std::shared_ptr<SupabaseClient>> clients_;
  std::shared_ptr<SupabaseClient> client_;
};

TEST_F(AuthBackendTest, PasswordSignInSignOutAndTheirEvents) {
  const std::string email = signUpNewUser("password");
  // The log is opened after the sign-up, so the list at the end starts with the first sign-out.
  testing::EventLog log(auth());
  wait(auth().signOut());
  EXPECT_FALSE(auth().currentSession());

  try {
    wait(auth().signInWithPassword(email, "wrong password"));
    FAIL() << "wrong password accepted";
  } catch (const AuthException& e) {
    EXPECT_EQ(e.status(), 400);
    EXPECT_STREQ(e.what(), "Invalid login credentials");
  }
  auto r = wait(auth().signInWithPassword(email, kPassword));
  ASSERT_TRUE(r.session);
  EXPECT_EQ(r.session->user.email, email);
  EXPECT_EQ(r.session->aal(), "aal1");
  EXPECT_EQ(auth().currentUser()->id, r.session->user.id);
  EXPECT_TRUE(storage_->entries().count("supabase.auth.token"));

  // A session the server has already dropped still signs out cleanly here.
  testing::sql(env_, "delete from auth.sessions where user_id = $1::uuid", {r.session->user.id});
  wait(auth().signOut());
  EXPECT_FALSE(auth().currentSession());
  EXPECT_FALSE(storage_->entries().count("supabase.auth.token"));
  // The refused password left no event: two sign-outs and the one good sign-in are all there is.
  EXPECT_EQ(log.events(),
            (std::vector<Event>{Event::kSignedOut, Event::kSignedIn, Event::kSignedOut}));
}

TEST_F(AuthBackendTest, RefreshRotatesAndAnotherClientTakesTheSessionFromItsToken) {
  signUpNewUser("refresh");
  // A copy, since currentSession() returns a reference to state that the refresh below replaces.
  const Session first = *auth().currentSession();
  testing::EventLog log(auth());
  auto refreshed = wait(auth().refreshSession());
  ASSERT_TRUE(refreshed.session);
  EXPECT_NE(refreshed.session->refreshToken, first.refreshToken);
  EXPECT_EQ(log.events(), std::vector<Event>{Event::kTokenRefreshed});
  EXPECT_EQ(wait(auth().getUser()).id, first.user.id);

  // This client is never initialized from the storage; the refresh token alone is enough to give
  // it a session with the user filled in.
  auto other = makeClient();
  auto taken = wait(other->auth().setSession(refreshed.session->refreshToken));
  ASSERT_TRUE(taken.session);
  EXPECT_EQ(taken.session->user.id, first.user.id);
  EXPECT_EQ(wait(other->auth().getUser()).email, first.user.email);
}

TEST_F(AuthBackendTest, SessionIsRestoredAtStartAndRefreshedWhenExpired) {
  const std::string email = signUpNewUser("restore");
  const std::string userId = auth().currentUser()->id;

  auto later = makeClient();
  wait(later->auth().initialize());
  ASSERT_TRUE(later->auth().currentUser());
  EXPECT_EQ(later->auth().currentUser()->id, userId);

  // As if the app was closed for longer than the token lives.
  Json stored = Json::parse(storage_->entries().at("supabase.auth.token"));
  // Second 1000 after the epoch is long past, so the session counts as expired, while its refresh
  // token is untouched and still good on the server.
  stored["expires_at"] = 1000;
  wait(storage_->write("supabase.auth.token", stored.dump()));
  auto afterExpiry = makeClient();
  testing::EventLog log(afterExpiry->auth());
  wait(afterExpiry->auth().initialize());
  ASSERT_TRUE(afterExpiry->auth().currentSession());
  EXPECT_GT(afterExpiry->auth().currentSession()->expiresAt, 1000);
  // Restoring an expired session reports a refresh, not a sign-in.
  EXPECT_EQ(log.events(), std::vector<Event>{Event::kTokenRefreshed});
  EXPECT_EQ(wait(afterExpiry->auth().getUser()).email, email);
}

TEST_F(AuthBackendTest, SessionRefreshesItselfBeforeExpiry) {
  // The fake clock starts at the real time because the server sets expiry times by its own real
  // clock.
  base::FakeClock clock(g_get_real_time());
  auto c = makeClient();
  const std::string email = testing::uniqueEmail("autorefresh");
  wait(c->auth().signUp(email, kPassword));
  const Session first = *c->auth().currentSession();
  // Subscribed after the sign-up and before the clock moves, so the first event it can see is the
  // automatic refresh.
  auto refreshed = c->auth().onAuthStateChange().first();

  // Measured on the fake clock, which stood still while the sign-up took real time.
  const std::int64_t untilExpiry = first.expiresAt * 1'000'000 - clock.utcMicros();
  // Stops 61 seconds before expiry, one second short of the default 60-second margin. With 3600
  // seconds left, the refresh is due at 3540: this step goes to 3539, where nothing may happen,
  // and the next one to 3541.
  clock.advance(std::chrono::microseconds(untilExpiry - 61'000'000));
  EXPECT_FALSE(refreshed.isReady());
  clock.advance(std::chrono::seconds(2));
  AuthState s = wait(refreshed);
  EXPECT_EQ(s.event, Event::kTokenRefreshed);
  ASSERT_TRUE(s.session);
  EXPECT_NE(s.session->refreshToken, first.refreshToken);
  EXPECT_EQ(wait(c->auth().getUser()).email, email);
}

// Two windows share the stored session. One refreshes; long after, the other's timer comes due:
// it takes the stored token instead of refreshing its own, which the server would see as a reused
// token and answer by ending the session everywhere.
TEST_F(AuthBackendTest, AWindowDueForARefreshTakesTheTokenAnotherWindowRefreshed) {
  base::FakeClock clock(g_get_real_time());
  auto first = makeClient();
  wait(first->auth().signUp(testing::uniqueEmail("two-windows"), kPassword));
  const Session opening = *first->auth().currentSession();
  auto second = makeClient();
  wait(second->auth().initialize());
  // Both windows must start from the same refresh token, or the second would have nothing outdated
  // to hold.
  ASSERT_EQ(second->auth().currentSession()->refreshToken, opening.refreshToken);

  wait(first->auth().refreshSession());
  const std::string rotated = first->auth().currentSession()->refreshToken;
  ASSERT_NE(rotated, opening.refreshToken);
  // The first token was replaced long ago, past the server's grace for late windows.
  testing::sql(env_,
               "update auth.refresh_tokens set revoked_at = now() - interval '1 hour' "
               "where user_id = $1::uuid and revoked",
               {opening.user.id});

  // The future is taken before the clock moves, so the event cannot slip by unseen.
  auto next = second->auth().onAuthStateChange().first();
  // Going right to the expiry passes the refresh time by the whole margin, so the second window's
  // timer is due.
  clock.advance(std::chrono::microseconds(opening.expiresAt * 1'000'000 - clock.utcMicros()));
  AuthState s = wait(next);
  EXPECT_EQ(s.event, Event::kTokenRefreshed);
  ASSERT_TRUE(second->auth().currentSession());
  // Any token but the opening one will do: the test does not care whether the second window holds
  // the rotated token or one refreshed from it.
  EXPECT_NE(second->auth().currentSession()->refreshToken, opening.refreshToken);
  EXPECT_EQ(wait(second->auth().getUser()).id, opening.user.id);
  // Neither window was signed out: the first can still refresh.
  EXPECT_TRUE(wait(first->auth().refreshSession()).session);
}

TEST_F(AuthBackendTest, RefusedAutomaticRefreshEndsTheSession) {
  base::FakeClock clock(g_get_real_time());
  auto c = makeClient();
  wait(c->auth().signUp(testing::uniqueEmail("revoked"), kPassword));
  const Session first = *c->auth().currentSession();
  // The client is not told: it still holds its tokens, and learns of the loss only when its timer
  // sends the refresh.
  testing::sql(env_, "delete from auth.sessions where user_id = $1::uuid", {first.user.id});
  auto next = c->auth().onAuthStateChange().first();
  clock.advance(std::chrono::microseconds(first.expiresAt * 1'000'000 - clock.utcMicros()));
  // Nobody called signOut() here. The refused refresh alone raises the event, and clears the
  // session from memory and storage.
  EXPECT_EQ(wait(next).event, Event::kSignedOut);
  EXPECT_FALSE(c->auth().currentSession());
  EXPECT_FALSE(storage_->entries().count("supabase.auth.token"));
}

TEST_F(AuthBackendTest, UserUpdatesOfMetadataAndPassword) {
  const std::string email = signUpNewUser("update");
  testing::EventLog log(auth());
  // Only the metadata is set; email and password stay nullopt. The answer and the user inside the
  // current session must both show the change.
  User u = wait(auth().updateUser({.data = Json{{"avatar_url", "https://x/a.png"}}}));
  EXPECT_EQ(u.userMetadata["avatar_url"], "https://x/a.png");
  EXPECT_EQ(auth().currentUser()->userMetadata["avatar_url"], "https://x/a.png");
  wait(auth().updateUser({.password = "a new password 2"}));
  EXPECT_EQ(log.events(), (std::vector<Event>{Event::kUserUpdated, Event::kUserUpdated}));

  wait(auth().signOut());
  // The old password must stop working, which shows that the update reached the server and not
  // just the local user.
  EXPECT_THROW(wait(auth().signInWithPassword(email, kPassword)), AuthException);
  EXPECT_TRUE(wait(auth().signInWithPassword(email, "a new password 2")).session);
}

TEST_F(AuthBackendTest, RecoveryLinkOpenedInAnotherProcessRaisesPasswordRecovery) {
  const std::string email = signUpNewUser("recovery");
  // Signed out first, so the session found at the end can only come from the link.
  wait(auth().signOut());
  // This call also leaves a code verifier in the storage, without which the link could not be
  // turned into a session.
  wait(auth().resetPasswordForEmail(email, "baltrune://auth/callback"));
  Json mail = testing::sql(env_,
                           "select link from public.email_outbox where to_email = $1 and kind = "
                           "'recovery' order by created_at desc limit 1",
                           {email});
  ASSERT_EQ(mail.size(), 1u);
  const std::string landing = followToCallback(mail[0]["link"].get<std::string>(), email);

  auto other = makeClient();  // shares the stored verifier, as the preference store does
  testing::EventLog log(other->auth());
  EXPECT_TRUE(wait(other->auth().handleIncomingLink(landing)));
  // The recovery link signs the user in, yet it is reported as a recovery and not as a sign-in, so
  // the app can ask for a new password.
  EXPECT_EQ(log.events(), std::vector<Event>{Event::kPasswordRecovery});
  EXPECT_EQ(other->auth().currentUser()->email, email);
  wait(other->auth().updateUser({.password = "recovered pass 3"}));
  EXPECT_TRUE(wait(other->auth().signInWithPassword(email, "recovered pass 3")).session);
  // The code was used: the same link cannot sign in twice.
  EXPECT_FALSE(wait(other->auth().handleIncomingLink(landing)));
}

TEST_F(AuthBackendTest, BrowserSignInWithPkce) {
  const std::string email = testing::uniqueEmail("oauth");
  // No account is made beforehand: the address is new, and the sandbox provider vouches for it
  // through the login hint.
  const std::string start =
      wait(auth().getOAuthSignInUrl("google", "baltrune://auth/callback", "email"));
  const std::string landing = followToCallback(start, email);
  testing::EventLog log(auth());
  EXPECT_TRUE(wait(auth().handleIncomingLink(landing)));
  // The same link handling as for recovery, but a flow begun by a provider sign-in ends in a plain
  // sign-in event.
  EXPECT_EQ(log.events(), std::vector<Event>{Event::kSignedIn});
  EXPECT_EQ(auth().currentUser()->email, email);
}

TEST_F(AuthBackendTest, TotpFactorLifecycleAndAssuranceLevels) {
  const std::string email = signUpNewUser("mfa");
  const std::int64_t now = g_get_real_time() / 1'000'000;
  auto mfa = auth().mfa();

  MfaEnrollResponse factor = wait(mfa.enroll("Baltrune", "Authenticator app"));
  ASSERT_FALSE(factor.secret.empty());
  EXPECT_NE(factor.uri.find("otpauth://totp/"), std::string::npos);
  // Names are compared even while the first factor is unverified. The list below has one entry, so
  // the refused enrolment left nothing behind.
  try {
    wait(mfa.enroll("Baltrune", "Authenticator app"));
    FAIL() << "a second factor with the same name was accepted";
  } catch (const AuthException& e) {
    EXPECT_EQ(e.code(), "mfa_factor_name_conflict");
  }
  auto listed = wait(mfa.listFactors());
  ASSERT_EQ(listed.all.size(), 1u);
  EXPECT_EQ(listed.all[0].status, "unverified");
  // An unverified factor is listed under all but not under totp.
  EXPECT_TRUE(listed.totp.empty());

  // Codes one step apart: the server refuses a code it has already accepted.
  auto ch = wait(mfa.challenge(factor.id));
  // The wrong code is fixed unless it happens to be the right one for this step, in which case the
  // other is sent.
  EXPECT_THROW(
      wait(mfa.verify(factor.id, ch.id,
                      "000000" == testing::totpCode(factor.secret, now) ? "111111" : "000000")),
      AuthException);
  ch = wait(mfa.challenge(factor.id));
  // Codes are made when sent: one of a time noted earlier is two steps old, and refused, once a
  // step boundary has passed meanwhile.
  auto seconds = [] { return g_get_real_time() / 1'000'000; };
  // A code made in a step's last seconds can reach the server in the next one (a slow machine
  // takes a second or more), where the code one step back is two steps old: wait for the step
  // to turn first.
  auto clearOfStepEnd = [&] {
    while (seconds() % 30 >= 25) g_usleep(200'000);
  };
  // At second 1047 the remainder by 30 is 27, so this waits until 1050, where a new step begins.
  // At 1044 it would go on at once.
  clearOfStepEnd();
  // Sends the code one step back, which keeps the current step's code unused for the second
  // sign-in. At second 1000 this is the code of 970, step 32, while step 33 is running.
  Session aal2 =
      wait(mfa.verify(factor.id, ch.id, testing::totpCode(factor.secret, seconds() - 30)));
  EXPECT_EQ(aal2.aal(), "aal2");
  ASSERT_EQ(wait(mfa.listFactors()).totp.size(), 1u);

  // A fresh password sign-in is aal1 with aal2 due; it is not restored by a later start.
  wait(auth().signOut());
  auto signedIn = wait(auth().signInWithPassword(email, kPassword));
  ASSERT_TRUE(signedIn.session);
  // The password alone does give a session, but one marked as incomplete: its token says aal1
  // while the account has a verified factor.
  EXPECT_TRUE(signedIn.session->awaitsSecondFactor());
  auto level = mfa.getAuthenticatorAssuranceLevel();
  EXPECT_EQ(level.currentLevel, "aal1");
  EXPECT_EQ(level.nextLevel, "aal2");
  auto restarted = makeClient();
  wait(restarted->auth().initialize());
  EXPECT_FALSE(restarted->auth().currentSession());

  // The first client still holds the aal1 session in memory, so it can finish the sign-in that the
  // restarted client refused to restore.
  ch = wait(mfa.challenge(factor.id));
  clearOfStepEnd();
  // The current step's code differs from the one accepted before, even if both sign-ins fall in
  // the same 30 seconds.
  wait(mfa.verify(factor.id, ch.id, testing::totpCode(factor.secret, seconds())));
  level = mfa.getAuthenticatorAssuranceLevel();
  EXPECT_EQ(level.currentLevel, "aal2");
  EXPECT_EQ(level.nextLevel, "aal2");
  auto restartedAgain = makeClient();
  wait(restartedAgain->auth().initialize());
  EXPECT_TRUE(restartedAgain->auth().currentSession());

  wait(mfa.unenroll(factor.id));
  // listFactors() refreshes the session before it answers, so the empty list reflects the server
  // and not an old copy of the user.
  EXPECT_TRUE(wait(mfa.listFactors()).all.empty());
}

TEST_F(AuthBackendTest, StorageObjectsRoundTrip) {
  signUpNewUser("storage");
  const std::string uid = auth().currentUser()->id;
  auto bucket = client_->storage().from("org-assets");
  const std::string path = "user-avatars/" + uid + "/avatar.png";
  // The length is given because the data holds a zero byte: built from the literal alone, the
  // string would end after 8 of its 10 bytes.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\x01", 10);
  wait(bucket.upload(path, bytes, {.contentType = "image/png"}));
  // The content is the same, but an existing path is refused all the same; only upsert lets the
  // next upload replace it.
  EXPECT_THROW(wait(bucket.upload(path, bytes, {.contentType = "image/png"})), StorageException);
  wait(bucket.upload(path, "second", {.contentType = "image/png", .upsert = true}));
  EXPECT_EQ(wait(bucket.download(path)), "second");

  // A bare HTTP client without the session or key, so the two addresses must work by themselves.
  http::HttpClient browser;
  http::Response publicRead = wait(browser.get(bucket.getPublicUrl(path)));
  EXPECT_EQ(publicRead.status, 200);
  EXPECT_EQ(publicRead.body, "second");
  EXPECT_EQ(publicRead.header("Cache-Control"), "max-age=3600");
  http::Response signedRead = wait(browser.get(wait(bucket.createSignedUrl(path, 60))));
  EXPECT_EQ(signedRead.body, "second");

  Json listed = wait(bucket.list("user-avatars/" + uid));
  ASSERT_TRUE(listed.is_array());
  ASSERT_EQ(listed.size(), 1u);
  // The name comes back relative to the listed folder, not as the full path used for the upload.
  EXPECT_EQ(listed[0]["name"], "avatar.png");
  wait(bucket.remove({path}));
  EXPECT_THROW(wait(bucket.download(path)), StorageException);
}

TEST_F(AuthBackendTest, FunctionsAnswerOrRaise) {
  try {
    wait(client_->functions().invoke("no-such-function", Json{{"a", 1}}));
    FAIL() << "an unknown function answered";
  } catch (const FunctionException& e) {
    // A function the server does not know surfaces as an exception carrying the HTTP status, not
    // as an empty answer.
    EXPECT_EQ(e.status(), 404);
  }
}

}  // namespace
}  // namespace supabase
