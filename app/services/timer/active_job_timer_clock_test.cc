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

  // The job page's writes for each action, in its order, the timer last.
  std::vector<std::function<void()>> startWrites() {
    return {[this] { run(performStartJob(db(), "J1", std::nullopt, "S1")); },
            [this] { run(performWorkSessionInterval(db(), "S1")); },
            [this] { run(timer().start("C1", "Pump", "J1", "S1")); }};
  }
  std::vector<std::function<void()>> breakWrites() {
    return {[this] { run(performCloseFinalInterval(db(), "S1")); },
            [this] { run(performStartBreakInterval(db(), "S1", "break")); },
            [this] { run(timer().pause("break")); }};
  }
  std::vector<std::function<void()>> resumeWrites() {
    return {[this] { run(performCloseFinalInterval(db(), "S1")); },
            [this] { run(performResumeWorkInterval(db(), "S1")); },
            [this] { run(timer().resume()); }};
  }
  std::vector<std::function<void()>> undoBreakWrites() {
    return {[this] { run(performDeleteAccidentalBreak(db(), "S1")); },
            [this] { run(performReopenLastWorkInterval(db(), "S1")); },
            [this] { run(timer().undoPause(timer().state().breakElapsedMs(DateTime::now()))); }};
  }
  std::vector<std::function<void()>> stopWrites() {
    return {[this] { run(performCloseFinalInterval(db(), "S1")); },
            [this] { run(performFinalizeSessionDuration(db(), "S1")); },
            [this] { run(timer().stop()); }};
  }
  void all(const std::vector<std::function<void()>>& writes) {
    for (const auto& w : writes) w();
  }

  std::int64_t intervalWorkMs() {
    auto rows = run(performSumSessionIntervals(db(), "S1"));
    return rows.empty() || rows[0]["total_work_ms"].isNull()
               ? 0
               : rows[0]["total_work_ms"].asInteger();
  }
  sqlite::Value sessionColumn(const char* column) {
    auto rows = run(db().rawQuery(std::string("SELECT ") + column +
                                  " FROM local_job_sessions WHERE session_id = 'S1'"));
    return rows.empty() ? sqlite::Value() : rows[0][column];
  }
  std::int64_t workMs() { return timer().state().elapsedMs(DateTime::now()); }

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
    clock_.advance(1s);  // the first tick after it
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

// A crash after any write of an action: at the next start the interval rows are the record.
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
      {"Stop", [](TimerClockTest& t) { return t.stopWrites(); }},
  };
  for (std::size_t s = 0; s < std::size(steps); ++s) {
    const Writes writes = steps[s].writes(*this);
    for (std::size_t cut = 0; cut < writes.size(); ++cut) {
      SCOPED_TRACE(std::string(steps[s].name) + " cut after write " + std::to_string(cut + 1));
      run(db().rawDelete("DELETE FROM local_job_intervals"));
      run(db().rawDelete("DELETE FROM local_job_sessions"));
      base::runUntil(prefs_->remove(ActiveJobTimerService::kPrefKey));
      open();
      for (std::size_t before = 0; before < s; ++before) {
        all(steps[before].writes(*this));
        clock_.advance(7min);
      }
      const Writes now = steps[s].writes(*this);
      for (std::size_t w = 0; w <= cut; ++w) now[w]();
      clock_.advance(2min);
      open();  // the crash: a fresh service and database handle

      const auto rows = run(db().rawQuery(
          "SELECT interval_type FROM local_job_intervals WHERE session_id = 'S1' AND "
          "end_time IS NULL"));
      const bool sessionOpen = sessionColumn("end_time").isNull() && !sessionColumn("job_id").isNull();
      const auto& st = timer().state();
      if (!st.hasActiveJob()) {
        // Only a Start cut before the timer's write, or a finished Stop, leaves no timer.
        EXPECT_TRUE(!sessionOpen || (s == 0)) << "an open session lost its timer";
        continue;
      }
      EXPECT_TRUE(sessionOpen);
      const bool workOpen = !rows.empty() && rows[0]["interval_type"].asText() == "work";
      EXPECT_EQ(st.isRunning, workOpen);
      EXPECT_EQ(st.isPaused, !workOpen);
      EXPECT_EQ(workMs(), intervalWorkMs());
      const auto open = run(db().rawQuery(
          "SELECT COUNT(*) AS n FROM local_job_sessions WHERE end_time IS NULL"));
      EXPECT_EQ(open[0]["n"], sqlite::Value(1));
    }
  }
}

}  // namespace
}  // namespace app
