// The capacity model against the local backend: resources listed in order after the company's
// tools are mirrored (once, also when two listings race), and a job's resource requirements
// replaced without touching its skills.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/resources/capacity_service.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

class CapacityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    const std::string email = testing::signUpUser(env_, "capacity");
    org_ = supabase::testing::organizationOwnedBy(env_, email, "Capacity Co");
    device_ = std::make_unique<Device>(env_, email, org_);
  }

  Json backend(const std::string& sql, const std::vector<std::string>& params = {}) {
    return supabase::testing::sql(env_, sql, params);
  }
  std::string insert(const std::string& sql, const std::vector<std::string>& params) {
    return backend(sql + " returning id::text as id", params)[0]["id"].get<std::string>();
  }
  std::string resource(const std::string& name, const std::string& type, bool active = true) {
    return insert(
        "insert into public.org_resources (organization_id, name, resource_type, is_active) "
        "values ($1, $2, $3, $4::boolean)",
        {org_, name, type, active ? "true" : "false"});
  }
  std::string tool(const std::string& barcode, const std::string& name, const std::string& brand) {
    return insert(
        "insert into public.tool_assets (organization_id, barcode, name, brand) values ($1, $2, "
        "$3, nullif($4, ''))",
        {org_, barcode, name, brand});
  }
  static std::vector<std::string> names(const std::vector<Json>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
      out.push_back(r["resource_type"].get<std::string>() + ":" + r["name"].get<std::string>());
    return out;
  }

  supabase::testing::BackendEnv env_;
  std::string org_;
  std::unique_ptr<Device> device_;
};

TEST_F(CapacityTest, ListsByTypeThenNameDescendingAfterMirroringTheCompanyTools) {
  resource("Bay 1", "workstation");
  resource("Bay 2", "workstation");
  resource("Lathe", "tool", /*active=*/false);
  const std::string threader = tool("T-1", "Threader", "Ridge");
  const std::string renamed = resource("My drill", "tool");
  const std::string drill = tool("T-2", "Core drill", "");
  backend("update public.org_resources set tool_asset_id = $1::bigint where id = $2::bigint",
          {drill, renamed});

  const auto ctx = device_->ctx();
  EXPECT_EQ(
      names(wait(CapacityService::listResources(ctx))),
      (std::vector<std::string>{"workstation:Bay 2", "workstation:Bay 1",
                                "specialty_tool:Ridge Threader", "specialty_tool:Core drill"}));
  EXPECT_EQ(names(wait(CapacityService::listResources(ctx, /*activeOnly=*/false, "tool"))),
            (std::vector<std::string>{"tool:Lathe"}));
  const auto mirrored = backend(
      "select tool_asset_id::text as t, hours_per_day::text as h from "
      "public.org_resources where resource_type = 'specialty_tool' and name = "
      "'Ridge Threader' and organization_id = $1",
      {org_});
  ASSERT_EQ(mirrored.size(), 1u);
  EXPECT_EQ(mirrored[0]["t"], threader);
  EXPECT_EQ(mirrored[0]["h"], "8");

  auto none = ctx;
  none.organizationId.reset();
  EXPECT_TRUE(wait(CapacityService::listResources(none)).empty());
}

TEST_F(CapacityTest, TwoSyncsAtOnceMakeOneResourcePerTool) {
  tool("T-1", "Threader", "Ridge");
  tool("T-2", "Press", "");
  const auto ctx = device_->ctx();
  auto first = CapacityService::syncCompanyTools(ctx);
  auto second = CapacityService::syncCompanyTools(ctx);
  wait(first);
  wait(second);
  wait(CapacityService::syncCompanyTools(ctx));
  const auto counts = backend(
      "select name, count(*)::text as n from public.org_resources where organization_id = $1 "
      "group by name order by name",
      {org_});
  EXPECT_EQ(counts,
            (Json{{{"name", "Press"}, {"n", "1"}}, {{"name", "Ridge Threader"}, {"n", "1"}}}));
}

TEST_F(CapacityTest, ReplacingResourceRequirementsKeepsTheSkillRows) {
  const std::string job =
      insert("insert into public.jobs (organization_id, job_id, title) values ($1, 'J-1', 'Lift')",
             {org_});
  const std::string skill = insert(
      "insert into public.org_skills (organization_id, name) values ($1, 'Brazing')", {org_});
  const std::string bay = resource("Bay 1", "workstation");
  const std::string lift = resource("Lift", "tool");
  const std::string old = resource("Old bay", "workstation");
  backend(
      "insert into public.job_requirements (organization_id, job_id, skill_id) values ($1, "
      "$2::bigint, $3::bigint)",
      {org_, job, skill});
  backend(
      "insert into public.job_requirements (organization_id, job_id, resource_id, quantity) "
      "values ($1, $2::bigint, $3::bigint, 1)",
      {org_, job, old});

  const auto ctx = device_->ctx();
  const std::int64_t jobId = std::stoll(job);
  wait(CapacityService::replaceResourceRequirements(
      ctx, jobId, {std::stoll(lift), std::stoll(bay), std::stoll(lift)}));
  const auto rows = backend(
      "select coalesce(resource_id::text, '-') || '/' || coalesce(skill_id::text, '-') || '/' || "
      "quantity as v from public.job_requirements where job_id = $1::bigint order by id",
      {job});
  EXPECT_EQ(rows,
            (Json{{{"v", "-/" + skill + "/1"}}, {{"v", lift + "/-/1"}}, {{"v", bay + "/-/1"}}}));

  // Read back through the joined resource; the skill row gives nothing.
  const auto assigned = wait(CapacityService::resourcesAssignedToJob(ctx, jobId));
  ASSERT_EQ(assigned.size(), 2u);
  EXPECT_EQ(assigned[0], (AssignedResource{std::stoll(lift), "Lift", "tool"}));
  EXPECT_EQ(assigned[1], (AssignedResource{std::stoll(bay), "Bay 1", "workstation"}));

  wait(CapacityService::replaceResourceRequirements(ctx, jobId, {}));
  EXPECT_EQ(backend("select count(*)::text as n from public.job_requirements where job_id = "
                    "$1::bigint",
                    {job})[0]["n"],
            "1");
}

TEST(CapacityServiceLabel, NamesTheKindsAndKeepsAnyOtherText) {
  const std::pair<const char*, const char*> cases[] = {
      {"workstation", "Workstation"},
      {"specialty_tool", "Specialty tool"},
      {"tool", "Tool"},
      {"truck", "Truck"},
      {"technician", "Technician"},
      {"Crane", "Crane"},
      {"", ""},
  };
  for (const auto& [type, label] : cases) EXPECT_EQ(CapacityService::labelForType(type), label);
}

}  // namespace
}  // namespace app
