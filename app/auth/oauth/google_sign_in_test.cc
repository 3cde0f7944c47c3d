/*
 * Runs the Google sign-in client against the test environment's OAuth server, web view and session
 * store, then checks what each of them saw. A client built by the fixture uses one storage key, so
 * a second one finds what an earlier one kept, which is how a test plays a new start of the app.
 * Futures are driven to their end by base::runUntil, and the server's knobs (expired tokens,
 * unticked scopes, refused consent or renewal) are set between calls to steer the next answer.
 * After each test the collected console lines are searched for token prefixes.
 */
#include "app/auth/oauth/google_sign_in.h"

#include <gtest/gtest.h>

#include "app/auth/oauth/testing/google_test_env.h"
#include "base/debug_log.h"
#include "base/run_loop.h"

namespace app {
namespace {

using http::testing::LocalServer;

const std::string kDrive = std::string(kGoogleScopeBase) + "drive";
const std::string kPhotos = std::string(kGoogleScopeBase) + "photoslibrary.appendonly";
constexpr char kKey[] = "google_test_session";

class GoogleSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink captures the fixture, so it is removed before the fixture goes away and before the
    // lines are read.
    base::setDebugConsoleSink({});
    // No token reaches the console, whatever the test did.
    for (const auto& line : console_) {
      EXPECT_EQ(line.find("ya29."), std::string::npos) << line;
      EXPECT_EQ(line.find("1//"), std::string::npos) << line;
    }
  }
  GoogleSignIn client(std::vector<std::string> scopes = {"email"}) {
    return GoogleSignIn({.clientId = env_.oauth.clientId, .scopes = scopes, .storageKey = kKey});
  }
  http::Response get(GoogleAuthClient& c, const std::string& url) {
    http::Request r;
    r.url = url;
    return base::runUntil(c.send(r));
  }
  // Throws when nothing is kept under the key, so a test can read the session only while one is
  // stored.
  base::Json kept() { return base::Json::parse(env_.store->entries().at(kKey)); }

  testing::GoogleTestEnv env_;
  std::vector<std::string> console_;
};

TEST_F(GoogleSignInTest, SignInKeepsOnlyTheRefreshTokenAndTheClientSendsTheAccessToken) {
  auto google = client({"email", kDrive});
  auto account = base::runUntil(google.signIn());
  ASSERT_TRUE(account);
  EXPECT_EQ(account->email, "tech@example.com");
  ASSERT_EQ(env_.oauth.authorizations.size(), 1u);
  auto& asked = env_.oauth.authorizations[0].params;
  // The configured scopes go out in their own order, joined by a space.
  EXPECT_EQ(asked["scope"], "email " + kDrive);
  EXPECT_EQ(asked["access_type"], "offline");
  EXPECT_EQ(asked["redirect_uri"], GoogleSignIn::kRedirectUri);

  // One sign-in must leave exactly one live refresh token at the server, and the kept one must be
  // that token, not merely some string.
  const auto live = env_.oauth.liveRefreshTokens();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(kept()["refresh_token"], *live.begin());
  EXPECT_EQ(kept()["email"], "tech@example.com");
  EXPECT_EQ(env_.store->entries().at(kKey).find("ya29."), std::string::npos);

  auto http = google.authClient();
  ASSERT_TRUE(http);
  EXPECT_EQ(get(*http, env_.oauth.url("/v1/userinfo")).status, 200);
}

TEST_F(GoogleSignInTest, A401RenewsTheTokenOnceAndSendsAgain) {
  auto google = client();
  ASSERT_TRUE(base::runUntil(google.signIn()));
  auto http = google.authClient();
  // Signing in has already used the token endpoint, so renewals are counted from here.
  const auto tokensBefore = env_.oauth.tokenRequests.size();

  // Only the server's view changes; the client learns of it from the 401 to its next request.
  env_.oauth.expireAccessTokens();
  EXPECT_EQ(get(*http, env_.oauth.url("/v1/userinfo")).status, 200);
  EXPECT_EQ(env_.oauth.tokenRequests.size(), tokensBefore + 1);
  EXPECT_EQ(env_.oauth.tokenRequests.back()["grant_type"], "refresh_token");

  // A service that refuses every token: one renewal, one second try, then its answer.
  int hits = 0;
  LocalServer refusing([&](SoupServerMessage* msg, const std::string&) {
    ++hits;
    LocalServer::respond(msg, 401, "application/json", "{}");
  });
  // First try 401, renewal, second try 401, and that answer is handed back: two hits here. The
  // token count stands at two above the start, one renewal for the expiry earlier and one for this
  // request, so a service that keeps refusing causes no loop.
  EXPECT_EQ(get(*http, refusing.url("/x")).status, 401);
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(env_.oauth.tokenRequests.size(), tokensBefore + 2);
}

TEST_F(GoogleSignInTest, SilentSignInRenewsFromTheKeptTokenAndForgetsARefusedOne) {
  // This client is a temporary and is gone after the statement, so what follows can rest only on
  // the store.
  ASSERT_TRUE(base::runUntil(client().signIn()));
  const auto windows = env_.webView.opened.size();

  auto later = client();  // another start of the app
  auto account = base::runUntil(later.signInSilently());
  ASSERT_TRUE(account);
  EXPECT_EQ(account->email, "tech@example.com");
  EXPECT_EQ(env_.webView.opened.size(), windows);
  EXPECT_EQ(get(*later.authClient(), env_.oauth.url("/v1/userinfo")).status, 200);

  // The network is down: an error, and the token stays for the next start.
  setenv("BALTRUNE_GOOGLE_OAUTH2_URL", "http://127.0.0.1:1", 1);
  // The address is read at each call, so changing the environment is enough to cut off a client
  // made afterwards.
  EXPECT_ANY_THROW(base::runUntil(client().signInSilently()));
  EXPECT_TRUE(env_.store->entries().count(kKey));
  // Put back before the refusal below, which has to be an answer from the server; a dead address
  // would throw again and keep the token.
  setenv("BALTRUNE_GOOGLE_OAUTH2_URL", env_.oauth.url().c_str(), 1);

  // Google refuses it: nothing, and it is forgotten.
  env_.oauth.refuseRefresh = true;
  auto refused = client();
  EXPECT_FALSE(base::runUntil(refused.signInSilently()));
  EXPECT_FALSE(refused.authClient());
  EXPECT_FALSE(env_.store->entries().count(kKey));
  EXPECT_FALSE(base::runUntil(client().signInSilently()));  // nothing kept: no request
}

TEST_F(GoogleSignInTest, TheIncrementalGrantAsksOnlyForWhatIsMissing) {
  // Plays a person who leaves the photos box unticked: sign-in still succeeds, and only
  // grantedScopes tells that the scope is absent.
  env_.oauth.uncheckScopes = {kPhotos};
  auto google = client({"email", kPhotos});
  ASSERT_TRUE(base::runUntil(google.signIn()));
  EXPECT_FALSE(google.grantedScopes().count(kPhotos));

  env_.oauth.uncheckScopes.clear();
  // The email scope is held already, so the request must name the photos scope alone, yet both
  // count as granted afterwards.
  EXPECT_TRUE(base::runUntil(google.requestScopes({"email", kPhotos})));
  auto& asked = env_.oauth.authorizations.back().params;
  EXPECT_EQ(asked["scope"], kPhotos);
  EXPECT_EQ(asked["include_granted_scopes"], "true");
  EXPECT_EQ(asked["login_hint"], "tech@example.com");
  EXPECT_TRUE(google.grantedScopes().count(kPhotos));
  EXPECT_TRUE(google.grantedScopes().count("email"));
  // Whatever the second exchange returned, the kept refresh token must still be one the server
  // honours.
  EXPECT_TRUE(env_.oauth.liveRefreshTokens().count(kept()["refresh_token"]));

  const auto asks = env_.oauth.authorizations.size();
  EXPECT_TRUE(base::runUntil(google.requestScopes({kPhotos})));  // held already: no window
  EXPECT_EQ(env_.oauth.authorizations.size(), asks);

  const std::string kReadonly = std::string(kGoogleScopeBase) + "photoslibrary.readonly";
  env_.oauth.uncheckScopes = {kReadonly};
  // Consent without the scope and no consent at all both give false; neither is an error.
  EXPECT_FALSE(base::runUntil(google.requestScopes({kReadonly})));  // left unticked
  env_.oauth.refuseConsent = true;
  EXPECT_FALSE(base::runUntil(google.requestScopes({kReadonly})));  // cancelled
}

TEST_F(GoogleSignInTest, CancelledOrUnconfiguredSignInGivesNothing) {
  env_.oauth.refuseConsent = true;
  EXPECT_FALSE(base::runUntil(client().signIn()));
  EXPECT_FALSE(env_.store->entries().count(kKey));

  // Counted after the cancelled attempt, so that only windows opened by the unconfigured client
  // could change the number.
  const auto windows = env_.webView.opened.size();
  GoogleSignIn unconfigured({.clientId = std::nullopt, .scopes = {"email"}, .storageKey = kKey});
  EXPECT_FALSE(base::runUntil(unconfigured.signIn()));
  EXPECT_FALSE(base::runUntil(unconfigured.signInSilently()));
  EXPECT_EQ(env_.webView.opened.size(), windows);
}

TEST_F(GoogleSignInTest, DisconnectRevokesAndSignOutForgets) {
  auto google = client();
  ASSERT_TRUE(base::runUntil(google.signIn()));
  // Read now because disconnecting deletes the entry that kept() needs.
  const std::string refresh = kept()["refresh_token"];
  auto http = google.authClient();

  base::runUntil(google.disconnect());
  EXPECT_EQ(env_.oauth.revoked, std::vector<std::string>{refresh});
  EXPECT_TRUE(env_.oauth.liveRefreshTokens().empty());
  EXPECT_FALSE(env_.store->entries().count(kKey));
  EXPECT_FALSE(google.currentUser());
  EXPECT_FALSE(google.authClient());
  // A client handed out before the sign-out shares the session, so it must fail too instead of
  // going on with its old token.
  EXPECT_ANY_THROW(get(*http, env_.oauth.url("/v1/userinfo")));

  ASSERT_TRUE(base::runUntil(google.signIn()));
  base::runUntil(google.signOut());
  // The one entry is from the disconnect above.
  EXPECT_EQ(env_.oauth.revoked.size(), 1u);  // signing out revokes nothing
  EXPECT_FALSE(env_.store->entries().count(kKey));
  EXPECT_FALSE(base::runUntil(client().signInSilently()));
}

}  // namespace
}  // namespace app
