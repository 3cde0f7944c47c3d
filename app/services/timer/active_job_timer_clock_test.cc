// The timer against the clocks a laptop really has: suspends, a wall clock set by hand or by the
// network, zone and daylight-saving changes, and a crash between the writes of an action. The
// local database is the real one; the interval rows are written as the job page writes them.
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/sqlite/queries/update.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/services/timer/session_record.h"
#include "base/clock.h"
#include "base/run_loop.h"
#include "platform/prefs/preferences.h"
#include "platform/sqlite/database.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using base::DateTime;

class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    set(zone);
  }
  ~ZoneScope() {
    if (old_.empty()) {
      unsetenv("TZ");
      tzset();
    } else {
      set(old_.c_str());
    }
  }
  static void set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::string old_;
};

class TimerClockTest : public ::testing::Test {
 public:
  // Opens the app again: a fresh service over the same preferences and a fresh database handle.
  void open() {
    service_.reset();
    db_ = sqlite::Database::open(local_.dir().file("client_list.db"));
    ActiveJobTimerService::Environment env;
    env.preferences = prefs_;
    env.userId = [] { return std::optional<std::string>("U1"); };
    env.isOnline = [] { return false; };
    env.database = [this] { return db_; };
    service_ = std::make_unique<ActiveJobTimerService>(env);
    base::runUntil(service_->initialize());
  }
  void close() { service_.reset(); }
  void SetUp() override { db_ = sqlite::Database::open(local_.dir().file("client_list.db")); }
  void TearDown() override { close(); }

  ActiveJobTimerService& timer() { return *service_; }
  sqlite::Database& db() { return *db_; }
  template <typename T>
  T run(base::Future<T> f) {
    return base::runUntil(f);
  }
  void run(base::Future<void> f) { base::runUntil(f); }

  // The job page's writes for each action, in its order, the timer last. `sid_` is the session
  // being timed; the next step moves it on.
  std::vector<std::function<void()>> startWrites() {
    return {[this] { run(performStartJob(db(), "J1", std::nullopt, sid_)); },
            [this] { run(performWorkSessionInterval(db(), sid_)); },
            [this] { run(timer().start("C1", "Pump", "J1", sid_)); }};
  }
  std::vector<std::function<void()>> breakWrites() {
    return {[this] { run(performCloseFinalInterval(db(), sid_)); },
            [this] { run(performStartBreakInterval(db(), sid_, "break")); },
            [this] { run(timer().pause("break")); }};
  }
  std::vector<std::function<void()>> resumeWrites() {
    return {[this] { run(performCloseFinalInterval(db(), sid_)); },
            [this] { run(performResumeWorkInterval(db(), sid_)); },
            [this] { run(timer().resume()); }};
  }
  std::vector<std::function<void()>> undoBreakWrites() {
    return {[this] { run(performDeleteAccidentalBreak(db(), sid_)); },
            [this] { run(performReopenLastWorkInterval(db(), sid_)); },
            [this] { run(timer().undoPause(timer().state().breakElapsedMs(DateTime::now()))); }};
  }
  std::vector<std::function<void()>> stopWrites() {
    return {[this] { run(performCloseFinalInterval(db(), sid_)); },
            [this] { run(performFinalizeSessionDuration(db(), sid_)); },
            [this] { run(timer().stop()); }};
  }
  // The running stage ends as a stop does, its work on screen stored, and the next one starts.
  std::vector<std::function<void()>> nextStepWrites() {
    std::vector<std::function<void()>> writes{
        [this] {
          shownWorkMs_ = workMs();
          run(performCloseFinalInterval(db(), sid_));
        },
        [this] { run(performFinalizeSessionDuration(db(), sid_)); },
        [this] { (void)run(performUpdateSessionDuration(db(), shownWorkMs_, sid_)); },
        [this] {
          run(timer().stop());
          sid_ = "S2";
        }};
    for (auto& w : startWrites()) writes.push_back(std::move(w));
    return writes;
  }
  void all(const std::vector<std::function<void()>>& writes) {
    for (const auto& w : writes) w();
  }

  std::int64_t intervalWorkMs(const std::string& session = "S1") {
    auto rows = run(performSumSessionIntervals(db(), session));
    return rows.empty() || rows[0]["total_work_ms"].isNull() ? 0
                                                             : rows[0]["total_work_ms"].asInteger();
  }
  sqlite::Value sessionColumn(const char* column) {
    auto rows = run(db().rawQuery(std::string("SELECT ") + column +
                                  " FROM local_job_sessions WHERE session_id = 'S1'"));
    return rows.empty() ? sqlite::Value() : rows[0][column];
  }
  std::int64_t workMs() { return timer().state().elapsedMs(DateTime::now()); }
  std::vector<std::string> openSessions() {
    std::vector<std::string> out;
    for (const auto& r : run(db().rawQuery(
             "SELECT session_id FROM local_job_sessions WHERE job_id = 'J1' AND end_time IS NULL "
             "ORDER BY id")))
      out.push_back(r["session_id"].asText());
    return out;
  }

  // What the job page does when it opens again: a timed session stays and the user's other open
  // sessions of the job are closed; with no timer the newest open session is taken over.
  void bootstrapJobPage() {
    const auto open = openSessions();
    const auto& st = timer().state();
    std::string keep = st.hasActiveJob() && st.sessionId ? *st.sessionId : "";
    if (keep.empty() && !open.empty()) keep = open.back();
    for (const auto& id : open) {
      if (id == keep) continue;
      run(performCloseFinalInterval(db(), id));
      run(performFinalizeSessionDuration(db(), id));
    }
    if (st.hasActiveJob() || keep.empty()) return;
    (void)run(completeCutStart(db(), keep));
    run(timer().syncFromWidget("C1", intervalWorkMs(keep), "Pump", "J1", keep));
  }

  std::string sid_ = "S1";
  std::int64_t shownWorkMs_ = 0;
  base::FakeClock clock_{DateTime::utc(2026, 3, 2, 15).microsecondsSinceEpoch()};
  testing::ManagedDatabase local_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::shared_ptr<sqlite::Database> db_;
  std::unique_ptr<ActiveJobTimerService> service_;
};

TEST_F(TimerClockTest, WorkIsRealElapsedTimeWhateverTheWallClockDoes) {
  struct Case {
    const char* name;
    std::function<void(TimerClockTest&)> between;  // 10 min into the work, 10 min before Stop
    base::Duration suspended;                      // real time that passed meanwhile
    base::Duration wallSet;                        // how far the wall clock was set
  };
  const auto setWall = [](base::Duration d) {
    return [d](TimerClockTest& t) { t.clock_.setUtcMicros(t.clock_.utcMicros() + d.count()); };
  };
  const Case cases[] = {
      {"suspend 3 h", [](TimerClockTest& t) { t.clock_.suspend(3h); }, 3h, 0s},
      {"wall clock back 2 h", setWall(-2h), 0s, -2h},
      {"wall clock forward 1 h", setWall(1h), 0s, 1h},
      {"wall clock forward 1 h while closed",
       [](TimerClockTest& t) {
         t.close();
         t.clock_.setUtcMicros(t.clock_.utcMicros() + (1h / 1us));
         t.open();
       },
       0s, 1h},
      {"suspend 2 h while closed",
       [](TimerClockTest& t) {
         t.close();
         t.clock_.suspend(2h);
         t.open();
       },
       2h, 0s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(db().rawDelete("DELETE FROM local_job_intervals"));
    run(db().rawDelete("DELETE FROM local_job_sessions"));
    open();
    all(startWrites());
    clock_.advance(10min);
    const auto anchor = timer().state().startedAt;
    c.between(*this);
    int redraws = 0;
    const auto id = timer().addListener([&] { ++redraws; });
    clock_.advance(1s);     // the first tick after it
    EXPECT_LE(redraws, 1);  // one correction at most, no burst of missed ticks
    const std::int64_t want = (20min + c.suspended) / 1ms;
    EXPECT_EQ(workMs(), (10min + 1s + c.suspended) / 1ms);
    EXPECT_TRUE(timer().state().isRunning);
    EXPECT_EQ(timer().state().startedAt, anchor->add(c.wallSet));
    clock_.advance(10min - 1s);
    EXPECT_EQ(workMs(), want);
    EXPECT_EQ(intervalWorkMs(), want);
    all(stopWrites());
    EXPECT_EQ(sessionColumn("duration"), sqlite::Value(want));  // Stop stores the true length
    EXPECT_FALSE(timer().state().hasActiveJob());
    timer().removeListener(id);
    close();
  }
}

TEST_F(TimerClockTest, ZonesAndDaylightSavingChangeNothing) {
  {
    ZoneScope zone("America/Denver");
    open();
    all(startWrites());
    clock_.advance(30min);
    ZoneScope::set("America/Los_Angeles");
    clock_.advance(1s);
    EXPECT_EQ(workMs(), 30min / 1ms + 1000);
    close();
    ZoneScope::set("America/Denver");
    open();  // across a restart in another zone
    ZoneScope::set("America/Los_Angeles");
    open();
    EXPECT_EQ(workMs(), 30min / 1ms + 1000);
    EXPECT_TRUE(timer().state().isRunning);
    close();
  }
  // New York's two changes of 2026: the clock shows 3 h, 1 h and 2 h passed; work is real time.
  struct Day {
    DateTime from;
    std::chrono::hours real;
    const char* shownEnd;
  };
  ZoneScope zone("America/New_York");
  const Day days[] = {
      {DateTime::local(2026, 11, 1, 0, 30), 4h, "2026-11-01T03:30:00.000"},
      {DateTime::local(2026, 3, 8, 1, 30), 1h, "2026-03-08T03:30:00.000"},
  };
  for (const auto& d : days) {
    SCOPED_TRACE(d.shownEnd);
    run(db().rawDelete("DELETE FROM local_job_intervals"));
    run(db().rawDelete("DELETE FROM local_job_sessions"));
    clock_.setUtcMicros(d.from.microsecondsSinceEpoch());
    open();
    all(startWrites());
    clock_.advance(d.real);
    EXPECT_EQ(DateTime::now().toIso8601String(), d.shownEnd);
    close();
    open();
    EXPECT_EQ(workMs(), d.real / 1ms);
    all(stopWrites());
    EXPECT_EQ(sessionColumn("duration"), sqlite::Value(d.real / 1ms));
    close();
  }
}

TEST_F(TimerClockTest, ATimerSavedInTheOldLocalFormStillReads) {
  ZoneScope zone("America/Denver");
  base::runUntil(prefs_->setString(ActiveJobTimerService::kPrefKey,
                                   R"({"localJobId":"J1","startedAt":"2026-03-02T08:00:00.000",)"
                                   R"("accumulatedMs":0,"isRunning":true})"));
  open();
  EXPECT_EQ(timer().state().startedAt, DateTime::utc(2026, 3, 2, 15));
  run(timer().pause("lunch"));
  const std::string saved = prefs_->getString(ActiveJobTimerService::kPrefKey).value();
  EXPECT_NE(saved.find(R"("pausedAt":"2026-03-02T15:00:00.000Z")"), std::string::npos) << saved;
}

// A crash after any write of an action: at the next start the interval rows are the record. The
// timer and the job page then agree with them: the open interval gives the phase (none open: a
// break since the last one ended), work is the work intervals' sum, and one session is open.
TEST_F(TimerClockTest, ACrashBetweenWritesLeavesTheRowsInCharge) {
  using Writes = std::vector<std::function<void()>>;
  struct Step {
    const char* name;
    std::function<Writes(TimerClockTest&)> writes;
  };
  const Step steps[] = {
      {"Start", [](TimerClockTest& t) { return t.startWrites(); }},
      {"Break", [](TimerClockTest& t) { return t.breakWrites(); }},
      {"Resume", [](TimerClockTest& t) { return t.resumeWrites(); }},
      {"Break again", [](TimerClockTest& t) { return t.breakWrites(); }},
      {"Undo Break", [](TimerClockTest& t) { return t.undoBreakWrites(); }},
      {"Next step", [](TimerClockTest& t) { return t.nextStepWrites(); }},
      {"Stop", [](TimerClockTest& t) { return t.stopWrites(); }},
  };
  for (std::size_t s = 0; s < std::size(steps); ++s) {
    for (std::size_t cut = 0;; ++cut) {
      run(db().rawDelete("DELETE FROM local_job_intervals"));
      run(db().rawDelete("DELETE FROM local_job_sessions"));
      base::runUntil(prefs_->remove(ActiveJobTimerService::kPrefKey));
      sid_ = "S1";
      open();
      for (std::size_t before = 0; before < s; ++before) {
        all(steps[before].writes(*this));
        clock_.advance(7min);
      }
      const Writes now = steps[s].writes(*this);
      if (cut >= now.size()) break;
      SCOPED_TRACE(std::string(steps[s].name) + " cut after write " + std::to_string(cut + 1));
      for (std::size_t w = 0; w <= cut; ++w) now[w]();
      clock_.advance(2min);
      open();  // the crash: a fresh service and database handle
      bootstrapJobPage();

      const auto stillOpen = openSessions();
      const auto& st = timer().state();
      if (!st.hasActiveJob()) {
        EXPECT_TRUE(stillOpen.empty()) << "an open session without a timer";
        continue;
      }
      ASSERT_EQ(stillOpen.size(), 1u);
      EXPECT_EQ(st.sessionId, stillOpen.front());
      const auto rows = run(db().rawQuery(
          "SELECT interval_type FROM local_job_intervals WHERE session_id = ? AND end_time IS NULL",
          {stillOpen.front()}));
      const bool workOpen = !rows.empty() && rows[0]["interval_type"].asText() == "work";
      EXPECT_EQ(st.isRunning, workOpen);
      EXPECT_EQ(st.isPaused, !workOpen);
      EXPECT_EQ(workMs(), intervalWorkMs(stillOpen.front()));
      if (st.isPaused) EXPECT_GE(st.breakElapsedMs(DateTime::now()), 2 * 60'000);
    }
  }
}

// Taking a session over (the job page finds it open) keeps what its rows say: a lunch running on
// it is a paused timer from the lunch's start, not a fresh running one.
TEST_F(TimerClockTest, TakingASessionOverFollowsItsRows) {
  open();
  run(performStartJob(db(), "J1", std::nullopt, "S1"));
  run(performWorkSessionInterval(db(), "S1"));
  clock_.advance(25min);
  run(performCloseFinalInterval(db(), "S1"));
  run(performStartBreakInterval(db(), "S1", "lunch"));
  const DateTime lunch = DateTime::now();
  clock_.advance(10min);
  run(timer().syncFromWidget("C1", (35min) / 1ms, "Pump", "J1", "S1"));
  const auto& st = timer().state();
  EXPECT_TRUE(st.isPaused);
  EXPECT_EQ(st.pauseKind, "lunch");
  EXPECT_EQ(st.pausedAt, lunch);
  EXPECT_EQ(workMs(), (25min) / 1ms);
  // A session this device has no rows of is taken over with the work it was given.
  run(timer().syncFromWidget("C1", (5min) / 1ms, "Pump", "J1", "ELSEWHERE1"));
  EXPECT_TRUE(timer().state().isRunning);
  EXPECT_EQ(workMs(), (5min) / 1ms);
}

}  // namespace
}  // namespace app
