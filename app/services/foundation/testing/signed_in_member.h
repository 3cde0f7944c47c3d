// A test fixture for the services that reach the backend through the app's client: a new user
// signed in there, owner of a new organization that the auth service holds as current, with the
// usage events going to the backend.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/foundation/supabase_log_backend.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

// The logger's and the usage events' way to the backend as the app sets it up: the backend client
// in force, with the auth service's user and organization.
inline BackendHooks appBackendHooks() {
  return BackendHooks{
      .client = []() -> std::shared_ptr<supabase::SupabaseClient> { return SupaLoom::client(); },
      .authUser = []() -> std::optional<LogBackend::User> {
        const auto& user = AuthService::instance().currentUser();
        if (!user) return std::nullopt;
        return LogBackend::User{user->id, user->email, user->userMetadata};
      },
      .organization = []() -> std::optional<LogBackend::Organization> {
        const auto& context = AuthService::instance().organizationContext();
        if (!context) return std::nullopt;
        return LogBackend::Organization{context->organizationId, context->organizationName,
                                        context->role};
      },
  };
}

class SignedInMemberTest : public OwnerBackendTest {
 protected:
  SignedInMemberTest() : OwnerBackendTest({.tag = "member", .organization = "Member Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    userId_ = ownerId_;
    AnalyticsService::instance().setBackend(
        std::make_shared<SupabaseAnalyticsBackend>(appBackendHooks()));
  }
  void TearDown() override {
    if (!env_) return;
    AnalyticsService::instance().setBackend(nullptr);
    AuthService::instance().clearSignedInState();
    OwnerBackendTest::TearDown();
  }

  // Runs an insert and answers the new row's id.
  std::int64_t insertId(const std::string& insert, const std::vector<std::string>& params = {}) {
    return std::stoll(
        sql(insert + " returning id::text as id", params)[0]["id"].get<std::string>());
  }
  // An organization of somebody else.
  std::string otherOrganization() {
    const std::string email = supabase::testing::uniqueEmail("other");
    auto client = supabase::SupabaseClient::create(env_->url, env_->anonKey);
    supabase::testing::wait(client->auth().signUp(email, kPassword));
    client->dispose();
    return supabase::testing::organizationOwnedBy(*env_, email, "Other Co");
  }
  // The usage events of this user with that name, oldest first, as their properties.
  std::vector<base::Json> events(const std::string& name) {
    std::vector<base::Json> out;
    for (const auto& row : sql("select properties::text as p from public.analytics_events where "
                               "user_id = $1::uuid and event_name = $2 order by id",
                               {userId_, name}))
      out.push_back(base::Json::parse(row["p"].get<std::string>()));
    return out;
  }
  static std::string s(std::int64_t id) { return std::to_string(id); }

  std::string userId_;
};

}  // namespace app::testing
