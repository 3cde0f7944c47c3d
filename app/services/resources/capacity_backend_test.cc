// The capacity model against the local backend: resources listed in order after the company's
// tools are mirrored (once, also when two listings race), a job's resource requirements replaced
// without touching its skills, skills held and required, the day board, approved leave and where
// technicians work on a day.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/custom_code/actions/testing/dead_port.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/technician_location_service.h"
#include "app/services/resources/capacity_day_board.h"
#include "app/services/resources/capacity_service.h"
#include "app/services/time_off/pto_service.h"
#include "base/debug_log.h"
#include "platform/http/testing/rounds_counter.h"
#include "base/testing/unhandled_errors.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

// Signs an owner's device in to a company of its own. The helpers write straight to the backend
// tables, so a test can set up a state without relying on the service it checks.
class CapacityTest : public testing::DeviceBackendTest {
 protected:
  CapacityTest() : DeviceBackendTest({.tag = "capacity", .organization = "Capacity Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // The base set-up may skip or fail the test, yet control still comes back here; without this
    // return the device would be made with no usable backend.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs"});
    // Debug lines are collected so that a test can check what was logged for a failure the service
    // does not throw.
    base::setDebugConsoleSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  // The sink captured this fixture, so it is removed before the fixture goes away. This also runs
  // after a skipped set-up.
  void TearDown() override { base::setDebugConsoleSink({}); }

  std::int64_t id(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(insert(statement, params));
  }
  std::int64_t technician(const std::string& name, const std::string& org = "") {
    // Each technician gets a random user id, which leave() needs: leave requests are stored by
    // user and not by technician.
    return id(
        "insert into public.technicians (organization_id, full_name, is_active, user_id) "
        "values ($1, $2, true, gen_random_uuid())",
        {org.empty() ? org_ : org, name});
  }
  std::int64_t skill(const std::string& name) {
    return id("insert into public.org_skills (organization_id, name) values ($1, $2)",
              {org_, name});
  }
  // A job on the backend and on the device on the day, with its estimate (none when empty).
  std::int64_t dayJob(const std::string& jobId, base::DateTime at, const std::string& hours = "") {
    // The job lives in two places tied by the text job id: the device row carries the schedule and
    // the estimate, the backend row gives the numeric id that is returned and that assign() and
    // require() take.
    sqlite::ColumnValues row{
        {"job_Id", jobId},       {"title", jobId},
        {"status", "Scheduled"}, {"organization_id", org_},
        {"synced", 1},           {"scheduled_date", at.microsecondsSinceEpoch()}};
    // An empty estimate leaves the column out altogether, so the board sees a job without one and
    // not a job of zero hours.
    if (!hours.empty()) row.push_back({"estimated_hours", hours});
    device_->db().insert("local_jobs", row).get();
    return id("insert into public.jobs (organization_id, job_id, title) values ($1, $2, 'x')",
              {org_, jobId});
  }
  void assign(std::int64_t job, std::int64_t tech) {
    sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
        "values ($1, $2::bigint, $3::bigint)",
        {org_, std::to_string(job), std::to_string(tech)});
  }
  // The column name is joined into the statement because a bound parameter can only stand for a
  // value; pass a literal column name.
  void require(std::int64_t job, const char* column, const std::string& what) {
    sql(std::string("insert into public.job_requirements (organization_id, job_id, ") + column +
            ") values ($1, $2::bigint, $3::bigint)",
        {org_, std::to_string(job), what});
  }
  void leave(std::int64_t tech, const std::string& kind, const std::string& from,
             const std::string& to, const std::string& status) {
    // Selecting from technicians turns the technician id into the user id the request is stored
    // under. An id that matches no technician inserts nothing and raises no error.
    sql("insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, "
        "ends_on, status) select $1, user_id, $3, $4::date, $5::date, $6 from "
        "public.technicians where id = $2::bigint",
        {org_, std::to_string(tech), kind, from, to, status});
  }
  // The count comes back as text, so callers compare it with "0" or "1".
  std::string count(const std::string& table, const std::string& where,
                    const std::vector<std::string>& params) {
    return sql("select count(*)::text as n from public." + table + " where " + where,
               params)[0]["n"];
  }

  std::string insert(const std::string& statement, const std::vector<std::string>& params) {
    // The clause is appended, so the statement must be a plain insert without a returning clause
    // of its own, and it must add a row, since the first one is read.
    return sql(statement + " returning id::text as id", params)[0]["id"].get<std::string>();
  }
  std::string resource(const std::string& name, const std::string& type, bool active = true) {
    return insert(
        "insert into public.org_resources (organization_id, name, resource_type, is_active) "
        "values ($1, $2, $3, $4::boolean)",
        {org_, name, type, active ? "true" : "false"});
  }
  std::string tool(const std::string& barcode, const std::string& name, const std::string& brand) {
    // An empty brand is stored as null, like a tool whose brand was never filled in.
    return insert(
        "insert into public.tool_assets (organization_id, barcode, name, brand) values ($1, $2, "
        "$3, nullif($4, ''))",
        {org_, barcode, name, brand});
  }
  // Joins type and name, so one list comparison checks the order, the kind and the name together.
  static std::vector<std::string> names(const std::vector<Json>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
      out.push_back(r["resource_type"].get<std::string>() + ":" + r["name"].get<std::string>());
    return out;
  }

  std::unique_ptr<Device> device_;
  std::vector<std::string> lines_;
};

TEST_F(CapacityTest, ListsByTypeThenNameDescendingAfterMirroringTheCompanyTools) {
  resource("Bay 1", "workstation");
  resource("Bay 2", "workstation");
  resource("Lathe", "tool", /*active=*/false);
  const std::string threader = tool("T-1", "Threader", "Ridge");
  const std::string renamed = resource("My drill", "tool");
  const std::string drill = tool("T-2", "Core drill", "");
  // Ties the existing resource to the second company tool. Mirroring must then take over this row
  // instead of adding another.
  sql("update public.org_resources set tool_asset_id = $1::bigint where id = $2::bigint",
      {drill, renamed});

  const auto ctx = device_->ctx();
  // Types run from Z to A, and names do so within a type. The inactive lathe is left out, and "My
  // drill" now carries its tool's name and the specialty type.
  EXPECT_EQ(
      names(wait(CapacityService::listResources(ctx))),
      (std::vector<std::string>{"workstation:Bay 2", "workstation:Bay 1",
                                "specialty_tool:Ridge Threader", "specialty_tool:Core drill"}));
  // With inactive ones included and the type fixed, only the lathe is left: the linked drill is no
  // longer a plain tool.
  EXPECT_EQ(names(wait(CapacityService::listResources(ctx, /*activeOnly=*/false, "tool"))),
            (std::vector<std::string>{"tool:Lathe"}));
  // The new row points back at its tool and starts with 8 hours a day.
  const auto mirrored =
      sql("select tool_asset_id::text as t, hours_per_day::text as h from "
          "public.org_resources where resource_type = 'specialty_tool' and name = "
          "'Ridge Threader' and organization_id = $1",
          {org_});
  ASSERT_EQ(mirrored.size(), 1u);
  EXPECT_EQ(mirrored[0]["t"], threader);
  EXPECT_EQ(mirrored[0]["h"], "8");

  auto none = ctx;
  // Without an organization the listing is empty and does not throw.
  none.organizationId.reset();
  EXPECT_TRUE(wait(CapacityService::listResources(none)).empty());
}

TEST_F(CapacityTest, TwoSyncsAtOnceMakeOneResourcePerTool) {
  tool("T-1", "Threader", "Ridge");
  tool("T-2", "Press", "");
  const auto ctx = device_->ctx();
  // Both syncs are started before either is awaited, so they can overlap and both find the tools
  // not yet mirrored. The third, run alone afterwards, checks that a repeat adds nothing.
  auto first = CapacityService::syncCompanyTools(ctx);
  auto second = CapacityService::syncCompanyTools(ctx);
  wait(first);
  wait(second);
  wait(CapacityService::syncCompanyTools(ctx));
  const auto counts =
      sql("select name, count(*)::text as n from public.org_resources where organization_id = $1 "
          "group by name order by name",
          {org_});
  // The brand goes before the name when there is one; the tool without a brand is mirrored under
  // its name alone.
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
  // The skill row goes in first and the resource row second, so the job holds both kinds before
  // the replacement.
  sql("insert into public.job_requirements (organization_id, job_id, skill_id) values ($1, "
      "$2::bigint, $3::bigint)",
      {org_, job, skill});
  sql("insert into public.job_requirements (organization_id, job_id, resource_id, quantity) "
      "values ($1, $2::bigint, $3::bigint, 1)",
      {org_, job, old});

  const auto ctx = device_->ctx();
  const std::int64_t jobId = std::stoll(job);
  // Counting starts here, after the set-up, so that only the replacement is measured.
  http::testing::ClientRounds rounds;
  // The lift is passed twice and must be stored once, at the place of its first mention.
  wait(CapacityService::replaceResourceRequirements(
      ctx, jobId, {std::stoll(lift), std::stoll(bay), std::stoll(lift)}));
  EXPECT_EQ(rounds.requests(), 1u);  // the rows read, removed and added in one call
  // Each row is put as resource, skill and quantity, with "-" for a null. Ordering by id gives the
  // order of insertion: the untouched skill row, the lift, then the bay. The old bay is gone.
  const auto rows = sql(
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

  // An empty list removes all resource requirements; the one row left is the skill.
  wait(CapacityService::replaceResourceRequirements(ctx, jobId, {}));
  EXPECT_EQ(sql("select count(*)::text as n from public.job_requirements where job_id = "
                "$1::bigint",
                {job})[0]["n"],
            "1");
}

// Needs no backend. A type without a label of its own is shown as it stands, and an empty one
// stays empty.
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

TEST_F(CapacityTest, SkillsAreHeldAndRequiredAndGoWithTheirSkill) {
  const auto ctx = device_->ctx();
  // The name is stored trimmed, as the listing below shows.
  const auto brazing = wait(CapacityService::createSkill(ctx, "  Brazing  "));
  ASSERT_TRUE(brazing);
  const std::int64_t hvac = skill("HVAC"), wiring = skill("Wiring");
  std::vector<std::string> names;
  const auto skills = wait(CapacityService::listSkills(ctx));
  for (const auto& row : skills) names.push_back(row["name"]);
  // Skills are listed from Z to A, whatever the order they were added in.
  EXPECT_EQ(names, (std::vector<std::string>{"Wiring", "HVAC", "Brazing"}));

  const std::int64_t ann = technician("Ann"), bob = technician("Bob");
  wait(CapacityService::setTechnicianSkills(ctx, ann, {hvac, *brazing}));
  // Setting skills replaces the whole set: the second call for Bob leaves HVAC alone, without the
  // wiring set just before.
  wait(CapacityService::setTechnicianSkills(ctx, bob, {wiring}));
  wait(CapacityService::setTechnicianSkills(ctx, bob, {hvac}));
  const auto held = wait(CapacityService::skillsByTechnician(ctx, {ann, bob}));
  EXPECT_EQ(held.at(ann).size(), 2u);
  EXPECT_EQ(held.at(bob), (std::vector<std::int64_t>{hvac}));

  const std::int64_t job = dayJob("S-1", base::DateTime::local(2027, 6, 1, 9));
  wait(CapacityService::addSkillRequirement(ctx, job, *brazing));
  wait(CapacityService::addSkillRequirement(ctx, job, hvac));
  // A requirement for a resource on the same job; it must not show up among the missing skills.
  wait(CapacityService::addResourceRequirement(ctx, job,
                                               std::stoll(resource("Bay", "workstation"))));
  // The job asks for brazing and HVAC. Bob holds only HVAC, so brazing is missing; Ann holds both.
  EXPECT_EQ(wait(CapacityService::missingSkillsForTech(ctx, job, bob)),
            (std::vector<std::string>{"Brazing"}));
  EXPECT_TRUE(wait(CapacityService::missingSkillsForTech(ctx, job, ann)).empty());
  EXPECT_EQ(wait(CapacityService::jobsRequiringSkill(ctx, hvac)), 1);

  // Another organization's member sees neither the skills held nor the requirements.
  const std::string stranger = testing::signUpUser(env_, "capacity-other");
  const std::string elsewhere = supabase::testing::organizationOwnedBy(env_, stranger, "Other");
  // A device signed in for another company asks about the same ids. The answers are empty, not
  // errors.
  Device other(env_, stranger, elsewhere);
  EXPECT_TRUE(wait(CapacityService::skillIdsForTechnician(other.ctx(), ann)).empty());
  EXPECT_TRUE(wait(CapacityService::requirementsForJob(other.ctx(), job)).empty());
  EXPECT_TRUE(wait(CapacityService::skillsByTechnician(other.ctx(), {ann, bob})).empty());

  // Deleting the skill takes its holders and requirements with it.
  wait(CapacityService::deleteSkill(ctx, hvac));
  EXPECT_EQ(count("technician_skills", "skill_id = $1::bigint", {std::to_string(hvac)}), "0");
  // The job had three requirements, two skills and the bay. Deleting HVAC removes one of them.
  EXPECT_EQ(count("job_requirements", "job_id = $1::bigint", {std::to_string(job)}), "2");
  EXPECT_EQ(wait(CapacityService::skillIdsForTechnician(ctx, bob)), std::vector<std::int64_t>{});
  const auto requirements = wait(CapacityService::requirementsForJob(ctx, job));
  int removed = 0;
  // Only the row with a resource is removed, by its own id, which leaves the brazing requirement.
  for (const auto& row : requirements)
    if (!row["resource_id"].is_null()) {
      wait(CapacityService::removeRequirement(ctx, row["id"].get<std::int64_t>()));
      ++removed;
    }
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(count("job_requirements", "job_id = $1::bigint", {std::to_string(job)}), "1");
}

// The mirrored name is brand, name and model joined by blanks. Each listing mirrors first, so the
// second one shows the new name on a single row and not a second resource beside the first.
TEST_F(CapacityTest, TheMirroredToolFollowsItsRename) {
  const std::string gauge = insert(
      "insert into public.tool_assets (organization_id, barcode, name, brand, model) "
      "values ($1, 'G-1', 'Gauge set', 'Acme', 'G2')",
      {org_});
  const auto ctx = device_->ctx();
  EXPECT_EQ(names(wait(CapacityService::listResources(ctx))),
            (std::vector<std::string>{"specialty_tool:Acme Gauge set G2"}));
  sql("update public.tool_assets set name = 'Gauge kit' where id = $1::bigint", {gauge});
  EXPECT_EQ(names(wait(CapacityService::listResources(ctx))),
            (std::vector<std::string>{"specialty_tool:Acme Gauge kit G2"}));
}

TEST(CapacityRequiredSkills, EachSkillOnceInOrderNamedOrByItsId) {
  // Rows as a requirement listing gives them, with the skill joined in. The second has no skill
  // and is passed over. Skill 12 comes twice and keeps its first entry, "Skill #12", though the
  // later row has a name. Skill 9 has a joined object without a name and also falls back to its
  // id.
  const std::vector<Json> rows = {{{"skill_id", 12}, {"org_skills", nullptr}},
                                  {{"skill_id", nullptr}, {"resource_id", 3}},
                                  {{"skill_id", 4}, {"org_skills", {{"name", "Brazing"}}}},
                                  {{"skill_id", 12}, {"org_skills", {{"name", "Later name"}}}},
                                  {{"skill_id", 9}, {"org_skills", Json::object()}}};
  EXPECT_EQ(CapacityService::requiredSkills(rows),
            (std::vector<std::pair<std::int64_t, std::string>>{
                {12, "Skill #12"}, {4, "Brazing"}, {9, "Skill #9"}}));
  // A skill id that is not a number is an error and is not skipped.
  EXPECT_THROW(CapacityService::requiredSkills({{{"skill_id", "x"}}}), std::runtime_error);
}

// One day with three technicians and three resources, built so that each total can be traced to
// its jobs. The same day is then read for one shop, without a connection and without an
// organization.
TEST_F(CapacityTest, TheDayBoardBooksEachJobOnceOnItsBoardTechnicianAndEveryResource) {
  const base::DateTime day = base::DateTime::local(2027, 6, 2);
  const std::int64_t ann = technician("Ann"), bob = technician("Bob"), cy = technician("Cy");
  const std::int64_t north =
      id("insert into public.organization_locations (organization_id, name) values ($1, 'North')",
         {org_});
  // Only Ann gets a home shop, which decides who is left when the board is narrowed further down.
  sql("update public.technicians set home_organization_location_id = $1::bigint where id = "
      "$2::bigint",
      {std::to_string(north), std::to_string(ann)});
  const std::int64_t wiring = skill("Wiring");
  sql("insert into public.technician_skills (technician_id, skill_id) values "
      "($1::bigint, $2::bigint)",
      {std::to_string(ann), std::to_string(wiring)});
  // The leave starts the day before and ends the day after, so the board's day lies inside it.
  leave(ann, "sick", "2027-06-01", "2027-06-03", "approved");
  const std::string bay = resource("Bay", "workstation");
  const std::string press = resource("Press", "specialty_tool");
  // Inactive, so it must not appear among the board's resources.
  resource("Old lathe", "tool", /*active=*/false);

  // Two jobs without an estimate, both on Ann alone.
  for (const char* name : {"D-1", "D-2"}) assign(dayJob(name, day.add(std::chrono::hours(9))), ann);
  // The crew job has an estimate of 2 hours, two technicians and two resources. Bob is assigned
  // first, and the hours are expected on him only, though Ann is on the job too.
  const std::int64_t crew = dayJob("D-crew", day.add(std::chrono::hours(13)), "2");
  assign(crew, bob);
  assign(crew, ann);
  require(crew, "resource_id", bay);
  require(crew, "resource_id", press);
  // A job with neither technician nor resource. It adds to no total below.
  dayJob("D-free", day.add(std::chrono::hours(15)), "1");
  const auto ctx = device_->ctx();

  const CapacityDayBoard board = wait(CapacityService::loadDayBoard(ctx, day, std::nullopt));
  const auto techs = board.technicians();
  ASSERT_EQ(techs.size(), 3u);  // Z to A
  EXPECT_EQ(techs[0].name, "Cy");
  // Nothing is booked on Cy, yet she has a row: the board lists the whole roster.
  EXPECT_EQ(techs[0].bookedHours, 0);
  EXPECT_EQ(techs[1].name, "Bob");
  EXPECT_EQ(techs[1].bookedHours, 2);
  EXPECT_EQ(techs[1].jobCount(), 1);
  EXPECT_EQ(techs[1].capacityHours, 8);
  EXPECT_EQ(techs[2].name, "Ann");
  // The 3 hours are 1.5 for each job; the crew job's 2 hours are not among them.
  EXPECT_EQ(techs[2].bookedHours, 3);  // two jobs without an estimate
  // Approved leave takes the day's capacity to 0. Ann's booked jobs then need coverage, and she is
  // not reported as overbooked although 3 is more than 0.
  EXPECT_EQ(techs[2].capacityHours, 0);
  EXPECT_EQ(techs[2].leaveBadge, "Off · Sick");
  EXPECT_TRUE(techs[2].needsCoverage());
  EXPECT_FALSE(techs[2].isOverbooked());
  EXPECT_EQ(techs[2].skillNames, (std::vector<std::string>{"Wiring"}));
  const auto resources = board.resources();
  ASSERT_EQ(resources.size(), 2u);
  EXPECT_EQ(resources[0].name, "Bay");
  EXPECT_EQ(resources[0].capacityHours, 8);
  // Each resource carries the crew job's full 2 hours; they are not split between the bay and the
  // press.
  for (const auto& r : resources) {
    EXPECT_EQ(r.bookedHours, 2) << r.name;
    ASSERT_EQ(r.jobCount(), 1) << r.name;
    EXPECT_EQ(r.jobs[0].jobId, "D-crew") << r.name;
  }

  // The shop narrows the technicians only.
  const CapacityDayBoard shop = wait(CapacityService::loadDayBoard(ctx, day, north));
  ASSERT_EQ(shop.technicians().size(), 1u);
  EXPECT_EQ(shop.technicians()[0].name, "Ann");
  EXPECT_EQ(shop.resources().size(), 2u);
  EXPECT_EQ(shop.resources()[0].bookedHours, 2);
  (void)cy;

  // A roster that cannot be read gives the empty board, and the reads that failed beside it are
  // heard of as well: none reaches the unhandled-error handler, also once a later read that
  // started after them has failed too.
  testing::DeadPort port(false);
  // A copy of the context with a client that points at the dead port, so reads through it fail
  // while the device's own client keeps working.
  auto away = ctx;
  away.client = supabase::SupabaseClient::create(port.url(), env_.anonKey);
  // Must exist before the failing calls, so that an error nobody awaited is caught here.
  base::testing::UnhandledErrors unheard;
  // The board swallows the failure and comes back empty, while the two plain listings after it
  // pass theirs on to the caller.
  EXPECT_TRUE(wait(CapacityService::loadDayBoard(away, day, std::nullopt)).rows.empty());
  EXPECT_ANY_THROW(wait(CapacityService::listResources(away)));
  EXPECT_ANY_THROW(wait(CapacityService::listSkills(away)));
  EXPECT_EQ(unheard.messages(), std::vector<std::string>{});
  // The failure the board did not throw is still logged, under a prefix that names the call.
  EXPECT_NE(std::find_if(lines_.begin(), lines_.end(),
                         [](const std::string& l) {
                           return l.rfind("CapacityService.loadDayBoard: ", 0) == 0;
                         }),
            lines_.end());
  // The test made this client itself, so it also disposes of it.
  away.client->dispose();
  auto none = ctx;
  none.organizationId.reset();
  EXPECT_TRUE(wait(CapacityService::loadDayBoard(none, day, std::nullopt)).rows.empty());
}

TEST_F(CapacityTest, TheLeaveIndexHoldsApprovedLeaveLatestFirst) {
  const std::int64_t ann = technician("Ann"), bob = technician("Bob");
  // Four requests against the window from 5 to 11 July. The vacation overlaps its start and the
  // sick day falls on its first day, so both are in. The personal leave is only pending, and the
  // jury duty starts after the window ends.
  leave(ann, "vacation", "2027-07-01", "2027-07-10", "approved");
  leave(bob, "sick", "2027-07-05", "2027-07-05", "auto_approved");
  leave(bob, "personal", "2027-07-04", "2027-07-06", "pending");
  leave(ann, "jury", "2027-07-20", "2027-07-21", "approved");
  // The later date is passed first, and the window is still read as 5 to 11 July.
  const auto index = wait(PtoService::leaveIndex(device_->ctx(), base::DateTime::local(2027, 7, 11),
                                                 base::DateTime::local(2027, 7, 5)));
  ASSERT_EQ(index.leaves().size(), 2u);
  // The sick day starts on 5 July and the vacation on 1 July, so the sick day comes first, though
  // the vacation ends later.
  EXPECT_EQ(index.leaves()[0].technicianId, bob);
  EXPECT_EQ(index.leaves()[0].leaveType, "sick");
  EXPECT_EQ(index.leaves()[0].technicianName, "Bob");
  EXPECT_EQ(index.leaves()[1].technicianId, ann);
  // The last day counts in full: 18:00 on 10 July is still leave.
  EXPECT_TRUE(index.isOff(ann, base::DateTime::local(2027, 7, 10, 18)));
  // Bob's approved day was the 5th. The pending request covers the 6th but does not make him off.
  EXPECT_FALSE(index.isOff(bob, base::DateTime::local(2027, 7, 6)));
  // The date is taken from the local calendar day, so 23:00 does not slip into the next one.
  EXPECT_EQ(PtoService::_isoDate(base::DateTime::local(2027, 1, 2, 23)), "2027-01-02");
}

// The day operations act for the signed-in user's organization, through the app's client.
class TechnicianDaysTest : public CapacityTest {
 protected:
  void SetUp() override {
    CapacityTest::SetUp();
    // Without a backend address there is nothing to sign in to; the base set-up has already dealt
    // with that case.
    if (env_.url.empty()) return;
    // The location service works through the app's global client, so that client is pointed at the
    // test backend first, then signed in, and the organization set last.
    SupaLoom::reinitialize(env_.anonKey, env_.url);
    wait(SupaLoom::client()->auth().signInWithPassword(email_, testing::kDevicePassword));
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = org_, .role = "owner"});
  }
  void TearDown() override {
    // The same condition as in the set-up, so only what was set there is undone. Both are global
    // state, and a later test would otherwise start with this one's organization and client.
    if (!env_.url.empty()) {
      AuthService::instance().setOrganizationContext(std::nullopt);
      SupaLoom::dispose();
    }
    CapacityTest::TearDown();
  }
  static TechnicianLocationService& places() { return TechnicianLocationService::instance(); }
  std::int64_t shop(const std::string& name, const std::string& org = "") {
    return id("insert into public.organization_locations (organization_id, name) values ($1, $2)",
              {org.empty() ? org_ : org, name});
  }
  // Builds the row as the app would hold it. The query gives the home id as text, so it is turned
  // back into a number, and it is left out when null so that the technician has no home.
  TechniciansRow row(std::int64_t tech) {
    Json r =
        sql("select id, full_name, home_organization_location_id from public.technicians "
            "where id = $1::bigint",
            {std::to_string(tech)})[0];
    Json out = {{"id", tech}, {"full_name", r["full_name"]}};
    if (!r["home_organization_location_id"].is_null())
      out["home_organization_location_id"] =
          std::stoll(r["home_organization_location_id"].get<std::string>());
    return TechniciansRow(out);
  }
};

// Where technicians work on a day: a day assignment overrides home and further sites, and there is
// at most one for a technician and a day.
TEST_F(TechnicianDaysTest, AFillInIsTheDaysOnlySiteAndStaysOneRow) {
  const base::DateTime day = base::DateTime::local(2027, 8, 3, 10);
  const std::int64_t north = shop("North"), south = shop("South"), east = shop("East");
  const std::int64_t ann = technician("Ann"), bob = technician("Bob"), cy = technician("Cy");
  // In these calls the location comes before the technician. Both are plain 64-bit numbers, so
  // swapping them would still compile.
  wait(places().setHomeLocation(north, ann));
  wait(places().setHomeLocation(north, bob));
  wait(places().setAllowedLocations({south}, bob));
  // Read after the homes are set, because each row carries the home it had when it was read.
  const std::vector<TechniciansRow> crew = {row(ann), row(bob), row(cy)};

  // Ann gets one site and then another for the same day; the second save must change the first
  // row.
  wait(places().setDayAssignment(day, east, ann));
  wait(places().setDayAssignment(day, north, ann));  // the same row, changed
  // Two saves at once still leave one row.
  auto first = places().setDayAssignment(day, south, cy);
  auto second = places().setDayAssignment(day, east, cy);
  wait(first);
  wait(second);
  EXPECT_EQ(
      count("technician_location_assignments", "technician_id = $1::bigint", {std::to_string(ann)}),
      "1");
  EXPECT_EQ(
      count("technician_location_assignments", "technician_id = $1::bigint", {std::to_string(cy)}),
      "1");
  // One assignment each for Ann and Cy. Bob has none and works from his own sites.
  EXPECT_EQ(wait(places().listDayAssignments(day)).size(), 2u);

  const auto sites = wait(places().locationsForDay(day, crew));
  // Ann has her fill-in site alone. Bob, without one, has his home and his further site together.
  EXPECT_EQ(sites.at(ann), (std::set<std::int64_t>{north}));
  EXPECT_EQ(sites.at(bob), (std::set<std::int64_t>{north, south}));
  // Either of the two saves may have come last, so only the number of sites is certain.
  EXPECT_EQ(sites.at(cy).size(), 1u);
  // The single site for a day: the fill-in for Ann, and for Bob his home rather than his further
  // site.
  const auto one = wait(places().effectiveLocationsForDay(day, crew));
  EXPECT_EQ(one.at(ann), north);
  EXPECT_EQ(one.at(bob), north);

  // Another day: home and further sites; a technician with none has none.
  const base::DateTime next = day.add(std::chrono::hours(24));
  // The assignment held for one day only. Cy has no home, so the next day she has an empty set and
  // no single site, but is still in both maps.
  EXPECT_TRUE(wait(places().locationsForDay(next, crew)).at(cy).empty());
  EXPECT_EQ(wait(places().effectiveLocationsForDay(next, crew)).at(cy), std::nullopt);

  // Cleared twice on purpose: the second call finds nothing to remove and must not throw.
  wait(places().clearDayAssignment(day, ann));
  wait(places().clearDayAssignment(day, ann));
  EXPECT_EQ(wait(places().locationsForDay(day, crew)).at(ann), (std::set<std::int64_t>{north}));
  // Clearing a day leaves the standing further sites as they were.
  EXPECT_EQ(wait(places().listAllowedLocations(bob)), (std::set<std::int64_t>{south}));

  // A shop of another organization is refused.
  const std::string stranger = testing::signUpUser(env_, "days-other");
  const std::string elsewhere = supabase::testing::organizationOwnedBy(env_, stranger, "Other");
  const std::int64_t theirs = shop("Theirs", elsewhere);
  // The save has to fail, and the count after it shows that no row was left behind.
  EXPECT_ANY_THROW(wait(places().setDayAssignment(next, theirs, ann)));
  EXPECT_EQ(count("technician_location_assignments", "organization_location_id = $1::bigint",
                  {std::to_string(theirs)}),
            "0");
}

}  // namespace
}  // namespace app
