// A fixture for reads against the local backend: a signed-up owner whose organization is current,
// and a second organization the owner is not a member of, with SQL set-up as the database owner.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

class OrganizationBackendTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "a long enough password 1";

  void SetUp() override {
    env_ = supabase::testing::BackendEnv::fromEnvironment();
    if (!env_) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    SupaLoom::reinitialize(env_->anonKey, env_->url);
    email_ = supabase::testing::uniqueEmail("org-reads");
    ASSERT_TRUE(
        supabase::testing::wait(SupaLoom::client()->auth().signUp(email_, kPassword)).session);
    orgId_ = supabase::testing::organizationOwnedBy(*env_, email_, "Reads");
    otherOrgId_ = sql("insert into public.organizations (name) values ('Other') returning id")
                      .at(0)
                      .at("id")
                      .get<std::string>();
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = orgId_, .role = "owner"});
  }
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    SupaLoom::dispose();
  }

  base::Json sql(const std::string& statement, const std::vector<std::string>& params = {}) {
    return supabase::testing::sql(*env_, statement, params);
  }
  // The "id" of the first row the statement returns.
  std::int64_t idOf(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(sql(statement, params).at(0).at("id").get<std::string>());
  }

  std::optional<supabase::testing::BackendEnv> env_;
  std::string email_, orgId_, otherOrgId_;
};

}  // namespace app::testing
