// Timesheets read from the local backend: the embeds, sessions placed by their recorder when the
// device sent no technician, the week's edges in New York, other organizations' time, and what
// members and outsiders read.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/timesheets/timesheet_service.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::DateTime;
using supabase::testing::wait;

class TimesheetBackendTest : public testing::OwnerBackendTest {
 protected:
  TimesheetBackendTest()
      : OwnerBackendTest(
            {.tag = "ts-owner", .organization = "Time Co", .otherOrganization = true}) {}

  static void SetUpTestSuite() {
    setenv("TZ", "America/New_York", 1);
    tzset();
  }
  static void TearDownTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Another organization with time in the same week.
    otherJob_ = newJob(otherOrg_, "Not ours");
  }

  // The client's signed-in user with that role in the organization, member or not.
  void become(const std::string& role) {
    AuthService::instance().setCurrentUser(*SupaLoom::client()->auth().currentUser());
    actAs(role);
  }
  std::string newJob(const std::string& org, const std::string& title) {
    return value(
        "insert into public.jobs (organization_id, job_id, title, status) "
        "values ($1::uuid, gen_random_uuid()::text, $2, 'in_progress') returning id::text",
        {org, title});
  }
  std::string technician(const std::string& name, const std::string& rate,
                         const std::string& userId = "") {
    return value(
        "insert into public.technicians (organization_id, full_name, hourly_rate, is_active, "
        "user_id) values ($1::uuid, $2, $3::float8, true, nullif($4, '')::uuid) "
        "returning id::text",
        {org_, name, rate, userId});
  }
  // A session as a device pushes it: no technician, the recorder's user id.
  void session(const std::string& job, const DateTime& start, int minutes,
               const std::string& technicianId = "", const std::string& userId = "") {
    sql("insert into public.job_sessions (session_id, job_id, technician_id, user_id, start_time, "
        "end_time, duration_minutes) values (gen_random_uuid()::text, $1::bigint, "
        "nullif($2, '')::bigint, nullif($3, '')::uuid, $4::timestamptz, "
        "$4::timestamptz + make_interval(mins => $5::int), $5::int)",
        {job, technicianId, userId, start.toUtc().toIso8601String(), std::to_string(minutes)});
  }

  std::string otherJob_;
};

TEST_F(TimesheetBackendTest, WeekOfSummariesPlacesDeviceSessionsAndKeepsToTheWeek) {
  const std::string job = newJob(org_, "Boiler, basement");
  const std::string ana = technician("Ana", "20", ownerId_);
  const std::string ben = technician("Ben", "30");
  // The autumn week of 2026: Monday 26 October to Monday 2 November, 169 hours.
  const DateTime week = TimesheetService::weekStart(DateTime::local(2026, 10, 28));
  const DateTime end = TimesheetService::weekEnd(week);
  for (int day = 26; day <= 30; ++day)
    session(job, DateTime::local(2026, 10, day, 8), 540, "", ownerId_);
  session(job, DateTime::local(2026, 11, 1, 0, 30), 240, ben);     // across the change
  session(job, DateTime::local(2026, 11, 1, 23, 59, 30), 1, ben);  // the week's last minute
  session(job, DateTime::local(2026, 11, 2), 60, ben);             // next week
  session(job, DateTime::local(2026, 10, 25, 23, 59), 60, ben);    // week before
  session(job, DateTime::local(2026, 10, 27, 9), 15);              // nobody
  session(otherJob_, DateTime::local(2026, 10, 27, 9), 600);

  auto summaries = wait(TimesheetService::instance().buildSummaries(week, end));
  ASSERT_EQ(summaries.size(), 3u);
  EXPECT_EQ(summaries[0].name, "Ana");
  EXPECT_EQ(summaries[0].entries.size(), 5u);
  EXPECT_EQ(summaries[0].totalPay().toString(2), "950.00");
  EXPECT_EQ(summaries[0].entries.front().title, "Boiler, basement");
  EXPECT_EQ(summaries[1].name, "Ben");
  ASSERT_EQ(summaries[1].entries.size(), 2u);
  EXPECT_EQ(summaries[1].entries[0].date(), "2026-11-01");  // newest first
  EXPECT_EQ(summaries[1].entries[1].startLabel(), "12:30 AM");
  EXPECT_EQ(summaries[1].totalHours().toString(2), "4.02");
  EXPECT_EQ(summaries[2].name, "Unassigned");
  EXPECT_EQ(summaries[2].totalHours().toString(2), "0.25");

  const std::string csv = TimesheetService::buildCsv(summaries, week);
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "TIMESHEET DETAIL — Week 10/26/2026 to 11/01/2026");
  EXPECT_NE(csv.find("Ana,40.00,5.00,45.00,20.00,800.00,150.00,950.00\n"), std::string::npos);
  EXPECT_NE(csv.find("Ben,2026-11-01,\"Boiler, basement\",12:30 AM,3:30 AM,4.00,\n"),
            std::string::npos)
      << csv;
}

// The service asks no role: a member reads what the backend lets members read, someone outside
// the organization reads nothing, and without an organization nothing is asked.
TEST_F(TimesheetBackendTest, TheBackendDecidesWhatEachUserReads) {
  const std::string job = newJob(org_, "Deck");
  const DateTime week = TimesheetService::weekStart(DateTime::local(2026, 1, 7));
  const DateTime end = TimesheetService::weekEnd(week);
  session(job, DateTime::local(2026, 1, 7, 9), 60, technician("Cy", "40"));
  for (const char* role : {"member", "technician"}) {
    SCOPED_TRACE(role);
    const std::string email = signUp(std::string("ts-") + role);
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "select $1::uuid, id, $2 from auth.users where email = $3",
        {org_, role, email});
    become(role);
    const auto summaries = wait(TimesheetService::instance().buildSummaries(week, end));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].name, "Cy");
    EXPECT_EQ(summaries[0].totalHours().toString(2), "1.00");
  }
  signUp("ts-stranger");
  become("admin");  // a context that names the organization, without being in it
  EXPECT_TRUE(wait(TimesheetService::instance().buildSummaries(week, end)).empty());
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(TimesheetService::instance().buildSummaries(week, end)).empty());
}

TEST_F(TimesheetBackendTest, ASessionNeverNamesAnotherOrganizationsTechnician) {
  const std::string job = newJob(org_, "Deck");
  const std::string theirs = value(
      "insert into public.technicians (organization_id, full_name, is_active) "
      "values ($1::uuid, 'Theirs', true) returning id::text",
      {otherOrg_});
  // Another organization's technician is never linked; the session itself still syncs, unassigned.
  session(job, DateTime::local(2026, 1, 7, 8), 60, theirs);
  EXPECT_EQ(value("select count(*)::text from public.job_sessions where job_id = $1::bigint "
                  "and technician_id is null",
                  {job}),
            "1");
  // A removed technician leaves the session in, unassigned.
  const std::string gone = technician("Gone", "10");
  session(job, DateTime::local(2026, 1, 7, 9), 60, gone);
  sql("delete from public.technicians where id = $1::bigint", {gone});
  EXPECT_EQ(value("select count(*)::text from public.job_sessions where job_id = $1::bigint "
                  "and technician_id is null",
                  {job}),
            "2");
}

}  // namespace
}  // namespace app
