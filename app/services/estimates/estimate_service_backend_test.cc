// Estimate reads against the local backend: the row, its lines in their sort order with unsorted
// lines last, and nothing of another organization.
#include "app/services/estimates/estimate_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

class EstimateServiceBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = supabase::testing::BackendEnv::fromEnvironment();
    if (!env_) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    SupaLoom::reinitialize(env_->anonKey, env_->url);
    const std::string email = supabase::testing::uniqueEmail("estimates");
    ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
    orgId_ = supabase::testing::organizationOwnedBy(*env_, email, "Estimates");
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
  std::int64_t newEstimate(const std::string& orgId, const std::string& number) {
    return std::stoll(sql("insert into public.estimates (organization_id, amount, estimate_number) "
                          "values ($1::uuid, 120, $2) returning id::text as id",
                          {orgId, number})
                          .at(0)
                          .at("id")
                          .get<std::string>());
  }
  // One line per description, with the sort order given ("" for none).
  void addItems(const std::string& orgId, std::int64_t estimateId,
                const std::vector<std::pair<std::string, std::string>>& lines) {
    for (const auto& [description, sortOrder] : lines)
      sql("insert into public.estimate_items (organization_id, estimate_id, description, "
          "unit_price, sort_order) values ($1::uuid, $2::bigint, $3, 10, nullif($4, '')::integer)",
          {orgId, std::to_string(estimateId), description, sortOrder});
  }
  static std::vector<std::string> descriptions(const std::vector<EstimateItemsRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.description());
    return out;
  }

  std::optional<supabase::testing::BackendEnv> env_;
  std::string orgId_, otherOrgId_;
};

TEST_F(EstimateServiceBackendTest, TheEstimateAndItsLinesInTheirSortOrder) {
  auto& service = EstimateService::instance();
  const std::int64_t id = newEstimate(orgId_, "Q-1");
  addItems(orgId_, id,
           {{"third", "2"},
            {"unsorted a", ""},
            {"first", "0"},
            {"second", "1"},
            {"unsorted b", ""},
            {"before all", "-5"}});
  addItems(orgId_, newEstimate(orgId_, "Q-2"), {{"of another estimate", "0"}});

  const auto estimate = wait(service.getEstimate(id));
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->estimateNumber(), "Q-1");
  EXPECT_EQ(descriptions(wait(service.getItemsForEstimate(id))),
            (std::vector<std::string>{"before all", "first", "second", "third", "unsorted a",
                                      "unsorted b"}));
  const auto items = wait(service.getItemsForEstimate(id));
  EXPECT_EQ(items.front().sortOrder(), -5);
  EXPECT_EQ(items.back().sortOrder(), std::nullopt);

  EXPECT_EQ(wait(service.getEstimate(id + 1000000)), std::nullopt);
  EXPECT_TRUE(wait(service.getItemsForEstimate(id + 1000000)).empty());
}

TEST_F(EstimateServiceBackendTest, AnotherOrganizationsEstimateIsNotFound) {
  const std::int64_t foreign = newEstimate(otherOrgId_, "Q-9");
  addItems(otherOrgId_, foreign, {{"hidden", "0"}});
  EXPECT_EQ(wait(EstimateService::instance().getEstimate(foreign)), std::nullopt);
  EXPECT_TRUE(wait(EstimateService::instance().getItemsForEstimate(foreign)).empty());
}

}  // namespace
}  // namespace app
