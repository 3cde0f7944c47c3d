// Estimate reads against the local backend: the row, its lines in their sort order with unsorted
// lines last, and nothing of another organization.
#include "app/services/estimates/estimate_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/testing/organization_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

class EstimateServiceBackendTest : public testing::OrganizationBackendTest {
 protected:
  std::int64_t newEstimate(const std::string& orgId, const std::string& number) {
    return idOf(
        "insert into public.estimates (organization_id, amount, estimate_number) "
        "values ($1::uuid, 120, $2) returning id",
        {orgId, number});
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
