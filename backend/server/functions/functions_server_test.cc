#include <gtest/gtest.h>

#include "backend/server/auth/testing/own_server.h"

namespace backend::functions {
namespace {

using base::Json;

using FunctionsServerTest = testing::OwnServerTest;

TEST_F(FunctionsServerTest, CallsAreRecordedAndUnknownNamesAre404) {
  std::string email = testing::uniqueEmail("fn");
  auto signup = server_->request("POST", "/auth/v1/signup",
                                 Json{{"email", email}, {"password", "pass-word-1"}}.dump());
  ASSERT_EQ(signup.status, 200) << signup.body;
  std::string token = signup.json()["access_token"];
  std::string user = signup.json()["user"]["id"];

  Json report = {{"message", "boom"}, {"level", "error"}};
  auto filed = server_->request("POST", "/functions/v1/create-github-issue", report.dump(), token);
  ASSERT_EQ(filed.status, 200) << filed.body;
  std::string url = filed.json()["url"];
  std::string id = url.substr(url.rfind('/') + 1);
  Json row = server_->sql(
      "select json_build_object('name', function_name, 'body', body, 'caller', caller, 'role', "
      "caller_role) from "
      "public.function_outbox where id = $1::bigint",
      {id});
  EXPECT_EQ(row, (Json{{"name", "create-github-issue"},
                       {"body", report},
                       {"caller", user},
                       {"role", "authenticated"}}));

  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
  } cases[] = {
      {"POST", "/functions/v1/no-such-function", "{}", 404},
      {"POST", "/functions/v1/create-github-issue/extra", "{}", 404},
      {"GET", "/functions/v1/create-github-issue", "", 405},
      {"POST", "/functions/v1/create-github-issue", "[1]", 400},
      {"GET", "/functions/v1/organization-invite", "", 405},
      {"POST", "/functions/v1/organization-invite", "[1]", 400},
      {"POST", "/functions/v1/organization-invite", R"({"organization_id": "not-an-id"})", 400},
      {"POST", "/functions/v1/organization-accept-invite", "{}", 400},
      {"POST", "/functions/v1/organization-accept-invite", R"({"token": 7})", 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server_->request(c.method, c.path, c.body, token).status, c.status) << c.path;
  }
}

}  // namespace
}  // namespace backend::functions
