// Auth rules that need no server: token claims, PKCE, session restore and assurance levels.
#include <glib.h>
#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/jwt.h"
#include "platform/supabase/supabase_client.h"

namespace supabase {
namespace {

using base::Json;

// These tests pin down auth rules without a backend: the client talks to an address where nothing
// listens, or to a small local server with a scripted answer. Helpers build access tokens and
// session JSON, which tests put into in-memory storage before initialize() runs; then memory,
// storage and assurance levels are compared. Tokens end in a fixed third part instead of a real
// signature, so the tests rely on the client reading claims without checking it. Futures are
// driven to their end by running the loop.
std::string token(const Json& claims) {
  return base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64UrlEncode(claims.dump()) +
         ".c2ln";
}

// Serves both as a stored session and as the server's token answer, since the client reads the
// same shape from either. The expiry goes into the claim and the field alike so that they agree.
// Null factors leave the key out altogether, as for an account without any.
Json storedSession(const std::string& aal, const Json& factors, std::int64_t expiresAt) {
  Json user{{"id", "u-1"}, {"email", "a@b.c"}, {"user_metadata", {{"full_name", "A"}}}};
  if (!factors.is_null()) user["factors"] = factors;
  return Json{{"access_token", token({{"sub", "u-1"}, {"aal", aal}, {"exp", expiresAt}})},
              {"refresh_token", "r-1"},
              {"token_type", "bearer"},
              {"expires_in", 3600},
              {"expires_at", expiresAt},
              {"user", user}};
}

// In seconds, like expires_at, while the clock counts microseconds: 1'000'000'000'000 becomes
// 1'000'000, and the result is 1'003'600.
std::int64_t inAnHour() {
  return base::Clock::current().utcMicros() / 1'000'000 + 3600;
}

// A fresh storage and client with default options otherwise. Nothing is restored until a test
// calls initialize(), which leaves room to fill the storage first.
struct Fixture {
  std::shared_ptr<InMemoryAuthStorage> storage = std::make_shared<InMemoryAuthStorage>();
  std::shared_ptr<SupabaseClient> client;
  Fixture() {
    SupabaseClientOptions options;
    options.auth.storage = storage;
    // Nothing listens here: a request that slips out fails at once instead of hanging.
    client = SupabaseClient::create("http://127.0.0.1:1", "anon", options);
  }
};

TEST(Jwt, PayloadDecoding) {
  auto claims = decodeJwtPayload(token({{"sub", "x"}, {"aal", "aal2"}, {"n", 5}}));
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["aal"], "aal2");
  EXPECT_TRUE((*claims)["n"].is_number_integer());
  // The first four have the wrong number of parts; the last two have three, but a middle part that
  // yields no claims. Each gives an empty result, not an exception.
  for (const char* bad : {"", "abc", "a.b", "a.b.c.d", "a.!!!.c", "a.bm90IGpzb24.c"})
    EXPECT_FALSE(decodeJwtPayload(bad)) << bad;
}

TEST(Pkce, ChallengeIsBase64UrlOfSha256) {
  // Expected value computed independently (SHA-256, URL-safe Base64, no padding).
  EXPECT_EQ(codeChallengeS256("dBjftJeZ4CVP-mJ0tzUXZ0F8XmFdKeGnVERfxsuQKX-c"),
            "rPam-kC6yDbjKQFTXcasF-np-XkskL-6G-Q4jdOKy3U");
  // PKCE allows 43 to 128 characters from the unreserved set, and a verifier must not repeat
  // between flows.
  const std::string v = generateCodeVerifier();
  EXPECT_GE(v.size(), 43u);
  EXPECT_LE(v.size(), 128u);
  EXPECT_EQ(
      v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
      std::string::npos);
  EXPECT_NE(v, generateCodeVerifier());
}

TEST(AuthRestore, SessionsAwaitingTheirCodeAreNotRestored) {
  const Json verified =
      Json::array({{{"id", "f1"}, {"factor_type", "totp"}, {"status", "verified"}}});
  const Json unverified =
      Json::array({{{"id", "f1"}, {"factor_type", "totp"}, {"status", "unverified"}}});
  // One flag covers memory and storage: a session that is not restored must also be gone from the
  // storage.
  struct Case {
    std::string name;
    std::string stored;
    bool restored;
    std::optional<std::string> current, next;
  };
  // What counts is the token's level together with a verified factor. With aal1 and an unverified
  // factor the session is kept and nothing more is due; with aal1 and a verified one it is
  // dropped, and both levels are empty.
  const std::vector<Case> cases = {
      {"no factor", storedSession("aal1", nullptr, inAnHour()).dump(), true, "aal1", "aal1"},
      {"factor not yet verified", storedSession("aal1", unverified, inAnHour()).dump(), true,
       "aal1", "aal1"},
      {"code given", storedSession("aal2", verified, inAnHour()).dump(), true, "aal2", "aal2"},
      {"code still due", storedSession("aal1", verified, inAnHour()).dump(), false, {}, {}},
      {"not JSON", "{broken", false, {}, {}},
      {"no access token", R"({"refresh_token":"r"})", false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    base::runUntil(f.storage->write("supabase.auth.token", c.stored));
    // Unreadable content must not make initialize() fail: an exception here would end the test.
    base::runUntil(f.client->auth().initialize());
    EXPECT_EQ(f.client->auth().currentUser().has_value(), c.restored);
    EXPECT_EQ(f.storage->entries().count("supabase.auth.token") == 1, c.restored);
    auto level = f.client->auth().mfa().getAuthenticatorAssuranceLevel();
    EXPECT_EQ(level.currentLevel, c.current);
    EXPECT_EQ(level.nextLevel, c.next);
    // Without a session there is no user to look into.
    if (c.restored) {
      EXPECT_EQ(f.client->auth().currentUser()->id, "u-1");
      EXPECT_EQ(f.client->auth().currentUser()->userMetadata["full_name"], "A");
    }
  }
}

// An expired stored session is refreshed at start; what the server answers decides whether it is
// kept (to try again later) or over.
TEST(AuthRestore, AnExpiredSessionIsKeptUnlessTheServerRefusesIt) {
  using http::testing::LocalServer;
  struct Case {
    std::string name;
    int status;
    bool kept;
  };
  // Only a refusal, 400 or 401, ends the session. A 5xx says nothing about the token, so the
  // expired session stays in memory and storage.
  const std::vector<Case> cases = {
      {"refreshed", 200, true},    {"token refused", 400, false},     {"key refused", 401, false},
      {"server error", 500, true}, {"server unavailable", 503, true},
  };
  // Now plus 3600 less 7200 is an hour before now.
  const std::int64_t anHourAgo = inAnHour() - 7200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the server, whose handler writes to it, so it outlives the server.
    std::vector<std::string> asked;
    LocalServer server([&](SoupServerMessage* msg, const std::string& path) {
      asked.push_back(path + " " + LocalServer::body(msg));
      if (c.status == 200)
        LocalServer::respond(msg, 200, "application/json",
                             storedSession("aal1", nullptr, inAnHour()).dump());
      else
        LocalServer::respond(msg, c.status, "application/json",
                             R"({"error":"invalid_grant","error_description":"no"})");
    });
    // Built by hand because Fixture points at an address without a listener.
    auto storage = std::make_shared<InMemoryAuthStorage>();
    SupabaseClientOptions options;
    options.auth.storage = storage;
    auto client = SupabaseClient::create(server.url(), "anon", options);
    base::runUntil(
        storage->write("supabase.auth.token", storedSession("aal1", nullptr, anHourAgo).dump()));
    base::runUntil(client->auth().initialize());
    // Exactly one request in every case: initialize() does not repeat a failed refresh itself. It
    // is an ASSERT because the next line reads the first entry.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], R"(/auth/v1/token {"refresh_token":"r-1"})");
    EXPECT_EQ(client->auth().currentUser().has_value(), c.kept);
    EXPECT_EQ(storage->entries().count("supabase.auth.token") == 1, c.kept);
    // For the kept 5xx cases the expiry is still the old one; only a real refresh moves it
    // forward.
    if (c.status == 200) EXPECT_GT(client->auth().currentSession()->expiresAt, anHourAgo);
    // A kept session may have another refresh ahead, so the client is closed before this case's
    // server goes out of scope.
    client->dispose();
  }
}

// With no session and no stored verifier, each of these calls has nothing to work with and must
// fail with an AuthException.
TEST(AuthRules, ClientSideRefusals) {
  Fixture f;
  try {
    base::runUntil(f.client->auth().setSession(""));
    FAIL();
  } catch (const AuthException& e) {
    EXPECT_STREQ(e.what(), "Refresh token cannot be empty");
  }
  EXPECT_THROW(base::runUntil(f.client->auth().refreshSession()), AuthException);
  EXPECT_THROW(base::runUntil(f.client->auth().getUser()), AuthException);
  EXPECT_THROW(base::runUntil(f.client->auth().mfa().listFactors()), AuthException);
  EXPECT_THROW(base::runUntil(f.client->auth().exchangeCodeForSession("c")), AuthException);
}

TEST(AuthPkce, SignInAddressCarriesTheChallengeOfTheStoredVerifier) {
  Fixture f;
  const std::string url = base::runUntil(
      f.client->auth().getOAuthSignInUrl("google", "baltrune://auth/callback", "email profile"));
  // The verifier has its own key beside the session's, and at() throws if the call did not store
  // it.
  const std::string verifier = f.storage->entries().at("supabase.auth.token-code-verifier");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(url.rfind("http://127.0.0.1:1/auth/v1/authorize?", 0), 0u) << url;
  // Percent escapes are decoded here, but with these flags a "+" is not turned into a space, so
  // the scopes must be sent with an escaped space.
  GHashTable* params = g_uri_parse_params(url.substr(url.find('?') + 1).c_str(), -1, "&",
                                          G_URI_PARAMS_NONE, nullptr);
  ASSERT_TRUE(params);
  auto param = [&](const char* k) {
    auto* v = static_cast<const char*>(g_hash_table_lookup(params, k));
    return std::string(v ? v : "<absent>");
  };
  EXPECT_EQ(param("provider"), "google");
  EXPECT_EQ(param("redirect_to"), "baltrune://auth/callback");
  EXPECT_EQ(param("scopes"), "email profile");
  // The address carries only the hash; the verifier itself stays in the storage until the code is
  // exchanged.
  EXPECT_EQ(param("code_challenge"), codeChallengeS256(verifier));
  EXPECT_EQ(param("code_challenge_method"), "s256");
  g_hash_table_unref(params);
}

TEST(AuthPkce, LinksAreCallbacksOnlyWhileAVerifierWaits) {
  Fixture f;
  // No flow pending: a code meant for another service is left alone.
  EXPECT_FALSE(
      base::runUntil(f.client->auth().handleIncomingLink("baltrune://auth/onedrive?code=x")));
  EXPECT_FALSE(base::runUntil(f.client->auth().handleIncomingLink("baltrune://jobs/5")));
  // Stands for a flow that was begun earlier. The jobs link is still left alone, since it carries
  // neither a code nor an error.
  base::runUntil(f.storage->write("supabase.auth.token-code-verifier", "v"));
  EXPECT_FALSE(base::runUntil(f.client->auth().handleIncomingLink("baltrune://jobs/5")));
  try {
    // The error arrives behind "#" rather than in the query, with "+" for spaces. The description
    // becomes the text, and error_code wins over the more general error as the code.
    base::runUntil(f.client->auth().handleIncomingLink(
        "baltrune://auth/callback#error=access_denied&error_code=otp_expired&error_description="
        "Email+link+is+invalid+or+has+expired"));
    FAIL();
  } catch (const AuthException& e) {
    EXPECT_STREQ(e.what(), "Email link is invalid or has expired");
    EXPECT_EQ(e.code(), "otp_expired");
  }
}

TEST(AuthErrors, ServerMessageIsTheText) {
  struct Case {
    int status;
    std::string body;
    std::string message, code;
  };
  // The text is taken from error_description, msg or message, whichever the body has. The numeric
  // code of the 422 body is not used as the code, and an empty body falls back to a text with the
  // status.
  const std::vector<Case> cases = {
      {400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})",
       "Invalid login credentials", "invalid_grant"},
      {422, R"({"code":422,"error_code":"user_already_exists","msg":"User already registered"})",
       "User already registered", "user_already_exists"},
      {401, R"({"message":"Invalid JWT"})", "Invalid JWT", ""},
      {500, "", "Auth request failed with HTTP 500", ""},
  };
  for (const auto& c : cases) {
    auto e = AuthException::fromResponse(c.status, c.body);
    EXPECT_EQ(e.what(), c.message);
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.status(), c.status);
  }
}

}  // namespace
}  // namespace supabase
