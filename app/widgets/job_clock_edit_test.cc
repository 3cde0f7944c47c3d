// Clock fixes: the bounds of a corrected or missed session, the work left after moving a clock,
// and the rows the service writes (or refuses to write) in a real local database.
#include "app/widgets/job_clock_edit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "base/clock.h"
#include "base/run_loop.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using E = JobClockEditError;

// A fixed now, passed into each check, keeps the bounds independent of the real clock.
const base::DateTime kNow = base::DateTime::utc(2026, 12, 10, 15, 0);

// Cases sit in pairs on either side of a limit, such as 60 s and 61 s ahead for the end, so a
// changed comparison or unit shows up.
TEST(JobClockEditTest, ClosedAndOpenBounds) {
  struct Case {
    const char* what;
    base::DateTime start, end;
    // nullopt means the times are accepted.
    std::optional<E> closed;
  } cases[] = {
      {"an hour ending now", kNow.subtract(1h), kNow, std::nullopt},
      {"end equal to start", kNow.subtract(1h), kNow.subtract(1h), E::endBeforeStart},
      {"end before start", kNow.subtract(1h), kNow.subtract(2h), E::endBeforeStart},
      {"start in the future", kNow.add(1s), kNow.add(1h), E::startInFuture},
      {"end 60 s ahead is accepted", kNow.subtract(1h), kNow.add(60s), std::nullopt},
      {"end 61 s ahead", kNow.subtract(1h), kNow.add(61s), E::endInFuture},
      {"exactly 7 days", kNow.subtract(24h * 7), kNow, std::nullopt},
      {"7 days and 1 ms", kNow.subtract(24h * 7 + 1ms), kNow, E::spanTooLong},
      {"8 days", kNow.subtract(24h * 8), kNow, E::spanTooLong},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JobClockEdit::validateClosed(c.start, c.end, kNow), c.closed) << c.what;

  EXPECT_EQ(JobClockEdit::validateOpenStart(kNow.subtract(1h), kNow), std::nullopt);
  // An open session may start at this very moment; only a later start is refused, and 1 ms is
  // enough.
  EXPECT_EQ(JobClockEdit::validateOpenStart(kNow, kNow), std::nullopt);
  EXPECT_EQ(JobClockEdit::validateOpenStart(kNow.add(1ms), kNow), E::startInFuture);
  // The week limit is inclusive here too, with 1 ms more refused on the next line.
  EXPECT_EQ(JobClockEdit::validateOpenStart(kNow.subtract(24h * 7), kNow), std::nullopt);
  EXPECT_EQ(JobClockEdit::validateOpenStart(kNow.subtract(24h * 7 + 1ms), kNow), E::spanTooLong);
}

TEST(JobClockEditTest, WorkAfterAClockMove) {
  // The old clock for all closed cases. Work below 120 min therefore implies breaks: 90 min of
  // work means 30 min of them.
  const base::DateTime s = kNow.subtract(4h), e = kNow.subtract(2h);  // 2 h span
  struct Case {
    const char* what;
    // nullopt stands for a session without a stored duration. The case using it starts from the
    // 120 min span and loses 30 min to the later start, which leaves 90.
    std::optional<std::int64_t> oldWork;
    base::DateTime newStart, newEnd;
    // Expected work in milliseconds. The inverted case swaps start and end: 60 - 120 - 120 is
    // negative, so it ends at 0.
    std::int64_t want;
  } cases[] = {
      {"end 30 min later adds 30 min", 90 * 60'000, s, e.add(30min), 120 * 60'000},
      {"capped at the new span", 120 * 60'000, s, e.add(30min), 150 * 60'000},
      {"start 15 min earlier adds 15 min", 60 * 60'000, s.subtract(15min), e, 75 * 60'000},
      {"no stored duration: the old span", std::nullopt, s.add(30min), e, 90 * 60'000},
      {"shrunk below the breaks: 0", 10 * 60'000, s.add(90min), e, 0},
      {"inverted span: 0", 60 * 60'000, e, s, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JobClockEdit::closedWorkAfterClockChange(s, e, c.oldWork, c.newStart, c.newEnd),
              c.want)
        << c.what;

  // Started an hour ago with 50 min worked, so 10 min of breaks. Moving the start 15 min earlier
  // gives 65 min within a 75 min span.
  const base::DateTime open = kNow.subtract(1h);
  EXPECT_EQ(JobClockEdit::openWorkAfterStartChange(50 * 60'000, open, open.subtract(15min), kNow),
            65 * 60'000);
  // 50 - 30 leaves 20 min, still inside the remaining 30 min span.
  EXPECT_EQ(JobClockEdit::openWorkAfterStartChange(50 * 60'000, open, open.add(30min), kNow),
            20 * 60'000);
  // This start lies an hour after now: the work comes to 50 - 120 = -70 and is cut to 0.
  EXPECT_EQ(JobClockEdit::openWorkAfterStartChange(50 * 60'000, open, open.add(2h), kNow), 0);
  // A running clock ahead of its span is held to it.
  EXPECT_EQ(JobClockEdit::openWorkAfterStartChange(90 * 60'000, open, open, kNow), 60 * 60'000);
}

// Runs the service against a local database. The service writes through SQLiteManager while the
// tests read through local_, and both reach the same tables.
class JobClockEditServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this, each edit would start a background sync that could still be running when the
    // rows are checked.
    JobClockEditService::instance().pushAfterEdit = false;
    // The tests count rows and read the first one without filtering by session, so both tables
    // have to start empty.
    local_.db().rawDelete("DELETE FROM local_job_sessions").get();
    local_.db().rawDelete("DELETE FROM local_job_intervals").get();
  }
  // The service outlives the test, so the flag is put back for whatever runs next in this process.
  void TearDown() override { JobClockEditService::instance().pushAfterEdit = true; }
  sqlite::Rows rows(const char* sql) { return local_.db().rawQuery(sql).get(); }

  testing::ManagedDatabase local_;
};

TEST_F(JobClockEditServiceTest, MissedTimeIsOneClosedSessionOrNothing) {
  auto& service = JobClockEditService::instance();
  const base::DateTime start = kNow.subtract(3h), end = kNow.subtract(1h);
  // EXPECT_THROW checks only the type. The inner try reads the message first and rethrows, so that
  // the outer macro still sees the exception. The start and end arguments are swapped here to make
  // the end come first.
  EXPECT_THROW(
      try { base::runUntil(service.addMissed(end, start, "J1", "Missed punch", kNow)); } catch (
          const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "endBeforeStart");
        throw;
      },
      std::logic_error);
  EXPECT_THROW(base::runUntil(service.addMissed(kNow.subtract(24h * 8), kNow, "J1", "x", kNow)),
               std::logic_error);
  // Neither refusal left a row, because the check runs before the insert.
  EXPECT_TRUE(rows("SELECT * FROM local_job_sessions").empty());

  base::runUntil(service.addMissed(start, end, "J1", "Missed punch", kNow));
  auto s = rows("SELECT * FROM local_job_sessions");
  ASSERT_EQ(s.size(), 1u);
  // From 3 h to 1 h before now: 2 h, or 7,200,000 ms.
  EXPECT_EQ(s[0]["duration"].asInteger(), 2 * 3'600'000);
  EXPECT_EQ(s[0]["notes"].asText(), "Missed punch");
  EXPECT_EQ(s[0]["synced"].asInteger(), 0);
  // The session keeps its start as text, so it is parsed and compared as an instant; the interval
  // below keeps epoch milliseconds.
  EXPECT_EQ(base::DateTime::parse(s[0]["start_time"].asText()), start);
  // The insert also has to write the session's work as a single interval covering the whole span.
  auto i = rows("SELECT * FROM local_job_intervals");
  ASSERT_EQ(i.size(), 1u);
  EXPECT_EQ(i[0]["interval_type"].asText(), "work");
  EXPECT_EQ(i[0]["end_time"].asInteger() - i[0]["start_time"].asInteger(), 2 * 3'600'000);
}

TEST_F(JobClockEditServiceTest, MovedOpenStartTakesTheFirstWorkIntervalAlong) {
  const base::DateTime start = kNow.subtract(2h);
  const std::int64_t startMs = start.millisecondsSinceEpoch();
  // The session has no end time, and it begins as synced so that the last check can show that a
  // move clears the mark.
  local_.db()
      .insert("local_job_sessions", {{"session_id", "S1"},
                                     {"job_id", "J1"},
                                     {"start_time", start.toIso8601String()},
                                     {"synced", 1}})
      .get();
  // A first work interval of 10 min, starting together with the session.
  local_.db()
      .insert("local_job_intervals", {{"session_id", "S1"},
                                      {"start_time", startMs},
                                      {"end_time", startMs + 600'000},
                                      {"interval_type", "work"}})
      .get();
  auto& service = JobClockEditService::instance();
  base::runUntil(service.moveOpenStart(start.subtract(15min), start, "S1"));
  // The shift of -15 min is applied to the interval's start as well.
  EXPECT_EQ(rows("SELECT start_time FROM local_job_intervals")[0]["start_time"].asInteger(),
            startMs - 15 * 60'000);
  // Past the interval's end: it keeps one minute.
  base::runUntil(service.moveOpenStart(start.add(30min), start.subtract(15min), "S1"));
  // This second shift is +45 min, from 15 min before the original start to 30 min after it. The
  // interval ends at +10 min, so its start stops at +9 min.
  EXPECT_EQ(rows("SELECT start_time FROM local_job_intervals")[0]["start_time"].asInteger(),
            startMs + 600'000 - 60'000);
  auto s = rows("SELECT * FROM local_job_sessions");
  // Only the interval is held back; the session itself takes the full new start.
  EXPECT_EQ(base::DateTime::parse(s[0]["start_time"].asText()), start.add(30min));
  EXPECT_EQ(s[0]["synced"].asInteger(), 0);
}

}  // namespace
}  // namespace app
