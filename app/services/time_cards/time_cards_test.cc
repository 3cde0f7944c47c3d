// The pure parts of time cards: the time change rule, the day's phase and worked minutes from a
// sequence of punches, the local day's window across daylight-saving changes, the company's
// time-change settings and correction rows read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/services/settings/org_workflow_settings_service.h"
#include "app/services/time_cards/time_card_correction_service.h"
#include "app/services/time_cards/time_card_service.h"
#include "app/services/time_cards/time_change_policy.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;

// Pins the process to one daylight-saving zone, because the tests build local times and the day
// tests compare them with fixed UTC strings.
class TimeCardsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "America/New_York", 1);
    // The C library keeps the zone it has already loaded, so it must be told to read TZ again
    // before a local time is built.
    tzset();
  }
};

TEST_F(TimeCardsTest, PolicyFilesEachChangeByRoleLimitAndSettings) {
  // Fields stand in the order of the arguments to file(), followed by the three expected results.
  struct Case {
    const char* name;
    long long minutes;
    bool admin, alwaysReview, needReason;
    long long threshold;
    bool force, reasonWhenPending;
    const char* status;
    bool applies, reason;
  };
  // The rows sit on the edges of the rule: 15 against a limit of 15 applies and 16 waits. A limit
  // of -1 holds back even a change of 0 minutes, since 0 <= -1 is false. The two "every change
  // reviewed" rows differ just in reasonWhenPending, which alone decides whether a reason is asked
  // for there.
  const std::vector<Case> cases = {
      {"at the limit", 15, false, false, true, 15, false, true, "auto_approved", true, true},
      {"one over", 16, false, false, true, 15, false, true, "pending", false, true},
      {"forced review of nothing", 0, false, false, false, 15, true, true, "pending", false, true},
      {"every change reviewed, correction", 1, false, true, false, 15, false, true, "pending",
       false, true},
      {"every change reviewed, duration", 1, false, true, false, 15, false, false, "pending", false,
       false},
      {"admin at the strictest", 900, true, true, true, 0, true, true, "approved", true, false},
      {"no reason setting, inside", 10, false, false, false, 15, false, true, "auto_approved", true,
       false},
      {"no reason setting, over", 40, false, false, false, 15, false, true, "pending", false, true},
      {"eight days", 8 * 24 * 60, false, false, true, 15, false, true, "pending", false, true},
      {"negative limit", 0, false, false, false, -1, false, false, "pending", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All seven arguments are passed, so the defaults of the last two are not exercised here.
    const TimeChangeFiling f =
        TimeChangePolicy::file(c.minutes, c.admin, c.alwaysReview, c.needReason, c.threshold,
                               c.force, c.reasonWhenPending);
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(f.appliesNow, c.applies);
    EXPECT_EQ(f.reasonRequired, c.reason);
  }
}

struct P {
  const char* type;
  const char* at;  // local "HH:MM" on 2026-06-10
  std::int64_t id;
  // Defaulted so that a row may leave it out; rows() then writes no session key at all.
  const char* session = nullptr;
};

// Reads the minutes from the fourth character, so the hour needs two digits: "08:30" gives 8 and
// 30, while "8:30" would give 8 and 0.
DateTime onDay(const char* hhmm, int day = 10) {
  const int h = std::atoi(hhmm), m = std::atoi(hhmm + 3);
  return DateTime::local(2026, 6, day, h, m);
}

// Turns the short punches into database-style rows in the order given, without sorting, so that
// the service's own ordering is what gets tested. Times go in as UTC text: "10:15" on this summer
// day is stored as 14:15Z.
std::vector<TimeCardPunchesRow> rows(const std::vector<P>& punches) {
  std::vector<TimeCardPunchesRow> out;
  for (const P& p : punches) {
    Json row = {{"id", p.id},
                {"punch_type", p.type},
                {"punched_at", onDay(p.at).toUtc().toIso8601String()}};
    if (p.session) row["job_session_id"] = p.session;
    out.emplace_back(row);
  }
  return out;
}

TEST_F(TimeCardsTest, PunchSequencesGiveThePhaseTheMinutesAndThePausedSession) {
  struct Case {
    const char* name;
    std::vector<P> punches;
    // Closes a stretch of work that is still open. Once the last punch has stopped the count, a
    // later value adds nothing.
    const char* now;
    TimeCardPhase phase;
    // Sum of the working stretches: in at 08:00, break from 10:00 to 10:15 and now 11:00 gives 120
    // + 45 = 165.
    std::int64_t minutes;
    // The latest clock-in, kept after clocking out; with shifts starting at 08:00 and 13:00 it is
    // 13:00.
    const char* clockedInAt;  // nullptr: none
    const char* paused;       // nullptr: none
  };
  using enum TimeCardPhase;
  // Phase and minutes can part ways: a break_end after clocking out leaves the phase clockedOut,
  // yet counting resumes, so 60 minutes up to 09:00 plus 30 from 10:00 gives 90. Any end punch
  // resumes work, whichever pause it names, and an unknown type changes nothing. With now at
  // 07:00, before the 08:00 clock-in, the total is 0 and not -60.
  const std::vector<Case> cases = {
      {"nothing yet", {}, "11:00", clockedOut, 0, nullptr, nullptr},
      {"back from a break",
       {{"clock_in", "08:00", 1}, {"break_start", "10:00", 2}, {"break_end", "10:15", 3}},
       "11:00",
       working,
       165,
       "08:00",
       nullptr},
      {"clocked out keeps the clock-in",
       {{"clock_in", "08:00", 1},
        {"break_start", "10:00", 2},
        {"break_end", "10:15", 3},
        {"clock_out", "12:00", 4}},
       "13:00",
       clockedOut,
       225,
       "08:00",
       nullptr},
      {"given out of order",
       {{"clock_out", "12:00", 4},
        {"break_end", "10:15", 3},
        {"clock_in", "08:00", 1},
        {"break_start", "10:00", 2}},
       "13:00",
       clockedOut,
       225,
       "08:00",
       nullptr},
      {"same time ordered by id",
       {{"clock_out", "09:00", 8}, {"clock_in", "09:00", 7}},
       "10:00",
       clockedOut,
       0,
       "09:00",
       nullptr},
      {"lunch that paused a session",
       {{"clock_in", "08:00", 1}, {"lunch_start", "12:00", 2, "S1"}},
       "12:30",
       onLunch,
       240,
       "08:00",
       "S1"},
      {"a later pause without a session clears it",
       {{"clock_in", "08:00", 1},
        {"break_start", "09:00", 2, "S1"},
        {"break_end", "09:10", 3},
        {"break_start", "10:00", 4}},
       "10:30",
       onBreak,
       110,
       "08:00",
       nullptr},
      {"clock-out clears the paused session",
       {{"clock_in", "08:00", 1}, {"break_start", "09:00", 2, "S1"}, {"clock_out", "09:30", 3}},
       "10:00",
       clockedOut,
       60,
       "08:00",
       nullptr},
      {"an end need not match its start",
       {{"clock_in", "08:00", 1}, {"lunch_start", "12:00", 2}, {"break_end", "12:30", 3}},
       "13:30",
       working,
       300,
       "08:00",
       nullptr},
      {"an end after clocking out counts again but stays out",
       {{"clock_in", "08:00", 1}, {"clock_out", "09:00", 2}, {"break_end", "10:00", 3}},
       "10:30",
       clockedOut,
       90,
       "08:00",
       nullptr},
      {"two shifts",
       {{"clock_in", "08:00", 1}, {"clock_out", "10:00", 2}, {"clock_in", "13:00", 3}},
       "14:00",
       working,
       180,
       "13:00",
       nullptr},
      {"unknown type ignored",
       {{"clock_in", "08:00", 1}, {"meal_start", "09:00", 2}},
       "10:00",
       working,
       120,
       "08:00",
       nullptr},
      {"clock behind the punches",
       {{"clock_in", "08:00", 1}},
       "07:00",
       working,
       0,
       "08:00",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TimeCardStatus s = TimeCardService::instance().statusFromPunches(rows(c.punches));
    EXPECT_EQ(s.phase, c.phase);
    // Counts over the punches the status returns, which are already in order, and not over the raw
    // input.
    EXPECT_EQ(TimeCardService::workedMinutesFromPunches(s.punches, onDay(c.now)), c.minutes);
    // Must stop the test on a mismatch, because the next line dereferences the optional.
    ASSERT_EQ(s.clockedInAt.has_value(), c.clockedInAt != nullptr);
    if (c.clockedInAt) EXPECT_EQ(*s.clockedInAt, onDay(c.clockedInAt));
    // The null case is mapped to nullopt first, since a std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(s.pausedJobSessionId, c.paused ? std::optional<std::string>(c.paused) : std::nullopt);
    // Starts at 1 to compare neighbours, so an empty or single-punch list passes without a
    // comparison.
    for (std::size_t i = 1; i < s.punches.size(); ++i) {
      EXPECT_LE(s.punches[i - 1].punchedAt(), s.punches[i].punchedAt());
    }
  }
  // The loop above accepts equal times in either order, so the tie-break by id is checked
  // separately: id 7 must come before id 8 although it was given second.
  const TimeCardStatus tie = TimeCardService::instance().statusFromPunches(
      rows({{"clock_out", "09:00", 8}, {"clock_in", "09:00", 7}}));
  EXPECT_EQ(tie.punches.front().id(), 7);
}

TEST_F(TimeCardsTest, LabelsKnownTypesAndShowsOthersAsTheyAre) {
  // The last pair has no label of its own and must come back unchanged, not empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"clock_in", "Clock in"},    {"clock_out", "Clock out"},     {"break_start", "Break start"},
      {"break_end", "Break end"},  {"lunch_start", "Lunch start"}, {"lunch_end", "Lunch end"},
      {"meal_start", "meal_start"}};
  for (const auto& [type, label] : cases) EXPECT_EQ(TimeCardService::punchLabel(type), label);
}

TEST_F(TimeCardsTest, TheDayIsTheLocalCalendarDayAlsoAcrossDaylightSaving) {
  struct Case {
    const char* name;
    DateTime at;
    const char* startUtc;
    const char* endUtc;
  };
  // The end is the next local midnight, not the start plus 24 hours. On 1 November the day runs
  // from 04:00Z to 05:00Z the next day, 25 hours; on 8 March from 05:00Z to 04:00Z, 23 hours. The
  // UTC input, 02:00Z on 11 June, is 22:00 on 10 June locally and so belongs to the 10th.
  const std::vector<Case> cases = {
      {"summer", DateTime::local(2026, 6, 10, 12), "2026-06-10T04:00:00.000Z",
       "2026-06-11T04:00:00.000Z"},
      {"fall back: 25 hours", DateTime::local(2026, 11, 1, 23, 30), "2026-11-01T04:00:00.000Z",
       "2026-11-02T05:00:00.000Z"},
      {"spring forward: 23 hours", DateTime::local(2026, 3, 8, 0, 10), "2026-03-08T05:00:00.000Z",
       "2026-03-09T04:00:00.000Z"},
      {"last minute of the year", DateTime::local(2026, 12, 31, 23, 59), "2026-12-31T05:00:00.000Z",
       "2027-01-01T05:00:00.000Z"},
      {"given in UTC", DateTime::utc(2026, 6, 11, 2), "2026-06-10T04:00:00.000Z",
       "2026-06-11T04:00:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TimeCardService::dayStart(c.at).toUtc().toIso8601String(), c.startUtc);
    EXPECT_EQ(TimeCardService::dayEnd(c.at).toUtc().toIso8601String(), c.endUtc);
  }
}

TEST_F(TimeCardsTest, TimeChangeSettingsFallBackToTheirDefaults) {
  struct Case {
    const char* name;
    Json json;
    long long threshold;
    bool all, reason;
  };
  // Missing, null and wrongly typed values give the defaults of 15, false and true. Numbers are
  // kept but fitted to whole minutes: 20.7 becomes 20, and 1e300, far beyond a long long, is
  // capped at 10^15.
  const std::vector<Case> cases = {
      {"empty", Json::object(), 15, false, true},
      {"not an object", Json(nullptr), 15, false, true},
      {"nulls",
       Json::parse(R"({"time_change_auto_approve_threshold_minutes":null,)"
                   R"("time_change_require_all_approval":null,)"
                   R"("time_change_require_reason":null})"),
       15, false, true},
      {"set",
       Json::parse(R"({"time_change_auto_approve_threshold_minutes":30,)"
                   R"("time_change_require_all_approval":true,)"
                   R"("time_change_require_reason":false})"),
       30, true, false},
      {"fraction cut off", Json::parse(R"({"time_change_auto_approve_threshold_minutes":20.7})"),
       20, false, true},
      {"huge", Json::parse(R"({"time_change_auto_approve_threshold_minutes":1e300})"),
       1'000'000'000'000'000, false, true},
      {"text ignored", Json::parse(R"({"time_change_auto_approve_threshold_minutes":"30"})"), 15,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OrgWorkflowSettings s = OrgWorkflowSettings::fromJson(c.json);
    EXPECT_EQ(s.timeChangeAutoApproveThresholdMinutes, c.threshold);
    EXPECT_EQ(s.timeChangeRequireAllApproval, c.all);
    EXPECT_EQ(s.timeChangeRequireReason, c.reason);
  }
}

TEST_F(TimeCardsTest, CorrectionRowsReadBackWithTheirDefaults) {
  const PunchEditRequest r = PunchEditRequest::fromRow(Json::parse(
      R"({"id":4,"user_id":"u1","kind":"add","status":"auto_approved","punch_id":null,)"
      R"("punch_type":"clock_in","new_punched_at":"2026-06-10T12:00:00+00:00","reason":"x"})"));
  EXPECT_EQ(r.kind, PunchEditKind::add);
  EXPECT_TRUE(r.wasApplied());
  EXPECT_FALSE(r.punchId);
  ASSERT_TRUE(r.newPunchedAt);
  // The text carries a +00:00 offset but is read back as local time; the next check shows that the
  // instant is unchanged, 12:00Z being 08:00 here.
  EXPECT_FALSE(r.newPunchedAt->isUtc());
  EXPECT_EQ(*r.newPunchedAt, DateTime::utc(2026, 6, 10, 12));

  // Each entry is a raw piece of JSON with its own quotes, which lets a real null be tried beside
  // the strings. "Remove" shows that case matters: it falls back to move like any unknown kind.
  for (const char* kind : {R"("something")", "null", R"("Remove")"}) {
    SCOPED_TRACE(kind);
    // The row has no status and an unreadable time, and still loads, as pending and without a new
    // time.
    const PunchEditRequest other = PunchEditRequest::fromRow(
        Json::parse(std::string(R"({"id":5,"kind":)") + kind + R"(,"new_punched_at":"soon"})"));
    EXPECT_EQ(other.kind, PunchEditKind::move);
    EXPECT_EQ(other.status, "pending");
    EXPECT_TRUE(other.isPending());
    EXPECT_FALSE(other.newPunchedAt);
  }
  // What stored() writes must be read back as the same kind; otherwise the fallback would quietly
  // turn it into a move.
  for (PunchEditKind k : {PunchEditKind::move, PunchEditKind::remove, PunchEditKind::add}) {
    EXPECT_EQ(PunchEditKinds::fromString(PunchEditKinds::stored(k)), k);
  }
  // The id is the field a row cannot do without: here its absence throws, while the rows above
  // load without a user or punch type.
  EXPECT_THROW(PunchEditRequest::fromRow(Json::parse(R"({"kind":"add"})")), std::invalid_argument);
}

}  // namespace
}  // namespace app
