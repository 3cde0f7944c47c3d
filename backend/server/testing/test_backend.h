#pragma once

// Helpers for tests labelled "backend": the running local backend (from the BALTRUNE_* variables
// that scripts/test exports), a small blocking HTTP client, a database connection, and users,
// organizations, memberships and tokens made for a test.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/server/core/db.h"
#include "base/json.h"

namespace backend::testing {

struct BackendEnv {
  std::string url, anonKey, serviceKey, databaseUrl, jwtSecret;
  // Empty when the variables are not set (the test then skips itself).
  static std::optional<BackendEnv> fromEnvironment();
};

// Skips the current test when no backend is configured.
#define BALTRUNE_REQUIRE_BACKEND(env)                                            \
  auto env##_opt = ::backend::testing::BackendEnv::fromEnvironment();            \
  if (!env##_opt) GTEST_SKIP() << "no local backend (run through scripts/test)"; \
  const ::backend::testing::BackendEnv& env = *env##_opt

struct HttpResult {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  base::Json json() const;  // null when the body is not JSON
  std::string header(const std::string& lowerName) const;
};

class HttpClient {
 public:
  explicit HttpClient(std::string baseUrl);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  // `path` includes the query; headers are name/value pairs.
  HttpResult send(const std::string& method, const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& headers = {},
                  const std::string& body = "");

 private:
  std::string base_;
  void* session_;
};

// Percent-encodes a query value.
std::string encode(const std::string& value);

struct TestUser {
  std::string id;
  std::string email;
  std::string token;  // an "authenticated" token for this user
};

// Tokens signed with the backend's secret.
std::string mintToken(const BackendEnv& env, const std::string& role, const std::string& subject,
                      long long seconds = 3600, const base::Json& extra = base::Json::object());

// A user row (in auth.users when that table exists) with a fresh id and e-mail.
TestUser createUser(Db& db, const BackendEnv& env);
// An organization (created as the connection's user) and a membership.
std::string createOrganization(Db& db, const std::string& name);
void addMember(Db& db, const std::string& organizationId, const std::string& userId,
               const std::string& role);

// Applies the dialect tests' tables once per database and waits until the server sees them.
void applyRestFixture(Db& db, const BackendEnv& env);

// A random text usable as a unique tag.
std::string uniqueId(const std::string& prefix);
std::string randomUuid();

}  // namespace backend::testing
