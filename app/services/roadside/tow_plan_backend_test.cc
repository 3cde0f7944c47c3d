// Each job's tow plan on the local backend: one row per job, read back as saved, and none without
// an organization.
#include "app/services/roadside/tow_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

class TowPlanTest : public testing::OwnerBackendTest {
 protected:
  TowPlanTest() : OwnerBackendTest({.tag = "tow", .organization = "Tow Co"}) {}

  // The statement must use $1 for the organization and end where a returning clause can follow,
  // because one is appended to fetch the new id.
  std::int64_t insert(const std::string& statement) {
    return std::stoll(value(statement + " returning id::text", {org_}));
  }
  static JobTowService& service() { return JobTowService::instance(); }
};

TEST_F(TowPlanTest, SavingTwiceKeepsOneRowWithTheLatestValues) {
  const auto job = insert("insert into public.jobs (organization_id, job_id, title) values "
                          "($1::uuid, gen_random_uuid()::text, 'Haul')");
  const auto truck = insert("insert into public.fleet_vehicles (organization_id, unit_number) "
                            "values ($1::uuid, 'T1')");
  const auto trailer = insert("insert into public.fleet_vehicles (organization_id, unit_number) "
                              "values ($1::uuid, 'TR1')");
  // A job without a saved plan gives an empty result, not a plan with empty fields.
  EXPECT_FALSE(wait(service().forJob(job)));

  wait(service().save(job, truck, trailer, 7000));
  // Whole microseconds as an integer, so two saves in quick succession can still be told apart.
  const auto stamp = [&] {
    return std::stoll(value("select (extract(epoch from updated_at) * 1e6)::bigint::text "
                            "from public.job_tow_checks where job_id = $1",
                            {std::to_string(job)}));
  };
  const auto firstStamp = stamp();
  // The second save leaves the trailer out, which must clear the stored one and not keep it.
  wait(service().save(job, truck, std::nullopt, 6500));
  EXPECT_EQ(value("select count(*)::text from public.job_tow_checks where job_id = $1",
                  {std::to_string(job)}),
            "1");
  // The time of change has to move when the existing row is overwritten, not only when it is first
  // inserted.
  EXPECT_GT(stamp(), firstStamp);
  const auto plan = wait(service().forJob(job));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->towVehicleId, truck);
  EXPECT_FALSE(plan->trailerId);
  EXPECT_EQ(plan->towWeightLbs, 6500);
}

TEST_F(TowPlanTest, SavingWithoutAnOrganizationFailsBeforeAnyRequest) {
  AuthService::instance().setOrganizationContext(std::nullopt);
  try {
    // The job id is arbitrary, since the missing organization must stop the save before the id
    // matters. The exception surfaces when the future is waited on, so the wait belongs inside the
    // try.
    wait(service().save(1, std::nullopt, std::nullopt, std::nullopt));
    FAIL() << "saved without an organization";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Organization not found.");
  }
}

}  // namespace
}  // namespace app
