// A user with a verified second factor reaches data (REST, storage, functions) only with an
// "aal2" token; the auth routes stay open to the "aal1" token so that it can finish the factor.
#include <gtest/gtest.h>

#include <chrono>

#include "backend/server/auth/secrets.h"
#include "backend/server/auth/testing/own_server.h"
#include "backend/server/core/jwt.h"

namespace backend {
namespace {

using base::Json;
using testing::HttpResult;

// Whole seconds of wall-clock time, the unit shared by the "exp" claims and the time passed to
// totpAt.
int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The static helpers use server_ without an instance, so tests share one server; each test signs
// up users of its own instead of relying on what another left behind. The helpers check with
// EXPECT, which records a failure and goes on, so a later error may only follow from an earlier
// one.
class AssuranceServerTest : public testing::OwnServerTest {
 protected:
  struct Account {
    std::string email, id;
    std::string token;  // the sign-up session's access token ("aal1")
  };
  struct Factor {
    std::string id;
    // The decoded bytes of the secret, not its base32 text, because totpAt is given the raw key.
    std::vector<uint8_t> key;
  };

  Account signUp(const std::string& tag) {
    Account a{testing::uniqueEmail(tag), "", ""};
    // The password must stay the same as the one in signIn, which signs in again with it.
    auto r = server_->request("POST", "/auth/v1/signup",
                              Json{{"email", a.email}, {"password", "pass-word-1"}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    a.id = r.json()["user"]["id"];
    a.token = r.json()["access_token"];
    return a;
  }

  // A new password session: {access_token, refresh_token, ...}, at "aal1".
  Json signIn(const Account& a) {
    auto r = server_->request("POST", "/auth/v1/token?grant_type=password",
                              Json{{"email", a.email}, {"password", "pass-word-1"}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json();
  }

  // Leaves the factor unverified. The secret is taken from the enrolment answer and kept, since
  // verify computes its codes from it.
  Factor enroll(const std::string& token) {
    auto r =
        server_->request("POST", "/auth/v1/factors",
                         Json{{"factor_type", "totp"}, {"friendly_name", "phone"}}.dump(), token);
    EXPECT_EQ(r.status, 200) << r.body;
    auto key = auth::base32Decode(r.json()["totp"]["secret"].get<std::string>());
    EXPECT_TRUE(key);
    // An undecodable secret has already failed the check above; the empty key keeps value_or from
    // throwing, so the test reports instead of crashing.
    return {r.json()["id"], key.value_or(std::vector<uint8_t>{})};
  }

  // Challenges and verifies with the code of `offsetSeconds` from now, taken just before it is
  // sent; the session's new access token.
  std::string verify(const std::string& token, const Factor& f, int64_t offsetSeconds) {
    // Each call opens a challenge of its own, whose id has to go with the code below.
    auto challenge =
        server_->request("POST", "/auth/v1/factors/" + f.id + "/challenge", "{}", token);
    EXPECT_EQ(challenge.status, 200) << challenge.body;
    auto r = server_->request("POST", "/auth/v1/factors/" + f.id + "/verify",
                              Json{{"challenge_id", challenge.json()["id"]},
                                   {"code", auth::totpAt(f.key, now() + offsetSeconds)}}
                                  .dump(),
                              token);
    EXPECT_EQ(r.status, 200) << r.body;
    // An answer object without a token gives "", which then shows up in the caller's check of the
    // "aal" claim.
    return r.json().value("access_token", "");
  }

  // Reads the claim through jwt::verify with the server's secret rather than by decoding the
  // payload alone; a claim that is absent comes back as "".
  static std::string claim(const std::string& token, const char* name) {
    return jwt::verify(token, server_->jwtSecret()).claims.value(name, "");
  }

  // A request of each data family, as `userId`'s token; the upload comes before the download.
  static std::vector<HttpResult> dataRequests(const std::string& userId, const std::string& token) {
    std::string object = "org-assets/user-avatars/" + userId + "/a.txt";
    // A braced list is evaluated left to right, which is what guarantees that the upload has run
    // before the download. "x-upsert" matters because two accepted callers in the first test write
    // to the same user's path.
    return {
        server_->request("GET", "/rest/v1/organizations?select=id", "", token),
        server_->request("POST", "/storage/v1/object/" + object, "bytes", token,
                         {{"content-type", "text/plain"}, {"x-upsert", "true"}}),
        server_->request("GET", "/storage/v1/object/authenticated/" + object, "", token),
        server_->request("POST", "/functions/v1/create-github-issue",
                         Json{{"message", "aal check"}}.dump(), token),
    };
  }
};

// Runs parallel to the list in dataRequests and is indexed by position: a request added or moved
// there needs the same change here, or the trace names the wrong family or reads past the end.
const char* const kFamilies[] = {"REST select", "storage upload", "storage download",
                                 "function invoke"};

// Sends the four data requests as six callers, so 24 answers are checked against one expected
// outcome per caller.
TEST_F(AssuranceServerTest, DataRoutesWaitForTheSecondFactor) {
  Account guarded = signUp("aal-guarded");
  Factor factor = enroll(guarded.token);
  std::string aal2 = verify(guarded.token, factor, 0);
  ASSERT_EQ(claim(aal2, "aal"), "aal2");
  // Signed in after the factor was verified, so this also shows that a password alone still yields
  // "aal1" for such a user.
  std::string aal1 = signIn(guarded)["access_token"];
  ASSERT_EQ(claim(aal1, "aal"), "aal1");

  Account plain = signUp("aal-plain");
  Account pending = signUp("aal-pending");
  enroll(pending.token);  // never verified

  // The two hand-signed tokens last 600 seconds, so expiry cannot be what decides their cases. The
  // one without "aal" must be treated like "aal1"; the service role one is let through despite its
  // "sub", because the user check applies to the "authenticated" role alone.
  struct Case {
    const char* caller;
    std::string userId, token;
    bool refused;
  } cases[] = {
      {"verified factor, password token", guarded.id, aal1, true},
      {"verified factor, token without aal", guarded.id,
       jwt::sign({{"role", "authenticated"}, {"sub", guarded.id}, {"exp", now() + 600}},
                 server_->jwtSecret()),
       true},
      {"verified factor, after the factor", guarded.id, aal2, false},
      {"service role naming the user", guarded.id,
       jwt::sign({{"role", "service_role"}, {"sub", guarded.id}, {"exp", now() + 600}},
                 server_->jwtSecret()),
       false},
      {"no factor", plain.id, plain.token, false},
      {"factor enrolled, not verified", pending.id, pending.token, false},
  };
  for (const auto& c : cases) {
    auto results = dataRequests(c.userId, c.token);
    for (size_t i = 0; i < results.size(); ++i) {
      // Names the failing combination, for example "no factor: storage upload", as the checks
      // below are the same lines for every pass of the loops.
      SCOPED_TRACE(std::string(c.caller) + ": " + kFamilies[i]);
      const HttpResult& r = results[i];
      if (c.refused) {
        EXPECT_EQ(r.status, 403) << r.body;
        EXPECT_EQ(r.json().value("code", ""), "42501") << r.body;
        // A missing database privilege also gives 42501 and 403 to a signed-in caller, so the
        // message is what tells this refusal apart.
        EXPECT_EQ(r.json().value("message", ""), "AAL2 required") << r.body;
      } else {
        EXPECT_EQ(r.status, 200) << r.body;
      }
    }
  }
}

// Follows one user in order: a password session may read the user and refresh but neither read
// data nor add a factor, and after verifying it may do both.
TEST_F(AssuranceServerTest, AuthRoutesFinishTheFactorWithAnAal1Token) {
  Account a = signUp("aal-finish");
  Factor factor = enroll(a.token);
  verify(a.token, factor, 0);
  Json session = signIn(a);
  std::string aal1 = session["access_token"];

  auto user = server_->request("GET", "/auth/v1/user", "", aal1);
  ASSERT_EQ(user.status, 200) << user.body;
  ASSERT_EQ(user.json()["factors"].size(), 1u);
  EXPECT_EQ(user.json()["factors"][0]["status"], "verified");

  // The refreshed token replaces the old one for the steps below, and refreshing must not raise
  // its level.
  auto refreshed = server_->request("POST", "/auth/v1/token?grant_type=refresh_token",
                                    Json{{"refresh_token", session["refresh_token"]}}.dump(), aal1);
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  aal1 = refreshed.json()["access_token"];
  EXPECT_EQ(claim(aal1, "aal"), "aal1");
  // Index 0 is the REST select; the other three requests are sent too, but their answers are not
  // looked at here.
  EXPECT_EQ(dataRequests(a.id, aal1)[0].status, 403);

  // The password alone cannot add a factor of its own and reach aal2 through it.
  Json second = {{"factor_type", "totp"}, {"friendly_name", "second"}};
  auto added = server_->request("POST", "/auth/v1/factors", second.dump(), aal1);
  EXPECT_EQ(added.status, 422) << added.body;
  EXPECT_EQ(added.json().value("code", ""), "insufficient_aal");

  // The next time step's code: the one already accepted is good once only.
  std::string aal2 = verify(aal1, factor, 30);
  EXPECT_EQ(claim(aal2, "aal"), "aal2");
  auto rest = dataRequests(a.id, aal2)[0];
  EXPECT_EQ(rest.status, 200) << rest.body;
  added = server_->request("POST", "/auth/v1/factors", second.dump(), aal2);
  ASSERT_EQ(added.status, 200) << added.body;
  std::string addedId = added.json()["id"];
  EXPECT_EQ(server_->request("DELETE", "/auth/v1/factors/" + addedId, "", aal2).status, 200);

  // A fresh password session, still "aal1" although the user has a verified factor, must be able
  // to sign itself out.
  std::string other = signIn(a)["access_token"];
  auto out = server_->request("POST", "/auth/v1/logout", "", other);
  EXPECT_EQ(out.status, 204) << out.body;
}

}  // namespace
}  // namespace backend
