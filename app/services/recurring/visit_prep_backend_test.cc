// A visit's preparation against the local backend: the office reads it back and moves it by hand,
// confirmation recording when and how, and never reaches another organization's job.
#include <gtest/gtest.h>

#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/recurring/visit_prep_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Visits are inserted and read back by SQL, apart from the service under test, so a check of the
// stored row does not rest on the service's own reading.
class VisitPrepBackendTest : public testing::OwnerBackendTest {
 protected:
  VisitPrepBackendTest()
      : OwnerBackendTest({.tag = "prep-owner", .organization = "Prep Co", .otherOrganization = true}) {}

  VisitPrepService& service() { return VisitPrepService::instance(); }

  // An empty status is stored as null through nullif. The note and the deadline are fixed values
  // that the reading test expects back.
  std::int64_t newVisit(const std::string& org, const std::string& status = "awaiting") {
    return std::stoll(value(
        "insert into public.jobs (organization_id, job_id, title, status, prep_status, prep_note, "
        "prep_deadline) values ($1::uuid, gen_random_uuid()::text, 'Spring visit', 'scheduled', "
        "nullif($2, ''), 'Move the car', '2027-03-05T15:30:00Z') returning id::text",
        {org, status}));
  }
  // status/via/whether a confirmation time is kept
  std::string stored(std::int64_t job) {
    // Nulls become '-', so a fresh awaiting visit reads "awaiting/-/false" and one string
    // comparison covers all three columns.
    return value(
        "select coalesce(prep_status, '-') || '/' || coalesce(prep_confirmed_via, '-') || '/' || "
        "(prep_confirmed_at is not null)::text from public.jobs where id = $1::bigint",
        {std::to_string(job)});
  }
};

TEST_F(VisitPrepBackendTest, ReadsTheRowAndNothingForAMissingJob) {
  const auto job = newVisit(org_);
  const auto prep = wait(service().forJob(job));
  ASSERT_TRUE(prep);
  EXPECT_EQ(prep->id, job);
  EXPECT_EQ(prep->status, VisitPrepStatus::awaiting);
  EXPECT_EQ(prep->note, "Move the car");
  ASSERT_TRUE(prep->deadline);
  // Compared as instants, so the zone the deadline was parsed into does not matter.
  EXPECT_EQ(prep->deadline->microsecondsSinceEpoch(),
            base::DateTime::parse("2027-03-05T15:30:00Z").microsecondsSinceEpoch());
  EXPECT_FALSE(wait(service().forJob(job + 100000)));
}

TEST_F(VisitPrepBackendTest, StaffMovesAreStoredWithHowTheyWereMade) {
  const struct {
    const char* from;
    VisitPrepStatus to;
    const char* stored;
  } kCases[] = {
      {"awaiting", VisitPrepStatus::confirmed, "confirmed/staff/true"},
      {"blocked", VisitPrepStatus::confirmed, "confirmed/staff/true"},
      {"awaiting", VisitPrepStatus::notRequired, "not_required/-/false"},
      {"blocked", VisitPrepStatus::notRequired, "not_required/-/false"},
  };
  // Each move starts from a visit of its own, so no confirmation left by an earlier case can show
  // up in a later one. A visit set to notRequired must hold neither a method nor a time.
  for (const auto& c : kCases) {
    const auto job = newVisit(org_, c.from);
    EXPECT_EQ(wait(service().set(job, c.to)), std::nullopt) << c.from;
    EXPECT_EQ(stored(job), c.stored) << c.from;
  }
}

TEST_F(VisitPrepBackendTest, AnotherOrganizationsJobAndUnknownStatesAreRefused) {
  const auto theirs = newVisit(otherOrg_);
  // The row exists, yet the refusal is worded as for a missing job and reading it gives nothing
  // either, so the caller is not told that it is there.
  const auto refused = wait(service().set(theirs, VisitPrepStatus::confirmed));
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, "That job no longer exists.");
  EXPECT_EQ(stored(theirs), "awaiting/-/false");
  EXPECT_FALSE(wait(service().forJob(theirs)));

  const auto ours = newVisit(org_);
  // Sent straight to the procedure, because set takes a VisitPrepStatus and not free text.
  // "Confirmed" shows that case matters. The defaults given to value() are wrong answers, so a
  // missing key fails the checks too.
  for (const Json& status : {Json("waived"), Json("Confirmed"), Json()}) {
    const Json answer = wait(SupaLoom::client()->rpc(
        "set_visit_prep", {{"p_job_id", ours}, {"p_status", status}, {"p_via", "staff"}}));
    EXPECT_EQ(answer.value("ok", true), false) << status.dump();
    EXPECT_EQ(answer.value("error", ""), "That is not a preparation state.");
  }
  EXPECT_EQ(stored(ours), "awaiting/-/false");
}

}  // namespace
}  // namespace app
