/*
 * Checks the timer value by building states by hand and passing in the time to read them at, with
 * no service or store involved. The arithmetic tests compare against hand-worked milliseconds, and
 * the conversion tests feed JSON and rows with missing, unparsable and wrongly typed fields. Only
 * the session-length test needs a fake clock, because elapsedSecs() reads the time itself. The
 * last test changes the process's time zone and puts it back.
 */
#include "app/services/timer/active_job_timer_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/clock.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;
using namespace std::chrono_literals;

// Local time, so its UTC text depends on the machine's zone; checks against it compare instants or
// convert it first.
const DateTime kNine = DateTime::local(2026, 3, 2, 9, 0);

ActiveJobTimerState running(std::int64_t banked, DateTime since) {
  ActiveJobTimerState s;
  s.localJobId = "J1";
  s.accumulatedMs = banked;
  s.isRunning = true;
  s.startedAt = since;
  return s;
}

TEST(ActiveJobTimerStateTest, ElapsedAndBreakTime) {
  // Start 09:00, pause 09:30, resume 09:45, read 10:00.
  ActiveJobTimerState resumed = running(1'800'000, kNine.add(45min));
  // The 30 minutes banked plus the 15 since 09:45 make 45 minutes, or 2,700,000 ms; the break
  // between is in neither part.
  EXPECT_EQ(resumed.elapsedMs(kNine.add(60min)), 2'700'000);
  EXPECT_EQ(resumed.breakElapsedMs(kNine.add(60min)), 0);
  EXPECT_EQ(running(5, kNine).elapsedMs(kNine.subtract(1500us)), 4);  // not clamped, toward zero

  ActiveJobTimerState paused;
  paused.localJobId = "J1";
  paused.isPaused = true;
  paused.accumulatedMs = 1'800'000;
  paused.pausedAt = kNine.add(30min);
  paused.startedAt = kNine;  // ignored while not running
  EXPECT_EQ(paused.elapsedMs(kNine.add(5h)), 1'800'000);
  EXPECT_EQ(paused.breakElapsedMs(kNine.add(40min)), 600'000);
  EXPECT_EQ(paused.breakElapsedMs(kNine), 0);  // the pause starts later
}

TEST(ActiveJobTimerStateTest, FormattedElapsed) {
  // The states are not running, so `now` plays no part. 360,000,000 ms is 100 hours, which widens
  // the field, and 59,999 ms drops its last 999 ms instead of rounding up.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "00:00:00"}, {3'723'000, "01:02:03"}, {360'000'000, "100:00:00"}, {59'999, "00:00:59"}};
  for (const auto& [ms, text] : cases) {
    ActiveJobTimerState s;
    s.accumulatedMs = ms;
    EXPECT_EQ(s.formattedElapsed(kNine), text) << ms;
  }
}

TEST(ActiveJobTimerStateTest, DeepLinkPath) {
  // Spaces become %20 and a slash %2F, "ñ" becomes its two UTF-8 bytes, and parentheses and "!"
  // pass unchanged. A blank title is dropped, but " Fix " keeps its spaces.
  struct Case {
    std::optional<std::string> job, client, title;
    std::string want;
  } cases[] = {
      {"J 7", "C1", "Pump / valve",
       "/clientOskendelWithMaterials?clientID=C1&jobID=J%207&jobTitle=Pump%20%2F%20valve"},
      {"J1", "C1", "   ", "/clientOskendelWithMaterials?clientID=C1&jobID=J1"},
      {"J1", std::nullopt, " Fix ", "/clientOskendelWithMaterials?jobID=J1&jobTitle=%20Fix%20"},
      {"J1", "", "ñ(ok)!", "/clientOskendelWithMaterials?jobID=J1&jobTitle=%C3%B1(ok)!"},
      {"", "C1", "T", "/"},
      {std::nullopt, "C1", "T", "/"},
  };
  for (const auto& c : cases) {
    ActiveJobTimerState s;
    s.localJobId = c.job;
    s.clientId = c.client;
    s.jobTitle = c.title;
    EXPECT_EQ(s.hasActiveJob(), c.want != "/");
    EXPECT_EQ(s.deepLinkPath(), c.want);
  }
}

TEST(ActiveJobTimerStateTest, CopyWithKeepsIdentityAndClearsWin) {
  ActiveJobTimerState s = running(10, kNine);
  s.jobTitle = "T";
  s.sessionId = "S";
  s.pauseKind = "lunch";
  // Designated initialisers must follow the field order of Changes. startedAt is given both a
  // value and its clear flag, and the flag has to win.
  ActiveJobTimerState c = s.copyWith({.clientId = "C9",
                                      .startedAt = kNine.add(1h),
                                      .accumulatedMs = 99,
                                      .isRunning = false,
                                      .isPaused = true,
                                      .clearStartedAt = true,
                                      .clearPauseKind = true});
  EXPECT_EQ(c.localJobId, "J1");
  EXPECT_EQ(c.jobTitle, "T");
  EXPECT_EQ(c.sessionId, "S");
  EXPECT_EQ(c.clientId, "C9");
  EXPECT_EQ(c.startedAt, std::nullopt);
  EXPECT_EQ(c.pauseKind, std::nullopt);
  EXPECT_EQ(c.accumulatedMs, 99);
  EXPECT_FALSE(c.isRunning);
  EXPECT_TRUE(c.isPaused);
  EXPECT_EQ(s.copyWith({}).startedAt, kNine);
}

TEST(ActiveJobTimerStateTest, SavedFormRoundTripsInKeyOrder) {
  ActiveJobTimerState s = running(1500, DateTime::utc(2026, 3, 2, 14, 0, 5));
  s.clientId = "C1";
  s.sessionStartedAt = kNine;
  const std::string text = s.toJsonText();
  EXPECT_EQ(text.find("\"localJobId\""), 1u);
  // Sorted keys would put accumulatedMs before pauseKind, so this fails if the text stops keeping
  // insertion order.
  EXPECT_LT(text.find("\"pauseKind\""), text.find("\"accumulatedMs\""));
  EXPECT_NE(text.find("\"startedAt\":\"2026-03-02T14:00:05.000Z\""), std::string::npos);
  EXPECT_NE(text.find("\"jobTitle\":null"), std::string::npos);

  ActiveJobTimerState back = ActiveJobTimerState::fromJson(Json::parse(text));
  EXPECT_EQ(back.localJobId, "J1");
  EXPECT_EQ(back.clientId, "C1");
  EXPECT_EQ(back.jobTitle, std::nullopt);
  EXPECT_EQ(back.startedAt, s.startedAt);
  EXPECT_TRUE(back.startedAt->isUtc());
  EXPECT_EQ(back.sessionStartedAt, kNine);
  EXPECT_EQ(back.accumulatedMs, 1500);
  EXPECT_TRUE(back.isRunning);
  EXPECT_FALSE(back.isPaused);
}

TEST(ActiveJobTimerStateTest, ReadingSavedObjects) {
  // The text names no zone, so it is read as local time and equals kNine. With no sessionStartedAt
  // key the session start is taken from startedAt.
  const auto a = ActiveJobTimerState::fromJson(
      Json{{"localJobId", "J1"}, {"startedAt", "2026-03-02T09:00:00.000"}});
  EXPECT_EQ(a.sessionStartedAt, kNine);
  EXPECT_EQ(a.startedAt, kNine);
  EXPECT_EQ(a.accumulatedMs, 0);
  EXPECT_FALSE(a.isRunning);
  EXPECT_FALSE(a.isPaused);
  // Text that is not a time loses only that field; the wrong kinds below reject the whole object.
  EXPECT_EQ(ActiveJobTimerState::fromJson(Json{{"startedAt", "soon"}}).startedAt, std::nullopt);

  const Json unreadable[] = {
      Json{{"startedAt", 5}},        Json{{"jobTitle", 7}},    Json{{"isRunning", "yes"}},
      Json{{"accumulatedMs", "12"}}, Json{{"pausedAt", true}}, Json::array(),
  };
  for (const auto& j : unreadable)
    EXPECT_THROW(ActiveJobTimerState::fromJson(j), base::JsonTypeError) << j.dump();
}

TEST(ActiveJobTimerStateTest, BackendRowBothWays) {
  const DateTime now = DateTime::utc(2026, 3, 2, 15, 0);
  ActiveJobTimerState p;
  p.localJobId = "J1";
  p.isPaused = true;
  p.pausedAt = kNine;
  p.accumulatedMs = 7;
  const Json row = p.toBackendRow("u1", std::nullopt, now);
  EXPECT_EQ(row["user_id"], "u1");
  EXPECT_TRUE(row["organization_id"].is_null());
  EXPECT_EQ(row["paused_at"], kNine.toUtc().toIso8601String());
  EXPECT_TRUE(row["started_at"].is_null());
  EXPECT_EQ(row["updated_at"], "2026-03-02T15:00:00.000Z");

  // The start at 13:00 becomes the session start only, because the row is not running. With no
  // paused_at the pause takes updated_at, 14:00, and 1500.7 is cut to 1500.
  const auto taken =
      ActiveJobTimerState::fromBackendRow(Json{{"local_job_id", " J1 "},
                                               {"accumulated_ms", 1500.7},
                                               {"is_paused", true},
                                               {"is_running", "true"},
                                               {"started_at", "2026-03-02T13:00:00Z"},
                                               {"updated_at", "2026-03-02T14:00:00Z"}},
                                          now);
  EXPECT_EQ(taken.localJobId, "J1");
  EXPECT_EQ(taken.accumulatedMs, 1500);
  EXPECT_TRUE(taken.isPaused);
  EXPECT_FALSE(taken.isRunning);  // only the boolean true runs
  EXPECT_EQ(taken.startedAt, std::nullopt);
  EXPECT_EQ(taken.sessionStartedAt, DateTime::utc(2026, 3, 2, 13));
  EXPECT_EQ(taken.pausedAt, DateTime::utc(2026, 3, 2, 14));
  EXPECT_EQ(taken.pauseKind, std::nullopt);

  // An unreadable start makes `now` the start of the running stretch but leaves the session start
  // empty.
  const auto run = ActiveJobTimerState::fromBackendRow(
      Json{{"local_job_id", "J2"}, {"is_running", true}, {"started_at", "garbage"}}, now);
  EXPECT_EQ(run.startedAt, now);
  EXPECT_EQ(run.accumulatedMs, 0);
  EXPECT_EQ(run.sessionStartedAt, std::nullopt);
  const auto pausedNoTimes =
      ActiveJobTimerState::fromBackendRow(Json{{"local_job_id", "J2"}, {"is_paused", true}}, now);
  EXPECT_EQ(pausedNoTimes.pausedAt, now);
}

TEST(JobSessionDurationsTest, WholeSecondsCappedAtAWeek) {
  // Keeps DateTime::now() still, so the open sessions below give exact seconds.
  base::FakeClock clock;
  const DateTime now = DateTime::now();
  EXPECT_EQ(JobSessionDurations::elapsedSecs(std::nullopt, now, false), std::nullopt);
  EXPECT_EQ(JobSessionDurations::elapsedSecs(now, std::nullopt, false), std::nullopt);
  EXPECT_EQ(JobSessionDurations::elapsedSecs(now.subtract(8 * 24h), std::nullopt, true), 604'800);
  EXPECT_EQ(JobSessionDurations::elapsedSecs(now, now.subtract(1s), false), 0);
  EXPECT_EQ(JobSessionDurations::elapsedSecs(now, now.add(1999ms), false), 1);
  // The session is open, so the end an hour ahead is ignored and only the 90 seconds up to now
  // count.
  EXPECT_EQ(JobSessionDurations::elapsedSecs(now.subtract(90s), now.add(1h), true), 90);
}

TEST(ActiveJobTimerStateTest, SavedTimesAreInstantsThatSurviveAZoneChange) {
  const char* old = std::getenv("TZ");
  // Copied before setenv(), which may overwrite the text getenv() pointed to.
  const std::string restore = old ? old : "";
  setenv("TZ", "America/Denver", 1);
  tzset();
  // Denver is seven hours behind UTC on this date, so 08:00 is saved as 15:00Z.
  ActiveJobTimerState s = running(0, DateTime::local(2026, 3, 2, 8, 0));
  s.sessionStartedAt = s.startedAt;
  s.pausedAt = DateTime::local(2026, 3, 2, 8, 30);
  const std::string text = s.toJsonText();
  for (const char* key : {"startedAt", "sessionStartedAt"})
    EXPECT_NE(text.find(std::string("\"") + key + "\":\"2026-03-02T15:00:00.000Z\""),
              std::string::npos)
        << key;
  EXPECT_NE(text.find("\"pausedAt\":\"2026-03-02T15:30:00.000Z\""), std::string::npos);
  // 08:00 in Los Angeles would be 16:00Z, so a saved wall-clock time would come back an hour off.
  setenv("TZ", "America/Los_Angeles", 1);
  tzset();
  const auto back = ActiveJobTimerState::fromJson(Json::parse(text));
  EXPECT_EQ(back.startedAt, DateTime::utc(2026, 3, 2, 15));
  EXPECT_EQ(back.pausedAt, DateTime::utc(2026, 3, 2, 15, 30));
  // The zone belongs to the whole process, and other tests build local times. EXPECT checks do not
  // return early, so a failed one still gets here.
  if (restore.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", restore.c_str(), 1);
  }
  tzset();
}

}  // namespace
}  // namespace app
