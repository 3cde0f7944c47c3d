// Sign-in through a configured outside provider: the server sends the browser to the provider,
// trades the code it gets back over the back channel, and hands the app a PKCE code.
#include <gtest/gtest.h>

#include "backend/server/auth/auth_api.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/auth/testing/fake_provider.h"
#include "backend/server/auth/testing/own_server.h"
#include "base/run_loop.h"
#include "platform/http/http_client.h"

namespace backend::auth {
namespace {

using base::Json;
using testing::FakeProvider;
using testing::uniqueEmail;

// Both ends of the exchange use this one value: its hash goes out in authorize() and the plain
// text goes to the token endpoint, so the two must match for a sign-in to succeed.
constexpr const char* kVerifier = "a-verifier-of-the-app-that-is-long-enough-43chars";

// The challenge is base64url over the 32 raw digest bytes, not over the 64 hex digits that
// sha256Hex returns, so the hex is turned back into bytes first. Two digits make one byte: "a3"
// parses to 163 and becomes a single char.
std::string challengeOf(const std::string& verifier) {
  std::string digest;
  for (size_t i = 0; i < 64; i += 2)
    digest += static_cast<char>(std::stoi(sha256Hex(verifier).substr(i, 2), nullptr, 16));
  return base64Url(digest);
}

// The provider and the server are shared by the whole suite, while each test gets its own
// browser_. Who is signed in at the provider is shared state too, so a test calls signInAs before
// it browses.
class ExternalProviderTest : public testing::OwnServerTest {
 protected:
  static void SetUpTestSuite() {
    provider_ = new FakeProvider();
    // The provider has to exist first, because the server's settings are taken from it.
    startServer(provider_->settingsFor("google"));
  }
  static void TearDownTestSuite() {
    // This function hides the base class's one, so gtest will not run that by itself. The provider
    // goes last, in reverse order of set-up.
    OwnServerTest::TearDownTestSuite();
    delete provider_;
  }

  // The server's first answer to the app's authorize address.
  std::string authorize() {
    auto res = server_->request("GET", "/auth/v1/authorize?provider=google&redirect_to=" +
                                           percentEncode("baltrune://auth/callback") +
                                           "&code_challenge=" + challengeOf(kVerifier) +
                                           "&code_challenge_method=s256");
    // An ASSERT cannot be used in a function that returns a value, so a wrong status is recorded
    // and the test goes on.
    EXPECT_EQ(res.status, 302) << res.body;
    return res.header("location");
  }

  // One browser step: the Location of the answer to a GET of url.
  std::string hop(const std::string& url) {
    http::Request r;
    r.url = url;
    // Each Location is examined by the tests, and the last one has the app's own scheme, which is
    // no HTTP address to fetch.
    r.followRedirects = false;
    http::Response res = base::runUntil(browser_.send(r));
    auto location = res.header("Location");
    EXPECT_TRUE(location) << url << ": " << res.status << " " << res.text();
    // A missing header gives an empty string, which also ends the loop in browseToApp.
    return location.value_or("");
  }

  // Browses from the authorize address until the answer leaves for the app.
  std::string browseToApp() {
    std::string url = authorize();
    // A normal trip takes two hops, the provider's page and then the server's callback, whose
    // answer starts with "baltrune:" and stops the loop. The limit of four keeps a redirect cycle
    // from running forever.
    for (int i = 0; i < 4 && url.rfind("http", 0) == 0; ++i) url = hop(url);
    return url;
  }

  static inline FakeProvider* provider_ = nullptr;
  http::HttpClient browser_;
};

TEST_F(ExternalProviderTest, SignInReachesTheProviderAndEndsWithACodeForTheApp) {
  const std::string email = uniqueEmail("google");
  provider_->signInAs(email);
  const std::string first = authorize();
  EXPECT_EQ(first.rfind(provider_->url("/authorize?"), 0), 0u) << first;

  const std::string back = hop(first);
  const auto& asked = provider_->lastAuthorize();
  EXPECT_EQ(asked.at("client_id"), FakeProvider::kClientId);
  EXPECT_EQ(asked.at("redirect_uri"), server_->url() + "/auth/v1/callback");
  EXPECT_EQ(asked.at("response_type"), "code");
  EXPECT_EQ(asked.at("scope"), "email");

  // The local stand-in may not answer for a configured provider.
  auto forged =
      server_->request("GET", "/auth/v1/provider-sandbox/authorize?state=" + asked.at("state") +
                                  "&login_hint=someone@example.com");
  EXPECT_EQ(forged.status, 404) << forged.body;

  const std::string landing = hop(back);
  const std::string prefix = "baltrune://auth/callback?code=";
  ASSERT_EQ(landing.rfind(prefix, 0), 0u) << landing;
  // Everything after "code=" is sent as the code, so the landing address must not carry another
  // parameter behind it.
  auto res = server_->request(
      "POST", "/auth/v1/token?grant_type=pkce",
      Json{{"auth_code", landing.substr(prefix.size())}, {"code_verifier", kVerifier}}.dump());
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json()["user"]["email"], email);
  EXPECT_EQ(res.json()["user"]["app_metadata"]["provider"], "google");

  // The provider's answer, played again, signs no one in.
  EXPECT_NE(hop(back).find("error_code=bad_oauth_state"), std::string::npos);
}

TEST_F(ExternalProviderTest, RefusalsGoBackToTheAppAsErrors) {
  struct Case {
    const char* name;
    std::string email;
    bool verified;
    const char* expected;
  };
  // The expected addresses are compared whole, so parameter order, percent-encoding and the "#"
  // before the error all count. An empty e-mail makes the provider decline.
  const std::vector<Case> cases = {
      {"declined", "", true,
       "baltrune://auth/callback#error=access_denied&error_code=provider_error&error_description="
       "The%20user%20denied%20access"},
      {"unverified address", uniqueEmail("unverified"), false,
       "baltrune://auth/callback#error=server_error&error_code=unexpected_failure&error_"
       "description=Error%20getting%20user%20email%20from%20external%20provider"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    provider_->signInAs(c.email, c.verified);
    EXPECT_EQ(browseToApp(), c.expected);
    // A refused sign-in must leave no user row behind; the declined case has no address to look
    // up.
    if (!c.email.empty()) {
      EXPECT_TRUE(
          server_->sql("select to_json(count(*) = 0) from auth.users where email = $1", {c.email}));
    }
  }
}

TEST(ExternalProviderConfigTest, AProviderNeedsItsAddressesAndClientTogether) {
  Settings s;
  s.values = {{"auth-external-providers", "google,apple"},
              {"auth-provider-google-authorize-url", "https://accounts.example/auth"},
              {"auth-provider-google-token-url", "https://accounts.example/token"},
              {"auth-provider-google-userinfo-url", "https://accounts.example/me"},
              {"auth-provider-google-client-id", "id"}};
  AuthConfig c = AuthConfig::from(s);
  // Fatal on failure, since the [] below would otherwise add an empty entry and hide that the
  // provider is absent.
  ASSERT_TRUE(c.external.count("google"));
  EXPECT_EQ(c.external["google"].tokenUrl, "https://accounts.example/token");
  EXPECT_FALSE(c.external.count("apple"));  // the sandbox's

  // Three of google's four settings remain. A half-configured provider is an error, while apple,
  // with none set, is merely left out of the map.
  s.values.erase("auth-provider-google-token-url");
  EXPECT_THROW(AuthConfig::from(s), std::runtime_error);
}

}  // namespace
}  // namespace backend::auth
