#include "app/auth/oauth/browser_sign_in.h"

#include <gtest/gtest.h>

#include "app/auth/oauth/testing/browsing_web_view.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "platform/http/testing/local_server.h"
#include "platform/supabase/jwt.h"

namespace app {
namespace {

using http::testing::LocalServer;

TEST(PkceTest, AppendixBOfRfc7636) {
  const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                  125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                  191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
  const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  EXPECT_EQ(supabase::base64UrlEncode(
                std::string_view(reinterpret_cast<const char*>(octets), sizeof octets)),
            verifier);
  EXPECT_EQ(supabase::codeChallengeS256(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(BrowserSignInTest, AnAddressIsUnderAPrefixWithItsQueryOrFragmentOnly) {
  const std::string prefix = "baltrune://auth/onedrive";
  struct Case {
    std::string url;
    bool under;
  };
  const std::vector<Case> cases = {
      {"baltrune://auth/onedrive", true},
      {"baltrune://auth/onedrive?code=1", true},
      {"baltrune://auth/onedrive#code=1", true},
      {"baltrune://auth/onedrive-connect", false},
      {"baltrune://auth/onedrivex?code=1", false},
      {"baltrune://auth/one", false},
      {"https://login.example.com/?r=baltrune://auth/onedrive", false},
  };
  for (const auto& c : cases) EXPECT_EQ(BrowserSignIn::isUnder(c.url, prefix), c.under) << c.url;
  EXPECT_FALSE(BrowserSignIn::isUnder("anything", ""));
}

TEST(BrowserSignInTest, QueryParametersAreDecodedAndTheFragmentServesWithoutAQuery) {
  auto q = BrowserSignIn::queryOf("baltrune://auth/google?code=4%2F0A%20b&state=x+y");
  EXPECT_EQ(q["code"], "4/0A b");
  EXPECT_EQ(q["state"], "x y");
  EXPECT_EQ(BrowserSignIn::queryOf("baltrune://auth/onedrive#code=7")["code"], "7");
  EXPECT_TRUE(BrowserSignIn::queryOf("not a url").empty());
}

class BrowserSignInFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::setAppEndpoint(&hub_.app()); }
  void TearDown() override { ui::setAppEndpoint(nullptr); }

  // The provider's authorize page: sends the browser back at once with what `answer` makes of the
  // request's parameters.
  std::function<std::string(std::map<std::string, std::string>&)> answer;
  std::map<std::string, std::string> seen;
  LocalServer provider_{[this](SoupServerMessage* msg, const std::string& path) {
    if (path == "/stay") {
      LocalServer::respond(msg, 200, "text/html", "<html>sign in</html>");
      return;
    }
    const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
    seen = BrowserSignIn::queryOf(std::string("http://x/?") + (query ? query : ""));
    LocalServer::respond(msg, 302, "text/plain", "");
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location",
                                 answer(seen).c_str());
  }};
  ui::MessageHub hub_;
  testing::BrowsingWebView webView_{hub_};

  AuthorizationRequest request() {
    return {.authorizeUrl = provider_.url("/authorize"),
            .clientId = "client-1",
            .redirectUri = "baltrune://auth/test",
            .scopes = {"email", "files.read"},
            .extraParams = {{"prompt", "consent"}}};
  }
};

TEST_F(BrowserSignInFlowTest, TheCodeComesBackWithTheVerifierOfTheChallengeSent) {
  answer = [](auto& q) { return "baltrune://auth/test?code=c%2F1&state=" + q["state"]; };
  const AuthorizationCode code = base::runUntil(authorizeWithPkce(request()));
  EXPECT_EQ(code.code, "c/1");
  EXPECT_EQ(code.redirectUri, "baltrune://auth/test");
  EXPECT_EQ(supabase::codeChallengeS256(code.codeVerifier), seen["code_challenge"]);
  EXPECT_EQ(seen["code_challenge_method"], "S256");
  EXPECT_EQ(seen["client_id"], "client-1");
  EXPECT_EQ(seen["redirect_uri"], "baltrune://auth/test");
  EXPECT_EQ(seen["response_type"], "code");
  EXPECT_EQ(seen["scope"], "email files.read");
  EXPECT_EQ(seen["prompt"], "consent");
  EXPECT_GE(seen["state"].size(), 32u);
  while (base::drainPendingTasks()) {
  }
  EXPECT_EQ(webView_.closed, std::vector<std::int64_t>{webView_.lastId()});

  // Each run has its own verifier and state.
  const std::string firstState = seen["state"];
  const AuthorizationCode again = base::runUntil(authorizeWithPkce(request()));
  EXPECT_NE(seen["state"], firstState);
  EXPECT_NE(again.codeVerifier, code.codeVerifier);
}

TEST_F(BrowserSignInFlowTest, AnswersThatAreNoUsableCodeAreRefused) {
  struct Case {
    const char* name;
    std::function<std::string(std::map<std::string, std::string>&)> answer;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"refused",
       [](auto& q) { return "baltrune://auth/test?error=access_denied&state=" + q["state"]; },
       "access_denied"},
      {"another state",
       [](auto&) { return std::string("baltrune://auth/test?code=1&state=forged"); },
       "state_mismatch"},
      {"no state", [](auto&) { return std::string("baltrune://auth/test?code=1"); },
       "state_mismatch"},
      {"no code", [](auto& q) { return "baltrune://auth/test?state=" + q["state"]; }, "no_code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.answer;
    try {
      base::runUntil(authorizeWithPkce(request()));
      ADD_FAILURE() << "accepted";
    } catch (const AuthorizationError& e) {
      EXPECT_EQ(e.code(), c.code);
    }
  }
}

TEST_F(BrowserSignInFlowTest, OpenCompletesWithTheFirstAddressUnderThePrefix) {
  webView_.pagesMayStay = true;
  // /start -> /returnedx (only starts like the return address) -> /returned?x=1 -> /returned?x=2
  LocalServer pages([&](SoupServerMessage* msg, const std::string& path) {
    const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
    std::string next;
    if (path == "/start") next = "/returnedx";
    if (path == "/returnedx") next = "/returned?x=1";
    if (path == "/returned" && query && std::string(query) == "x=1") next = "/returned?x=2";
    if (next.empty()) {
      LocalServer::respond(msg, 200, "text/html", "<html></html>");
      return;
    }
    LocalServer::respond(msg, 302, "text/plain", "");
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location",
                                 pages.url(next).c_str());
  });
  auto result = BrowserSignIn::open(pages.url("/start"), pages.url("/returned"));
  EXPECT_EQ(base::runUntil(result), pages.url("/returned?x=1"));
  while (base::drainPendingTasks()) {
  }
  EXPECT_EQ(webView_.closed, std::vector<std::int64_t>{webView_.lastId()});
}

TEST_F(BrowserSignInFlowTest, ClosingTheWindowOrNoWindowFails) {
  webView_.pagesMayStay = true;
  auto waiting = BrowserSignIn::open(provider_.url("/stay"), "baltrune://auth/test");
  while (webView_.opened.empty()) base::detail::runLoopStep();
  webView_.closeByPerson();
  EXPECT_THROW(base::runUntil(waiting), BrowserSignInClosed);

  webView_.refuse = true;
  EXPECT_THROW(base::runUntil(authorizeWithPkce(request())), ui::PlatformException);
}

}  // namespace
}  // namespace app
