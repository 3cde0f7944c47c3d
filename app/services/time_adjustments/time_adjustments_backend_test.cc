// Session duration changes against the local backend and a real local database: what each user
// files and what is applied where, the refusals, reviews, and what the backend itself refuses a
// member.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/time_adjustments/time_adjustment_service.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

constexpr std::int64_t kTwoHours = 7'200'000;

// Session ids unique across test processes against the same backend.
std::string nextId(const std::string& prefix) {
  // Seeded once per process from the system's random device. The helpers look a session up by its
  // id alone, not by organization, so two runs must not produce the same one.
  static std::mt19937_64 random{std::random_device{}()};
  return prefix + std::to_string(random() % 1'000'000'000'000);
}

// Runs the service as an owner or a member of one organization, with the backend read back through
// sql() and the device's database through db_. The helpers come in pairs: localSession and
// localDuration for a session kept here, remoteSession and remoteMinutes for one only the backend
// holds. request() shows what was filed, so a test can compare the filing with what became of the
// session.
class TimeAdjustmentsBackendTest : public testing::OwnerBackendTest {
 protected:
  TimeAdjustmentsBackendTest()
      : OwnerBackendTest({.tag = "adj-owner", .organization = "Adjust Co"}) {}
  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or a fatal failure only leaves the function it occurs in, so control comes back here
    // after the base SetUp and has to be stopped before org_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    job_ = value(
        "insert into public.jobs (organization_id, job_id, title, status) "
        "values ($1::uuid, gen_random_uuid()::text, 'Fence', 'in_progress') returning id::text",
        {org_});
    // The settings service is shared by the whole process, so a cached answer from an earlier test
    // could otherwise decide this one's limit and reason rule.
    OrgWorkflowSettingsService::instance().clearCache();
  }
  void TearDown() override {
    OwnerBackendTest::TearDown();
    OrgWorkflowSettingsService::instance().clearCache();
  }

  // A closed session of `ms` on this device.
  std::string localSession(std::int64_t ms) {
    const std::string id = nextId("s");
    wait(SQLiteManager::instance().insertClosedJobSession(id, "JOB-1", "Framing",
                                                          {.startIso = "2026-12-01T14:00:00.000Z",
                                                           .startMs = 1'796'140'800'000,
                                                           .endIso = "2026-12-01T16:00:00.000Z",
                                                           .endMs = 1'796'140'800'000 + ms,
                                                           .durationMs = ms}));
    return id;
  }
  // No value means this device has no such session. Where a row exists, the helper also checks
  // that synced is 0, so reading a duration checks at the same time that the session is still
  // marked for its push.
  std::optional<std::int64_t> localDuration(const std::string& sessionId) {
    const auto rows = wait(db_.db().rawQuery(
        "select duration, synced from local_job_sessions where session_id = ?", {sessionId}));
    if (rows.empty()) return std::nullopt;
    EXPECT_EQ(rows[0]["synced"].asInteger(), 0) << "a changed session waits for its push";
    return rows[0]["duration"].asInteger();
  }
  // A session another device timed: only its backend row is here.
  std::string remoteSession(int minutes) {
    const std::string id = nextId("r");
    sql("insert into public.job_sessions (organization_id, session_id, job_id, start_time, "
        "end_time, duration_minutes) values ($1::uuid, $2, $3::bigint, now() - interval '3 hours', "
        "now() - interval '1 hour', $4::int)",
        {org_, id, job_, std::to_string(minutes)});
    return id;
  }
  std::string remoteMinutes(const std::string& sessionId) {
    return value("select duration_minutes::text from public.job_sessions where session_id = $1",
                 {sessionId});
  }
  // The one request of a session, as the backend holds it.
  Json request(const std::string& sessionId) {
    // Ids, numbers and booleans are cast to text, so the tests compare with strings such as "12"
    // and "true" and turn an id back with std::stoll before a review. The two timestamps are
    // reduced to whether they are set, since their values depend on the clock.
    const auto rows = sql(
        "select id::text as id, status, reason, delta_minutes::text as delta, "
        "old_value_ms::text as old_ms, new_value_ms::text as new_ms, review_note, "
        "requested_by::text as requested_by, reviewed_by::text as reviewed_by, "
        "(reviewed_at is not null)::text as reviewed, (applied_at is not null)::text as applied, "
        "adjustment_type, job_id from public.time_adjustment_requests where session_id = $1",
        {sessionId});
    EXPECT_EQ(rows.size(), 1u) << sessionId;
    return rows.empty() ? Json::object() : rows[0];
  }
  std::size_t requestsOf(const std::string& sessionId) {
    return sql("select id from public.time_adjustment_requests where session_id = $1", {sessionId})
        .size();
  }
  std::optional<std::string> submit(std::int64_t newMs, std::int64_t oldMs,
                                    const std::string& reason, const std::string& sessionId) {
    return wait(TimeAdjustmentService::instance().submitSessionDurationChange("JOB-1", newMs, oldMs,
                                                                              reason, sessionId));
  }

  testing::ManagedDatabase db_;
  std::string job_;
};

// Walks the filing rule through its edges with a fresh session per case. The limit is 15 minutes
// here: a member's change of 12 or of exactly 15 is approved and applied at once, and one of 30
// waits. The 1 ms case shows the rounding up to a whole minute. The admin's 28,800,000 ms come to
// 480 minutes, far past the limit and without a reason, and are applied all the same.
TEST_F(TimeAdjustmentsBackendTest, EachUserFilesWhatTheRuleGivesAndOnlyApprovedChangesApply) {
  struct Case {
    std::string name;
    bool admin;
    std::int64_t oldMs, newMs;
    std::string reason;
    std::string status, delta, reviewNote;
    bool applied;
  };
  const std::vector<Case> cases{
      {"member within the limit", false, kTwoHours, 7'920'000, "  forgot to stop  ",
       "auto_approved", "12", "Auto-approved (\u226415 min)", true},
      {"member at the limit", false, kTwoHours, kTwoHours - 900'000, "lunch", "auto_approved", "15",
       "Auto-approved (\u226415 min)", true},
      {"member over the limit", false, kTwoHours, 9'000'000, "left late", "pending", "30", "",
       false},
      {"one millisecond is a minute", false, 3'600'000, 3'600'001, "typo", "auto_approved", "1",
       "Auto-approved (\u226415 min)", true},
      {"admin without a reason", true, kTwoHours, 36'000'000, "", "approved", "480",
       "Applied by an admin", true},
  };
  const std::string memberId = signInMember();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.admin ? signInOwner() : become(memberId, "member");
    const std::string session = localSession(c.oldMs);
    EXPECT_EQ(submit(c.newMs, c.oldMs, c.reason, session), std::nullopt);
    const Json row = request(session);
    EXPECT_EQ(row["status"], c.status);
    EXPECT_EQ(row["delta"], c.delta);
    EXPECT_EQ(
        row["reason"],
        c.admin ? "" : std::string(c.reason == "  forgot to stop  " ? "forgot to stop" : c.reason));
    EXPECT_EQ(row["old_ms"], std::to_string(c.oldMs));
    EXPECT_EQ(row["new_ms"], std::to_string(c.newMs));
    EXPECT_EQ(row["adjustment_type"], "session_duration");
    EXPECT_EQ(row["job_id"], "JOB-1");
    EXPECT_EQ(row["requested_by"], c.admin ? ownerId_ : memberId);
    EXPECT_EQ(row["review_note"].is_null() ? "" : row["review_note"].get<std::string>(),
              c.reviewNote);
    EXPECT_EQ(row["reviewed"], c.status == "pending" ? "false" : "true");
    EXPECT_EQ(row["applied"], c.applied ? "true" : "false");
    // A pending change must leave the session at its old duration; the request alone holds the new
    // one.
    EXPECT_EQ(localDuration(session), c.applied ? c.newMs : c.oldMs);
  }
}

// Each refusal is isolated. 12 minutes is within the limit, so the blank reason is the only thing
// in the way of the first change; the second has a reason, so the sign-in check must be what stops
// it. The request rows are counted as well, since a refusal after the insert would leave one
// behind.
TEST_F(TimeAdjustmentsBackendTest, RefusalsWriteNothing) {
  const std::string session = localSession(kTwoHours);
  signInMember();
  EXPECT_EQ(submit(7'920'000, kTwoHours, "   ", session), "A reason is required for time changes.");
  EXPECT_EQ(requestsOf(session), 0u);
  EXPECT_EQ(localDuration(session), kTwoHours);

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(submit(7'920'000, kTwoHours, "a reason", session), "Not signed in.");
  EXPECT_EQ(requestsOf(session), 0u);
}

// The limit and the reason rule come from the organization's workflow_settings. A fraction is cut
// off: 20.7 acts as 20, so 20 minutes is auto-approved with 20 in the note, while 21 is pending.
// The empty reasons pass because the setting turns the requirement off.
TEST_F(TimeAdjustmentsBackendTest, CompanySettingsDecideTheLimitAndTheReason) {
  sql("update public.organizations set workflow_settings = $2::jsonb where id = $1::uuid",
      {org_, R"({"time_change_auto_approve_threshold_minutes": 20.7,
                 "time_change_require_reason": false})"});
  signInMember();
  const std::string within = localSession(kTwoHours), over = localSession(kTwoHours);
  EXPECT_EQ(submit(kTwoHours + 20 * 60'000, kTwoHours, "", within), std::nullopt);
  EXPECT_EQ(request(within)["review_note"], "Auto-approved (\u226420 min)");
  EXPECT_EQ(submit(kTwoHours + 21 * 60'000, kTwoHours, "", over), std::nullopt);
  EXPECT_EQ(request(over)["status"], "pending");

  // This replaces the whole document, so the earlier limit and reason setting are gone and the
  // submission below gives a reason again.
  sql("update public.organizations set workflow_settings = $2::jsonb where id = $1::uuid",
      {org_, R"({"time_change_require_all_approval": true})"});
  // Without this the next submission could still run on the cached 20-minute settings, and its one
  // minute would be auto-approved.
  OrgWorkflowSettingsService::instance().clearCache();
  const std::string small = localSession(kTwoHours);
  EXPECT_EQ(submit(kTwoHours + 60'000, kTwoHours, "one minute", small), std::nullopt);
  EXPECT_EQ(request(small)["status"], "pending");
  EXPECT_EQ(localDuration(small), kTwoHours);
}

// 30 minutes is over the limit, so both changes start as pending with their sessions still at two
// hours. The member is refused and the row stays pending. The owner then approves one and rejects
// the other: the first session moves to 9,000,000 ms, the second keeps 7,200,000. A later
// rejection of the approved row is refused, so an applied change keeps its status.
TEST_F(TimeAdjustmentsBackendTest, ReviewAppliesAnApprovalOnceAndRefusesTheRest) {
  const std::string approved = localSession(kTwoHours), declined = localSession(kTwoHours);
  signInMember();
  ASSERT_EQ(submit(9'000'000, kTwoHours, "left late", approved), std::nullopt);
  ASSERT_EQ(submit(9'000'000, kTwoHours, "left late", declined), std::nullopt);
  const std::int64_t approvedId = std::stoll(request(approved)["id"].get<std::string>());
  const std::int64_t declinedId = std::stoll(request(declined)["id"].get<std::string>());
  auto& service = TimeAdjustmentService::instance();
  EXPECT_EQ(wait(service.reviewRequest(true, approvedId)),
            "Only admins can review time adjustments.");
  EXPECT_EQ(request(approved)["status"], "pending");

  signInOwner();
  EXPECT_EQ(wait(service.reviewRequest(true, approvedId)), std::nullopt);
  EXPECT_EQ(wait(service.reviewRequest(false, declinedId)), std::nullopt);
  struct Outcome {
    std::string session, status;
    bool applied;
    std::int64_t duration;
  };
  for (const Outcome& o : std::vector<Outcome>{{approved, "approved", true, 9'000'000},
                                               {declined, "rejected", false, kTwoHours}}) {
    SCOPED_TRACE(o.status);
    const Json row = request(o.session);
    EXPECT_EQ(row["status"], o.status);
    EXPECT_EQ(row["reviewed_by"], ownerId_);
    EXPECT_EQ(row["reviewed"], "true");
    EXPECT_TRUE(row["review_note"].is_null());
    EXPECT_EQ(row["applied"], o.applied ? "true" : "false");
    EXPECT_EQ(localDuration(o.session), o.duration);
  }
  EXPECT_EQ(wait(service.reviewRequest(false, approvedId)), "Request already reviewed.");
  EXPECT_EQ(request(approved)["status"], "approved");
  EXPECT_EQ(wait(service.reviewRequest(true, 999'999'999)), "Request not found.");
}

// A session timed on another device is changed on its backend row; one on this device only
// locally, reaching the backend with its next push.
TEST_F(TimeAdjustmentsBackendTest, AChangeReachesTheSessionWhereverItIsKept) {
  const std::string memberId = signInMember();
  // No local row matches, so the service updates the backend's session: 7,920,000 ms is 132
  // minutes. The missing local duration afterwards shows that no copy was made on this device.
  const std::string remote = remoteSession(120);
  ASSERT_EQ(submit(7'920'000, kTwoHours, "forgot to stop", remote), std::nullopt);
  EXPECT_EQ(remoteMinutes(remote), "132");
  EXPECT_EQ(request(remote)["applied"], "true");
  EXPECT_EQ(localDuration(remote), std::nullopt);

  // A review takes the same route later: the backend keeps 120 until the owner approves, then
  // 9,000,000 ms becomes 150.
  const std::string pending = remoteSession(120);
  ASSERT_EQ(submit(9'000'000, kTwoHours, "left late", pending), std::nullopt);
  EXPECT_EQ(remoteMinutes(pending), "120");
  signInOwner();
  ASSERT_EQ(wait(TimeAdjustmentService::instance().reviewRequest(
                true, std::stoll(request(pending)["id"].get<std::string>()))),
            std::nullopt);
  EXPECT_EQ(remoteMinutes(pending), "150");
  EXPECT_EQ(request(pending)["applied"], "true");

  // Held in both places, the session changes only locally: 5,400,000 ms here, still 120 minutes in
  // the backend. The owner is still signed in, so neither the empty reason nor the 30 minutes
  // stops it.
  const std::string here = localSession(kTwoHours);
  sql("insert into public.job_sessions (organization_id, session_id, job_id, duration_minutes) "
      "values ($1::uuid, $2, $3::bigint, 120)",
      {org_, here, job_});
  ASSERT_EQ(submit(5'400'000, kTwoHours, "", here), std::nullopt);
  EXPECT_EQ(localDuration(here), 5'400'000);
  EXPECT_EQ(remoteMinutes(here), "120");

  // Kept nowhere: the change is recorded but nothing says it was applied.
  const std::string nowhere = nextId("g");
  ASSERT_EQ(submit(5'400'000, kTwoHours, "", nowhere), std::nullopt);
  EXPECT_EQ(request(nowhere)["status"], "approved");
  EXPECT_EQ(request(nowhere)["applied"], "false");
  (void)memberId;
}

// The owner files both changes, without the reason a member would need, and a member then reads
// them: the list is not limited to one's own requests or to admins.
TEST_F(TimeAdjustmentsBackendTest, TheListIsTheOrganizationsNewestFirstForEveryone) {
  const std::string first = localSession(kTwoHours), second = localSession(kTwoHours);
  ASSERT_EQ(submit(kTwoHours + 60'000, kTwoHours, "", first), std::nullopt);
  ASSERT_EQ(submit(kTwoHours + 120'000, kTwoHours, "", second), std::nullopt);
  const std::string otherOwner = signUp("adj-other");
  supabase::testing::organizationOwnedBy(*env_, otherOwner, "Other Co");

  signInMember();
  const auto rows = wait(TimeAdjustmentService::instance().listRequests());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["session_id"], second);
  EXPECT_EQ(rows[1]["session_id"], first);

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(TimeAdjustmentService::instance().listRequests()).empty());
}

// What a member's own client could send past the app: each is refused by the backend.
TEST_F(TimeAdjustmentsBackendTest, TheBackendRefusesAMemberEveryReview) {
  // Two members get a pending request each, and the one signed in last sends the writes below.
  // That way the attempts cover both a member's own row and someone else's.
  const std::string other = signInMember();
  const std::string othersSession = localSession(kTwoHours);
  ASSERT_EQ(submit(9'000'000, kTwoHours, "left late", othersSession), std::nullopt);
  const std::string othersId = request(othersSession)["id"].get<std::string>();

  const std::string member = signInMember();
  const std::string mine = localSession(kTwoHours);
  ASSERT_EQ(submit(9'000'000, kTwoHours, "left late", mine), std::nullopt);
  const std::string mineId = request(mine)["id"].get<std::string>();

  // With the status pending, 30 minutes and 9,000,000 ms this is a row the member may truthfully
  // file; the attempts below bend the status, the size or the requester.
  const auto base = [&](const std::string& status, int delta, std::int64_t newMs) {
    return Json{{"organization_id", org_}, {"session_id", mine},
                {"job_id", "JOB-1"},       {"old_value_ms", kTwoHours},
                {"new_value_ms", newMs},   {"delta_minutes", delta},
                {"reason", "x"},           {"status", status},
                {"requested_by", member}};
  };
  Json approvedInsert = base("approved", 30, 9'000'000);
  Json bigAuto = base("auto_approved", 30, 9'000'000);
  // Names the submitter as reviewer, as the service does for an auto-approved row, so that a
  // missing reviewer is not what gets it refused.
  bigAuto["reviewed_by"] = member;
  // Claims 1 minute where the durations differ by 1,800,000 ms, which is 30 minutes, so the
  // refusal has to come from comparing the two.
  Json understated = base("auto_approved", 1, 9'000'000);
  understated["reviewed_by"] = member;
  Json forOther = base("pending", 30, 9'000'000);
  forOther["requested_by"] = other;

  struct Write {
    std::string name;
    std::function<base::Future<Json>()> send;
  };
  const auto insert = [](Json v) {
    return [v] {
      auto q = SupaLoom::client()->from("time_adjustment_requests");
      q.insert(v).select("id");
      return supabase::jsonOf(q.list());
    };
  };
  const auto update = [](std::string id, Json v) {
    return [id, v] {
      auto q = SupaLoom::client()->from("time_adjustment_requests");
      // Asking for the id back makes a silent refusal visible: an update whose row a policy hides
      // raises no error and returns no rows.
      q.update(v).eq("id", std::stoll(id)).select("id");
      return supabase::jsonOf(q.list());
    };
  };
  const std::vector<Write> writes{
      {"insert as approved", insert(approvedInsert)},
      {"insert over the limit as auto-approved", insert(bigAuto)},
      {"insert with the size understated", insert(understated)},
      {"insert for another member", insert(forOther)},
      {"approve own", update(mineId, {{"status", "approved"}})},
      {"reject own", update(mineId, {{"status", "rejected"}})},
      {"set own reviewer", update(mineId, {{"reviewed_by", member}})},
      {"mark own pending as applied", update(mineId, {{"applied_at", "2026-12-16T06:00:00Z"}})},
      {"approve another's", update(othersId, {{"status", "approved"}})},
      {"delete own",
       [mineId] {
         auto q = SupaLoom::client()->from("time_adjustment_requests");
         q.deleteRows().eq("id", std::stoll(mineId)).select("id");
         return supabase::jsonOf(q.list());
       }},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.name);
    bool refused = false;
    // A refusal takes two forms: a PostgrestException, as for an insert that breaks a policy, or
    // an empty answer. An exception of another type is not counted as one.
    try {
      const Json rows = wait(w.send());
      refused = rows.is_array() && rows.empty();  // a policy that hides the row
    } catch (const supabase::PostgrestException&) {
      refused = true;
    }
    EXPECT_TRUE(refused);
  }
  // The rows are read again because the answers alone do not prove that nothing changed. The count
  // of 2 is the two requests filed at the start, so no insert left a row.
  EXPECT_EQ(request(mine)["status"], "pending");
  EXPECT_EQ(request(mine)["applied"], "false");
  EXPECT_EQ(request(othersSession)["status"], "pending");
  EXPECT_EQ(
      sql("select id from public.time_adjustment_requests where organization_id = $1::uuid", {org_})
          .size(),
      2u);
}

}  // namespace
}  // namespace app
