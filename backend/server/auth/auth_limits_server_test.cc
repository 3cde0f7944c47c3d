// Limits on guessing, on servers of their own with low limits.
#include <gtest/gtest.h>

#include <functional>

#include "backend/server/auth/testing/own_server.h"

namespace backend::auth {
namespace {

using base::Json;
using testing::HttpResult;
using testing::uniqueEmail;

class AccountLimitTest : public testing::OwnServerTest {
 protected:
  // Two attempts per account and flow; none per address, which every test here shares. Windows
  // are fixed spans of the clock: one longer than the clock has run never ends during a case,
  // where a 5-minute one could end between a case's attempts and start the count again.
  static void SetUpTestSuite() {
    std::map<std::string, std::string> settings{{"auth-rate-limit-window", "3153600000"}};
    for (const char* flow : {"sign-in", "sign-up", "recover", "otp", "factor"}) {
      settings[std::string("auth-rate-limit-") + flow + "-account"] = "2";
      settings[std::string("auth-rate-limit-") + flow + "-address"] = "0";
    }
    startServer(settings);
  }

  HttpResult post(const std::string& path, const Json& body,
                  const std::optional<std::string>& bearer = std::nullopt) {
    return server_->request("POST", path, body.dump(), bearer);
  }
};

TEST_F(AccountLimitTest, TheThirdAttemptInAWindowIsRefused) {
  struct Case {
    const char* flow;
    // One attempt for the account `email`, which has signed up with `token`'s session.
    std::function<HttpResult(const std::string& email, const std::string& token)> attempt;
  } cases[] = {
      {"wrong password",
       [&](const std::string& email, const std::string&) {
         return post("/auth/v1/token?grant_type=password",
                     {{"email", email}, {"password", "wrong-password"}});
       }},
      {"sign-up",
       [&](const std::string& email, const std::string&) {
         return post("/auth/v1/signup", {{"email", email}, {"password", "pass-word-1"}});
       }},
      {"recovery",
       [&](const std::string& email, const std::string&) {
         return post("/auth/v1/recover", {{"email", email}});
       }},
      {"e-mailed code",
       [&](const std::string& email, const std::string&) {
         return post("/auth/v1/otp", {{"email", email}});
       }},
      {"code check",
       [&](const std::string& email, const std::string&) {
         return post("/auth/v1/verify", {{"type", "email"}, {"email", email}, {"token", "000000"}});
       }},
      {"factor challenge",
       [&](const std::string&, const std::string& token) {
         auto factor = post("/auth/v1/factors",
                            {{"factor_type", "totp"}, {"friendly_name", uniqueEmail("f")}}, token);
         EXPECT_EQ(factor.status, 200) << factor.body;
         return post("/auth/v1/factors/" + factor.json().value("id", "") + "/challenge", {}, token);
       }},
  };
  for (const auto& c : cases) {
    // A fresh account per case; signing it up is its first sign-up attempt.
    std::string email = uniqueEmail("limit");
    auto signup = post("/auth/v1/signup", {{"email", email}, {"password", "pass-word-1"}});
    ASSERT_EQ(signup.status, 200) << c.flow << " " << signup.body;
    std::string token = signup.json()["access_token"];
    std::string flow = c.flow;
    int allowed = flow == "sign-up" ? 1 : 2;
    for (int i = 0; i < allowed; ++i) {
      EXPECT_NE(c.attempt(email, token).status, 429) << c.flow << " attempt " << i + 1;
    }
    auto over = c.attempt(email, token);
    EXPECT_EQ(over.status, 429) << c.flow << " " << over.body;
    EXPECT_EQ(over.json()["code"], "over_request_rate_limit") << c.flow;
    EXPECT_EQ(over.json()["message"], "Request rate limit reached") << c.flow;
  }
}

TEST_F(AccountLimitTest, ALockedAccountRefusesTheRightPasswordButOthersSignIn) {
  std::string locked = uniqueEmail("locked"), other = uniqueEmail("other");
  for (const auto& email : {locked, other}) {
    ASSERT_EQ(post("/auth/v1/signup", {{"email", email}, {"password", "pass-word-1"}}).status, 200);
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(post("/auth/v1/token?grant_type=password",
                   {{"email", locked}, {"password", "wrong-password"}})
                  .status,
              400);
  }
  EXPECT_EQ(
      post("/auth/v1/token?grant_type=password", {{"email", locked}, {"password", "pass-word-1"}})
          .status,
      429);
  // Same address, other account: not locked.
  EXPECT_EQ(
      post("/auth/v1/token?grant_type=password", {{"email", other}, {"password", "pass-word-1"}})
          .status,
      200);
}

class AddressLimitTest : public testing::OwnServerTest {
 protected:
  // A window length no other server uses, so that only this suite's attempts share its rows, and
  // longer than the clock has run, so that it never ends between a case's attempts.
  static constexpr const char* kWindow = "3153607919";
  static void SetUpTestSuite() {
    startServer({{"auth-rate-limit-window", kWindow},
                 {"auth-rate-limit-sign-in-address", "3"},
                 {"auth-rate-limit-sign-in-account", "0"}});
    if (server_) {
      server_->sql(
          "with d as (delete from auth.rate_limits where expires_at = to_timestamp(window_start "
          "+ $1::bigint) returning 1) select to_json(count(*)) from d",
          {kWindow});
    }
  }
};

TEST_F(AddressLimitTest, OneAddressGuessingManyAccountsIsRefused) {
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i) {
    statuses.push_back(server_
                           ->request("POST", "/auth/v1/token?grant_type=password",
                                     Json{{"email", uniqueEmail("spray")},
                                          {"password", "guess-" + std::to_string(i)}}
                                         .dump())
                           .status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{400, 400, 400, 429}));
}

}  // namespace
}  // namespace backend::auth
