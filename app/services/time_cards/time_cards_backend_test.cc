// Time cards against the local backend: punching through a day with the job timer coupled to
// breaks and lunches, the refusals, and every correction path with its status and message, who
// may decide a correction, and what the table's rules refuse to a member.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"
#include "app/services/time_cards/time_card_correction_service.h"
#include "app/services/time_cards/time_card_service.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// The job timer as the time card drives it, with what it was asked.
class FakeJobTimer : public TimeCardJobTimer {
 public:
  // Tests set this directly to stage a timer state. Pausing flips isPaused but leaves isRunning
  // alone, so a paused fake still counts as running, and startPause has to look at both.
  ActiveJobTimerState value;
  std::vector<std::string> calls;
  ActiveJobTimerState state() override { return value; }
  base::Future<void> pause(std::string kind) override {
    calls.push_back("pause " + kind);
    value.isPaused = true;
    value.pauseKind = kind;
    return base::readyFuture();
  }
  base::Future<void> resume() override {
    calls.push_back("resume");
    value.isPaused = false;
    value.pauseKind.reset();
    return base::readyFuture();
  }
};

// Records the interval calls in order as short phrases. Closing a work interval and closing a
// break interval both read "close" plus the session, so only their place in the list tells them
// apart.
class FakeIntervals : public TimeCardIntervals {
 public:
  std::vector<std::string> calls;
  base::Future<void> pauseCurrentInterval(const std::string& s) override {
    return record("close " + s);
  }
  base::Future<void> startBreakInterval(const std::string& s, const std::string& k) override {
    return record("open " + k + " " + s);
  }
  base::Future<void> endBreakInterval(const std::string& s) override {
    return record("close " + s);
  }
  base::Future<void> resumeWorkInterval(const std::string& s) override {
    return record("open work " + s);
  }

 private:
  base::Future<void> record(std::string call) {
    calls.push_back(std::move(call));
    // Already finished when returned, so the service's co_await goes on at once and the log
    // follows the order of its calls.
    return base::readyFuture();
  }
};

// Each test starts signed in as a plain member of the owner's organization, with the fake timer
// and intervals plugged into the shared service. asOwner and asMember switch sides within a test.
class TimeCardsBackendTest : public testing::OwnerBackendTest {
 protected:
  TimeCardsBackendTest() : OwnerBackendTest({.tag = "tc-owner", .organization = "Punch Co"}) {}

  static void SetUpTestSuite() {
    // Away from UTC, so a time sent without its zone would land hours off; and a zone where it
    // is daytime now, so the punches made minutes ago are today's.
    for (const char* zone : {"America/Denver", "Europe/Berlin", "Asia/Tokyo"}) {
      setenv("TZ", zone, 1);
      // The C library takes up the changed TZ here, before the hour is read. At 03:00 UTC in
      // winter Denver shows 20 and is passed over, while Berlin shows 4 and is taken; a punch made
      // 90 minutes earlier is then at 02:30, still the same day.
      tzset();
      const int hour = base::DateTime::now().hour();
      if (hour >= 4 && hour < 20) break;
    }
  }

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before the backend is used.
    if (IsSkipped() || HasFatalFailure()) return;
    memberId_ = signInMember("tc-member");
    // Read while the member's session is the current one; asMember needs the address to sign in
    // again after asOwner.
    memberEmail_ = SupaLoom::client()->auth().currentUser()->email;
    timer_ = std::make_shared<FakeJobTimer>();
    intervals_ = std::make_shared<FakeIntervals>();
    TimeCardService::instance().setJobTimer(timer_);
    TimeCardService::instance().setIntervals(intervals_);
    OrgWorkflowSettingsService::instance().clearCache();
  }
  void TearDown() override {
    // The services live as long as the process, so fakes or cached settings left in them would
    // reach the next test.
    TimeCardService::instance().setJobTimer(nullptr);
    TimeCardService::instance().setIntervals(nullptr);
    OrgWorkflowSettingsService::instance().clearCache();
    OwnerBackendTest::TearDown();
  }

  void signIn(const std::string& email, const std::string& id, const std::string& role) {
    wait(SupaLoom::client()->auth().signInWithPassword(email, kPassword));
    become(id, role);
  }
  void asOwner() { signIn(ownerEmail_, ownerId_, "owner"); }
  void asMember() { signIn(memberEmail_, memberId_, "member"); }

  // Replaces the whole settings column, so keys not named in `json` go back to their defaults and
  // "{}" resets them all. Without clearing the cache the service would go on answering with the
  // former values.
  void settings(const std::string& json) {
    sql("update public.organizations set workflow_settings = $2::jsonb where id = $1::uuid",
        {org_, json});
    OrgWorkflowSettingsService::instance().clearCache();
  }
  // A punch of the member `minutesAgo` minutes ago; its id.
  std::int64_t punch(const std::string& type, int minutesAgo, const std::string& user = "") {
    // Goes straight to the table, past the service and its phase checks, so a test can stage
    // punches in the past. An empty `user` stands for the member.
    const auto rows = sql(
        "insert into public.time_card_punches (organization_id, user_id, punch_type, punched_at) "
        "values ($1::uuid, $2::uuid, $3, now() - make_interval(mins => $4::int)) "
        "returning id::text as id",
        {org_, user.empty() ? memberId_ : user, type, std::to_string(minutesAgo)});
    return std::stoll(rows[0]["id"].get<std::string>());
  }
  // Null once the row is gone, which is how the tests see whether a punch survived. The time comes
  // as whole seconds since the epoch, so it can be compared as a plain number.
  Json punchRow(std::int64_t id) {
    const auto rows =
        sql("select punch_type, user_id::text as user_id, notes, job_session_id, local_job_id, "
            "technician_id::text as technician_id, "
            "extract(epoch from punched_at)::bigint::text as at from public.time_card_punches "
            "where id = $1::bigint",
            {std::to_string(id)});
    return rows.empty() ? Json(nullptr) : rows[0];
  }
  std::int64_t epochOf(std::int64_t id) {
    return std::stoll(punchRow(id)["at"].get<std::string>());
  }
  Json edits() {
    // Oldest first, so back() is the latest correction. The order names e.id because a bare id
    // would mean the text column of the output, where "10" sorts before "9". The two flags arrive
    // as the texts "true" and "false".
    return sql(
        "select id::text as id, kind, status, punch_type, delta_minutes::text as delta, reason, "
        "user_id::text as user_id, requested_by::text as requested_by, "
        "reviewed_by::text as reviewed_by, review_note, "
        "(applied_at is not null)::text as applied, (reviewed_at is not null)::text as reviewed "
        "from public.time_card_punch_edits e where organization_id = $1::uuid order by e.id",
        {org_});
  }
  std::vector<std::string> todayTypes() {
    std::vector<std::string> out;
    const TimeCardStatus status = wait(TimeCardService::instance().getTodayStatus());
    for (const auto& p : status.punches) {
      out.push_back(p.punchType());
    }
    return out;
  }
  // Takes a callable and not a future, so an exception thrown by the call itself is caught just
  // like one that comes out of waiting. An empty string means that nothing was refused.
  template <typename F>
  std::string refusal(F&& f) {
    try {
      wait(f());
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  std::string memberEmail_, memberId_;
  std::shared_ptr<FakeJobTimer> timer_;
  std::shared_ptr<FakeIntervals> intervals_;
};

TEST_F(TimeCardsBackendTest, ADayOfPunchesPausesAndResumesTheJobTimerOfItsBreaks) {
  auto& cards = TimeCardService::instance();
  // This row lets the service find a technician for the member; its id is expected on the lunch
  // punch further down.
  const std::int64_t tech = std::stoll(
      sql("insert into public.technicians (organization_id, full_name, user_id, is_active) "
          "values ($1::uuid, 'Mo', $2, true) returning id::text as id",
          {org_, memberId_})[0]["id"]
          .get<std::string>());
  // Yesterday's open shift is not today's.
  punch("clock_in", 60 * 30);
  // The punch above is 30 hours old, longer than even a 25-hour day, so it lies before today's
  // midnight whatever the hour.
  EXPECT_EQ(wait(cards.getTodayStatus()).phase, TimeCardPhase::clockedOut);
  EXPECT_EQ(refusal([&] { return cards.clockOut(); }), "Not clocked in.");
  EXPECT_EQ(refusal([&] { return cards.startLunch(); }), "Clock in before starting a break.");

  EXPECT_EQ(wait(cards.clockIn()).phase, TimeCardPhase::working);
  // Refused actions write nothing: the list of today's punches checked after the clock-out holds
  // only the four that were accepted.
  EXPECT_EQ(refusal([&] { return cards.clockIn(); }), "Already clocked in.");
  EXPECT_EQ(refusal([&] { return cards.endLunch(); }), "Not on lunch.");

  // Running and not paused, the one state in which starting a break or lunch touches the timer.
  timer_->value = ActiveJobTimerState{.localJobId = "JOB-7", .sessionId = "S1", .isRunning = true};
  const TimeCardStatus lunch = wait(cards.startLunch());
  EXPECT_EQ(lunch.phase, TimeCardPhase::onLunch);
  EXPECT_EQ(lunch.pausedJobSessionId, "S1");
  // The work interval is closed before the lunch interval opens, both for the session the timer
  // was on.
  EXPECT_EQ(intervals_->calls, (std::vector<std::string>{"close S1", "open lunch S1"}));
  EXPECT_EQ(timer_->calls, (std::vector<std::string>{"pause lunch"}));
  // The status lists the punches sorted, so the last one is the lunch start just made.
  const Json row = punchRow(lunch.punches.back().id());
  EXPECT_EQ(row["job_session_id"], "S1");
  EXPECT_EQ(row["local_job_id"], "JOB-7");
  EXPECT_EQ(row["user_id"], memberId_);
  EXPECT_EQ(row["technician_id"], std::to_string(tech));
  EXPECT_EQ(refusal([&] { return cards.startBreak(); }), "Already on break or lunch.");
  // On lunch, only ending the lunch is accepted: endPause wants the exact phase, not just any
  // pause.
  EXPECT_EQ(refusal([&] { return cards.endBreak(); }), "Not on a break.");

  // Clocking out ends the lunch first and gives the timer back; the timer keeps running after.
  const TimeCardStatus out = wait(cards.clockOut());
  EXPECT_EQ(out.phase, TimeCardPhase::clockedOut);
  // One clockOut call made the last two punches, the lunch end ahead of the clock-out.
  EXPECT_EQ(todayTypes(),
            (std::vector<std::string>{"clock_in", "lunch_start", "lunch_end", "clock_out"}));
  EXPECT_EQ(timer_->calls, (std::vector<std::string>{"pause lunch", "resume"}));
  EXPECT_EQ(intervals_->calls.back(), "open work S1");
  // The clock-in time outlives the clock-out, for a screen that shows the finished day.
  EXPECT_TRUE(out.clockedInAt);

  // A timer paused for another session stays paused; one paused before the break resumes.
  wait(cards.clockIn());
  // A fresh state, as the pause and resume above have already changed the fake's flags.
  timer_->value = ActiveJobTimerState{.localJobId = "JOB-7", .sessionId = "S1", .isRunning = true};
  wait(cards.startBreak());
  // The break punch carries S1 while the timer is now on S2, so ending the break must leave the
  // timer paused and still end the break itself.
  timer_->value.sessionId = "S2";
  wait(cards.endBreak());
  EXPECT_TRUE(timer_->value.isPaused);
  timer_->calls.clear();
  wait(cards.startLunch());  // the timer is already paused: no session on the punch
  EXPECT_TRUE(timer_->calls.empty());
  // The lunch punch has no session to compare, so the timer on S2 is resumed although this lunch
  // did not pause it.
  EXPECT_EQ(wait(cards.endLunch()).phase, TimeCardPhase::working);
  EXPECT_EQ(timer_->calls, (std::vector<std::string>{"resume"}));

  // The organization context is still set, so the call gets past the organization check and stops
  // at the missing user.
  AuthService::instance().setCurrentUser(std::nullopt);
  EXPECT_EQ(refusal([&] { return cards.getTodayStatus(); }), "Sign in required.");
}

TEST_F(TimeCardsBackendTest, EveryCorrectionPathGivesItsStatusAndMessage) {
  auto& c = TimeCardCorrectionService::instance();
  const auto now = base::DateTime::now();
  const auto minutesAgo = [&](int m) { return now.subtract(std::chrono::minutes(m)); };
  struct Expect {
    std::string status;
    bool applied;
  };

  // Inside the limit: a reason is still asked for by default.
  std::int64_t p = punch("clock_in", 60);
  // A reason made only of blanks counts as none, and the refusal comes before anything is written.
  auto o = wait(c.requestMove(minutesAgo(50), minutesAgo(60), p, "clock_in", "  "));
  EXPECT_EQ(o.message, "Say what happened before sending this.");
  EXPECT_FALSE(o.applied);
  EXPECT_TRUE(edits().empty());
  // Old and new times are built from the stored second, so the change is exactly 10 minutes and
  // the moved punch must land at `before` plus 600 seconds.
  const std::int64_t before = epochOf(p);
  o = wait(c.requestMove(
      base::DateTime::fromMicrosecondsSinceEpoch(before * 1'000'000).add(std::chrono::minutes(10)),
      base::DateTime::fromMicrosecondsSinceEpoch(before * 1'000'000), p, "clock_in", " Forgot "));
  EXPECT_EQ(o.message, "Time card updated.");
  EXPECT_TRUE(o.applied);
  EXPECT_EQ(epochOf(p), before + 600);
  Json e = edits().back();
  EXPECT_EQ(e["status"], "auto_approved");
  EXPECT_EQ(e["applied"], "true");
  // The blanks around the reason are trimmed before it is stored.
  EXPECT_EQ(e["reason"], "Forgot");
  EXPECT_EQ(e["kind"], "move");
  EXPECT_EQ(e["requested_by"], memberId_);

  // Over the limit, and the same eight days off: filed, not applied.
  for (const int minutes : {40, 8 * 24 * 60}) {
    SCOPED_TRACE(minutes);
    // Read anew in each round. The first request is not applied, so the second starts from the
    // same punch time.
    const std::int64_t at = epochOf(p);
    const auto old = base::DateTime::fromMicrosecondsSinceEpoch(at * 1'000'000);
    o = wait(c.requestMove(old.subtract(std::chrono::minutes(minutes)), old, p, "clock_in",
                           "Came early"));
    EXPECT_EQ(o.message, "Sent for approval. " + std::to_string(minutes) +
                             "m is over the 15m limit, so a manager has to agree to it.");
    EXPECT_FALSE(o.applied);
    EXPECT_EQ(epochOf(p), at);
    e = edits().back();
    EXPECT_EQ(e["status"], "pending");
    EXPECT_EQ(e["applied"], "false");
    // The punch would move to an earlier time, yet the difference is stored and shown as a
    // positive number: 40, and 11520 for the eight days.
    EXPECT_EQ(e["delta"], std::to_string(minutes));
  }

  // Without the reason rule only an over-the-limit change asks for one.
  settings(R"({"time_change_require_reason": false})");
  // From 60 to 100 minutes ago is a change of 40, over the default limit of 15. The empty reason
  // is refused although the rule that asks for one is off.
  o = wait(c.requestMove(minutesAgo(100), minutesAgo(60), p, "clock_in", ""));
  EXPECT_EQ(o.message,
            "This is 40m, over the 15m your company allows without approval. Explain what "
            "happened.");
  // Every change reviewed: a small one waits too.
  settings(
      R"({"time_change_require_all_approval": true, "time_change_auto_approve_threshold_minutes": 20.7})");
  // About 5 minutes back is well inside the limit of 20.7, so only the rule that every change is
  // reviewed can hold this one up. The limit is given with a fraction to show that such a value is
  // accepted.
  o = wait(c.requestAdd("break_start", minutesAgo(5), "Forgot"));
  EXPECT_EQ(o.message, "Sent for approval. Your company has a manager check every time change.");
  EXPECT_EQ(edits().back()["status"], "pending");
  // Back to the defaults, so the undo below waits because it is an undo and not because of the
  // settings.
  settings("{}");

  // An undo always waits, and the punch stays.
  o = wait(c.undoLastPunch("Pressed by mistake"));
  EXPECT_EQ(o.message, "Marked under review. The punch stays until a manager agrees.");
  e = edits().back();
  EXPECT_EQ(e["kind"], "remove");
  EXPECT_EQ(e["status"], "pending");
  // The break start asked for above was only filed and never became a punch, so the clock-in is
  // still the one an undo picks. It must be there until someone approves.
  EXPECT_FALSE(punchRow(p).is_null());

  // mine() keeps to the newest five.
  const auto mine = wait(c.mine());
  // Five corrections are on file by now: the applied move, two waiting moves, the add and the
  // undo. The undo comes first, so the list runs from the newest.
  ASSERT_EQ(mine.size(), 5u);
  EXPECT_EQ(mine.front().kind, PunchEditKind::remove);

  // A write the backend refuses is not reported as sent.
  AuthService::instance().setOrganizationContext(OrganizationContext{
      .organizationId = "00000000-0000-4000-8000-000000000001", .role = "member"});
  // The context names an organization the member does not belong to, so the request passes the
  // service's own checks and the database turns it down.
  o = wait(c.requestAdd("clock_out", minutesAgo(1), "Left"));
  EXPECT_EQ(o.message, "Could not send that. Try again.");
  // Without an organization the answer is a message in the outcome, not an exception as in
  // TimeCardService.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(c.requestAdd("clock_out", minutesAgo(1), "Left")).message,
            "Sign in before changing a time card.");
}

// With no punch today the service answers with a sentence instead of filing a removal that points
// at nothing.
TEST_F(TimeCardsBackendTest, NoUndoWithoutPunchesToday) {
  EXPECT_EQ(wait(TimeCardCorrectionService::instance().undoLastPunch("x")).message,
            "There is nothing to undo today.");
}

TEST_F(TimeCardsBackendTest, OnlyOwnersAndAdminsDecideAndTheirOwnChangesApplyAtOnce) {
  auto& c = TimeCardCorrectionService::instance();
  const auto now = base::DateTime::now();
  const std::int64_t p = punch("clock_in", 90);
  // An hour back is over the 15-minute limit and an undo always waits, so both requests end up
  // pending.
  wait(c.requestAdd("clock_out", now.subtract(std::chrono::minutes(60)), "Left at noon"));
  wait(c.undoLastPunch("Wrong button"));
  // Members may see the waiting list; what they may not do is decide on it.
  ASSERT_EQ(wait(c.pending()).size(), 2u);

  // A member can neither review through the service nor change the status behind it.
  const auto waiting = wait(c.pending());
  for (const auto& r : waiting) {
    EXPECT_EQ(wait(c.review(true, r)),
              "Only owners and admins can approve or decline corrections.");
  }
  // Goes around the service and writes to the table as the member, so the refusal has to come from
  // the database's own rules.
  auto update = SupaLoom::client()->from("time_card_punch_edits");
  update.update({{"status", "approved"}}).eq("organization_id", org_);
  EXPECT_THROW(wait(update.execute()), std::exception);
  auto forged = SupaLoom::client()->from("time_card_punch_edits");
  // A correction that is born approved must be refused as well, or a member could skip the review
  // by inserting one.
  forged.insert({{"organization_id", org_},
                 {"user_id", memberId_},
                 {"kind", "add"},
                 {"punch_type", "clock_in"},
                 {"status", "approved"}});
  EXPECT_THROW(wait(forged.execute()), std::exception);
  // Nor touch another's punches.
  const std::int64_t owners = punch("clock_in", 30, ownerId_);
  auto move = SupaLoom::client()->from("time_card_punches");
  const std::int64_t ownersAt = epochOf(owners);
  // An update of a row the member may not change raises no error here; it just matches nothing.
  // The stored time is therefore compared instead of expecting an exception.
  move.update({{"punched_at", now.toUtc().toIso8601String()}}).eq("id", owners);
  wait(move.execute());
  EXPECT_EQ(epochOf(owners), ownersAt);
  auto drop = SupaLoom::client()->from("time_card_punches");
  // The same holds for the delete: the call succeeds, and only the surviving row shows that it had
  // no effect.
  drop.deleteRows().eq("id", owners);
  wait(drop.execute());
  EXPECT_FALSE(punchRow(owners).is_null());
  auto theirs = SupaLoom::client()->from("time_card_punches");
  // An insert for someone else has no row to pass over, so this one does raise an error.
  theirs.insert({{"organization_id", org_},
                 {"user_id", ownerId_},
                 {"punch_type", "clock_in"},
                 {"punched_at", now.toUtc().toIso8601String()}});
  EXPECT_THROW(wait(theirs.execute()), std::exception);

  asOwner();
  auto pending = wait(c.pending());
  ASSERT_EQ(pending.size(), 2u);
  // The list has the newest request first, so the undo stands ahead of the add filed before it.
  const PunchEditRequest undo = pending[0], add = pending[1];
  ASSERT_EQ(undo.kind, PunchEditKind::remove);
  ASSERT_EQ(add.kind, PunchEditKind::add);
  // Null means that the decision was saved. Declining a removal leaves the punch where it is.
  EXPECT_EQ(wait(c.review(false, undo)), std::nullopt);
  EXPECT_FALSE(punchRow(p).is_null());
  EXPECT_EQ(wait(c.review(true, add)), std::nullopt);
  // Deciding it again (a second tap, another admin's stale list) changes nothing.
  EXPECT_EQ(wait(c.review(true, add)), "Request already reviewed.");
  // This copy of the request still says pending, so the refusal has to rest on the stored status.
  // Were the local copy believed, approving the declined undo would now delete the punch.
  EXPECT_EQ(wait(c.review(true, undo)), "Request already reviewed.");
  EXPECT_FALSE(punchRow(p).is_null());
  const Json added =
      sql("select user_id::text as user_id, notes, technician_id from public.time_card_punches "
          "where organization_id = $1::uuid and punch_type = 'clock_out'",
          {org_});
  // Exactly one clock-out, although the add was approved twice.
  ASSERT_EQ(added.size(), 1u);
  // The punch belongs to the member who asked, not to the owner who approved it. The technician is
  // null, as this test gives the member no roster row.
  EXPECT_EQ(added[0]["user_id"], memberId_);
  EXPECT_EQ(added[0]["notes"], "Added by correction");
  EXPECT_TRUE(added[0]["technician_id"].is_null());
  // Ordered from the oldest, the other way round from pending(): row 0 is the add and row 1 the
  // undo.
  const Json rows = edits();
  EXPECT_EQ(rows[0]["status"], "approved");
  EXPECT_EQ(rows[0]["applied"], "true");
  EXPECT_EQ(rows[1]["status"], "rejected");
  EXPECT_EQ(rows[1]["reviewed_by"], ownerId_);
  EXPECT_EQ(rows[1]["reviewed"], "true");
  EXPECT_EQ(rows[1]["applied"], "false");
  EXPECT_TRUE(wait(c.pending()).empty());

  // The owner's own change applies at once and is logged as theirs.
  const std::int64_t own = punch("clock_in", 45, ownerId_);
  const CorrectionOutcome o =
      wait(c.requestMove(now, now.subtract(std::chrono::minutes(45)), own, "clock_in", ""));
  // A move of 45 minutes with no reason, which for a member would be over the limit and refused.
  // For the owner neither the limit nor the reason rule applies.
  EXPECT_EQ(o.message, "Time card updated.");
  EXPECT_TRUE(o.applied);
  const Json log = edits().back();
  // Stored as "approved" and not "auto_approved", which marks a member's change within the limit.
  // The empty reason is kept as null.
  EXPECT_EQ(log["status"], "approved");
  EXPECT_EQ(log["review_note"], "Applied by an admin");
  EXPECT_TRUE(log["reason"].is_null());
  EXPECT_EQ(log["applied"], "true");

  // Failures reach the screen as their sentences.
  asMember();
  wait(c.requestAdd("clock_in", now.subtract(std::chrono::minutes(50)), "Forgot"));
  asOwner();
  auto waitingNow = wait(c.pending());
  ASSERT_EQ(waitingNow.size(), 1u);
  PunchEditRequest broken = waitingNow[0];
  // The database cannot take this text as a user id, so the approval fails while it is being
  // carried out, and the caller gets a sentence instead of the database's error.
  broken.userId = "not a user id";
  EXPECT_EQ(wait(c.review(true, broken)), "Could not save that decision.");
  AuthService::instance().setOrganizationContext(OrganizationContext{
      .organizationId = "00000000-0000-4000-8000-000000000001", .role = "owner"});
  // The role in the context says owner, but the database does not go by that and refuses the
  // write. The wording differs from a member's failed request, since nothing was to be sent for
  // approval.
  EXPECT_EQ(wait(c.requestAdd("clock_in", now, "")).message, "Could not save that. Try again.");
  AuthService::instance().setCurrentUser(std::nullopt);
  // The request was decided long ago, yet the answer is about signing in: that check comes before
  // the request's status is looked at.
  EXPECT_EQ(wait(c.review(true, add)), "Not signed in.");
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST_F(TimeCardsBackendTest, TimeChangeSettingsAreKeptPerOrganizationUntilRefreshed) {
  auto& service = OrgWorkflowSettingsService::instance();
  settings(R"({"time_change_auto_approve_threshold_minutes": 30})");
  EXPECT_EQ(wait(service.getSettings()).timeChangeAutoApproveThresholdMinutes, 30);
  // Changed behind the service and without clearing its cache, so the next read must still give
  // 30, and only the read that asks for a refresh gives 45.
  sql("update public.organizations set workflow_settings = "
      "'{\"time_change_auto_approve_threshold_minutes\": 45}'::jsonb where id = $1::uuid",
      {org_});
  EXPECT_EQ(wait(service.getSettings()).timeChangeAutoApproveThresholdMinutes, 30);
  EXPECT_EQ(wait(service.getSettings(true)).timeChangeAutoApproveThresholdMinutes, 45);

  // Another organization's settings are never served from this one's cache; one whose row
  // cannot be read gives the defaults, and they are not kept.
  const std::string other = supabase::testing::organizationOwnedBy(*env_, ownerEmail_, "Other");
  sql("update public.organizations set workflow_settings = "
      "'{\"time_change_require_reason\": false}'::jsonb where id = $1::uuid",
      {other});
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = other, .role = "member"});
  // The member does not belong to the other organization yet, so its row stays hidden and the
  // defaults come back: a limit of 15 and a required reason, not the 45 cached for the first one.
  const OrgWorkflowSettings unseen = wait(service.getSettings());
  EXPECT_EQ(unseen.timeChangeAutoApproveThresholdMinutes, 15);
  EXPECT_TRUE(unseen.timeChangeRequireReason);
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "values ($1::uuid, $2::uuid, 'member')",
      {other, memberId_});
  // Read without asking for a refresh. Had the defaults been cached after the failed read, this
  // would still say that a reason is required.
  EXPECT_FALSE(wait(service.getSettings()).timeChangeRequireReason);
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = org_, .role = "member"});
  // Back in the first organization its own 45 is given again, untouched by the visit to the other.
  EXPECT_EQ(wait(service.getSettings()).timeChangeAutoApproveThresholdMinutes, 45);
}

using TimeCardsRowCapTest = testing::RowCapped<TimeCardsBackendTest>;

// More corrections waiting than one answer of the server holds: the owner sees every one.
TEST_F(TimeCardsRowCapTest, PendingCorrectionsPastTheRowCapAreListed) {
  // One statement files all the requests, each a minute further back than the last. The status is
  // not named, so the column's default applies, and the owner's list below shows that it counts as
  // waiting.
  sql("insert into public.time_card_punch_edits (organization_id, user_id, requested_by, kind, "
      "punch_type, new_punched_at, reason) select $1::uuid, $2::uuid, $2::uuid, 'add', "
      "'clock_out', now() - make_interval(mins => g), 'Forgot ' || g "
      "from generate_series(1, $3::int) g",
      {org_, memberId_, std::to_string(pastCap())});
  asOwner();
  // The exact count matters: an answer cut off at the server's cap would come up short, and pages
  // that overlap would give too many.
  EXPECT_EQ(wait(TimeCardCorrectionService::instance().pending()).size(),
            static_cast<std::size_t>(pastCap()));
}

}  // namespace
}  // namespace app
