// The job timer section headless over a real local database: start, break, resume, undo break,
// stop and the next step write the session and interval rows and drive the active timer in
// order; an automatic start happens once per job; a crew mate's open session is never closed or
// taken over; clock fixes refuse bad times before anything is written.
#include "app/widgets/job_timer_section.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_state.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_clock_edit.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// Both constants are what the fake services and the row helpers agree on: rows under kMe are the
// signed-in user's own, rows under "u2" in the tests belong to a crew mate.
constexpr const char* kJob = "J1";
constexpr const char* kMe = "u1";
// Tolerance for stored durations. Waiting on the database moves the fake clock a little, so 15
// minutes of work may be stored as slightly more than 900,000 ms and is compared with EXPECT_NEAR.
constexpr std::int64_t kWaitSlackMs = 2000;

// Interval rows hold whole seconds.
base::DateTime wholeSecondNow() {
  // Integer division drops the milliseconds: 12,345 / 1000 * 1000 gives 12,000. A start built from
  // this value survives the trip through the rows unchanged, which lets the tests compare clocks
  // and work exactly.
  const std::int64_t ms = base::DateTime::now().millisecondsSinceEpoch();
  return base::DateTime::fromMillisecondsSinceEpoch(ms / 1000 * 1000);
}

// Fixture that swaps the section's outside calls for fakes while the session and interval rows
// stay in a real database. The fakes answer from the members below and log what they were asked
// into calls_, so a test steers the section by changing a member and then checks rows, screen and
// call order together.
class JobTimerSectionTest : public ::testing::Test {
 protected:
  // Runs before each test, and two tests call it again by hand to get empty tables and fresh
  // fakes. It leaves calls_, label_, canFix_ and the other members as they are, so a test that
  // repeats it has to reset those itself.
  void SetUp() override {
    auto& db = local_.db();
    db.rawDelete("DELETE FROM local_job_sessions").get();
    db.rawDelete("DELETE FROM local_job_intervals").get();
    // The clock edit service is one shared instance, so this switch outlives the test. TearDown
    // turns it on again.
    JobClockEditService::instance().pushAfterEdit = false;
    auto& s = JobTimerSectionServices::overrides();
    // The log entry carries the job and the session id, so a test can tell that the timer was
    // started for the very row that was written.
    s.timerStart = [this](std::string, std::optional<std::string>, std::string job,
                          std::string id) {
      calls_.push_back("start " + job + " " + id);
      return base::readyFuture();
    };
    s.timerPause = [this](std::string kind) {
      calls_.push_back("pause " + kind);
      return base::readyFuture();
    };
    s.timerResume = [this] {
      calls_.push_back("resume");
      return base::readyFuture();
    };
    s.timerUndoPause = [this](std::int64_t ms) {
      // Whole minutes keep the log stable against the few milliseconds that waits add: 1,200,040 /
      // 60,000 logs as 20m. The division truncates, so a value just under 20 minutes would log as
      // 19m.
      calls_.push_back("undo " + std::to_string(ms / 60'000) + "m");
      return base::readyFuture();
    };
    s.timerStop = [this] {
      calls_.push_back("stop");
      return base::readyFuture();
    };
    s.timerRetargetSessionStart = [this](std::string id, base::DateTime, std::int64_t work) {
      calls_.push_back("retarget " + id + " " + std::to_string(work / 60'000) + "m");
      return base::readyFuture();
    };
    s.timerSyncFromWidget = [this](std::string, std::int64_t ms, std::optional<std::string>,
                                   std::string job, std::string id) {
      calls_.push_back("adopt " + job + " " + id + " " + std::to_string(ms / 60'000) + "m");
      return base::readyFuture();
    };
    s.timerHydrate = [this](std::string) {
      // Reports a change once and then goes back to no. A test sets hydrated_ again for every
      // change it wants noticed, and later passes do not repeat the old one.
      return base::Future<bool>::ready(std::exchange(hydrated_, false));
    };
    s.exchangeWithPeers = [this] {
      // Counted rather than logged, so the periodic passes do not get mixed into the order that
      // tests check in calls_.
      ++exchanges_;
      return base::readyFuture();
    };
    // Read afresh on every call, so a test can replace timer_ while the card is showing, as
    // another device's change would.
    s.timerState = [this] { return timer_; };
    s.currentUserId = [] { return std::optional<std::string>(kMe); };
    s.canFixClock = [this] { return canFix_; };
    s.pickStageLabel = [this](std::string title, std::string, std::string) {
      // Logs the title, which tells a start ("Start step") from a step change ("Next step") and
      // shows whether the sheet was asked for at all.
      sheets_.push_back(title);
      return base::Future<std::optional<std::string>>::ready(label_);
    };
    s.pickPauseKind = [this] { return base::Future<std::optional<std::string>>::ready(pause_); };
    s.pickDateTime = [this](std::string help, base::DateTime) {
      std::optional<base::DateTime> answer;
      // Answers are handed out in the order queued, so a fix that asks for start and end needs
      // both in picks_. An empty queue answers none, as if the picker had been cancelled.
      if (!picks_.empty()) {
        answer = picks_.front();
        picks_.erase(picks_.begin());
      }
      helps_.push_back(help);
      return base::Future<std::optional<base::DateTime>>::ready(answer);
    };
    s.markTaskDone = [this](std::string job, std::string title) {
      // Goes into the same log as the timer calls, because the place of the tick between stop and
      // start is part of what is tested.
      calls_.push_back("done " + job + " " + title);
      return base::readyFuture();
    };
    s.pushSessions = [] {};
    s.listSteps = [this](std::string) { return base::Future<std::vector<JobTask>>::ready(steps_); };
    s.hydrateSteps = [this](std::string) {
      ++stepFetches_;
      // Copies the remote list into the one listSteps returns, which is how a fetch becomes
      // visible to the section. An empty remoteSteps_ means the fetch brings nothing new and
      // leaves steps_ alone.
      if (!remoteSteps_.empty()) steps_ = remoteSteps_;
      return base::readyFuture();
    };
  }
  void TearDown() override {
    // The overrides are global, and the fakes capture this fixture by pointer. Left in place they
    // would be called after the fixture is gone.
    JobTimerSectionServices::overrides() = {};
    JobClockEditService::instance().pushAfterEdit = true;
  }

  // Mounts the section in a whole app with theme and localizations. The WidgetTester has to exist
  // first, and rows or timer_ values that the section should find on opening must be set before
  // this call.
  void show(WidgetTester& t, bool autoStart = false, Brightness brightness = Brightness::light) {
    // Kept in a member because the builder below runs again on later rebuilds, long after this
    // function's parameters have gone.
    autoStart_ = autoStart;
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold({.body = StatefulBuilder(
                              {.builder = [this](BuildContext&, const StateSetter& set) {
                                 // The setter is saved so that rebuild() can run this builder
                                 // again. The builder reads jobId_ and autoStart_ each time, so
                                 // changing a member and rebuilding hands the section new props
                                 // under the same key.
                                 setHost_ = set;
                                 return SingleChildScrollView(
                                     {.child = JobTimerSection({.key = ValueKey("section"),
                                                                .jobId = jobId_,
                                                                .clientId = "C1",
                                                                .jobTitle = "Fence",
                                                                .canOperate = true,
                                                                .autoStart = autoStart_,
                                                                .onChanged = [this] { ++changed_; }})});
                               }})}),
    }));
    t.pump();
  }
  void rebuild(WidgetTester& t) {
    // The empty callback changes nothing itself. The call just marks the host for rebuilding, and
    // the new values come from the members the builder reads.
    setHost_([] {});
    t.pump();
  }

  sqlite::Rows sessions() {
    // Ordered by row id, so index 0 is the session inserted first. The tests rely on this when
    // they address rows by position.
    return local_.db().rawQuery("SELECT * FROM local_job_sessions ORDER BY id").get();
  }
  sqlite::Rows intervals() {
    return local_.db().rawQuery("SELECT * FROM local_job_intervals ORDER BY id").get();
  }
  // For session rows, whose end time is text: null and blank both count as still open. Interval
  // ends are numbers and are tested for null alone.
  static bool open(const sqlite::Row& r) { return r["end_time"].isNull() || r["end_time"].asText().empty(); }
  std::size_t openIntervals(const char* type) {
    std::size_t n = 0;
    for (const auto& r : intervals())
      if (r["interval_type"].asText() == type && r["end_time"].isNull()) ++n;
    return n;
  }
  // Taps and then pumps until the condition holds, because the action goes through futures and
  // database writes that are not finished when the tap returns. Conditions often name both a row
  // and a card, as the two need not change in the same frame.
  void tapAndWait(WidgetTester& t, const char* key, const std::function<bool()>& done,
                  const char* what) {
    t.tap(find::byKey(ValueKey(key)));
    t.pumpUntil(done, what);
  }
  static bool shows(WidgetTester& t, const std::string& key) { return t.exists(find::byKey(ValueKey(key))); }
  static std::string snackText(WidgetTester& t) {
    // Joins every text inside the snack bar and gives an empty string when none is up. Two
    // messages on screen would run together, so tests let the first one expire before causing the
    // next.
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  static std::string clockText(WidgetTester& t) {
    // Joins all texts of the running card. The clock comes first, so callers compare just the
    // opening characters.
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKey(ValueKey("timer-running")), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // Inserts a session together with one work interval over the same span. A null end leaves both
  // open, and a null user leaves the row without an owner. No duration is stored.
  void insertSession(const char* id, const char* user, int synced, const char* start,
                     const char* end = nullptr) {
    local_.db()
        .insert("local_job_sessions",
                {{"session_id", id},
                 {"job_id", kJob},
                 {"technician_id", "tech_01"},
                 {"user_id", user ? sqlite::Value(user) : sqlite::Value(nullptr)},
                 {"start_time", start},
                 {"end_time", end ? sqlite::Value(end) : sqlite::Value(nullptr)},
                 {"notes", ""},
                 {"synced", synced}})
        .get();
    // The session holds its times as ISO text and the interval as milliseconds since the epoch, so
    // the same instants are parsed and converted here.
    local_.db()
        .insert("local_job_intervals",
                {{"session_id", id},
                 {"start_time", base::DateTime::parse(start).millisecondsSinceEpoch()},
                 {"end_time", end ? sqlite::Value(base::DateTime::parse(end).millisecondsSinceEpoch())
                                  : sqlite::Value(nullptr)},
                 {"interval_type", "work"}})
        .get();
  }

  // Adds a single interval to a session that is already there, for tests that need breaks or
  // several stretches of work.
  void insertInterval(const char* id, const char* type, base::DateTime start,
                      std::optional<base::DateTime> end) {
    local_.db()
        .insert("local_job_intervals",
                {{"session_id", id},
                 {"start_time", start.millisecondsSinceEpoch()},
                 {"end_time", end ? sqlite::Value(end->millisecondsSinceEpoch()) : sqlite::Value(nullptr)},
                 {"interval_type", type}})
        .get();
  }
  static std::string textIn(WidgetTester& t, const char* key) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKey(ValueKey(key)), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }

  testing::ManagedDatabase local_;
  std::vector<JobTask> steps_;
  std::vector<JobTask> remoteSteps_;  // what the next fetch of the steps brings
  int stepFetches_ = 0;
  std::string jobId_ = kJob;
  bool autoStart_ = false;
  bool canFix_ = false;
  // A value stands for a confirmed sheet, and resetting it to none stands for Cancel. The default
  // confirms without a label, so most tests can start a session in one tap.
  std::optional<std::string> label_ = "";
  // What the break sheet answers: "break", "lunch", or none for Cancel.
  std::optional<std::string> pause_ = "break";
  // Must hold the answers before the tap that opens the pickers.
  std::vector<base::DateTime> picks_;
  std::vector<std::string> helps_;
  // One shared log for the timer calls and the ticked steps, in the order the section made them.
  std::vector<std::string> calls_;
  std::vector<std::string> sheets_;
  int changed_ = 0;
  int exchanges_ = 0;
  bool hydrated_ = false;  // the next hydration reports a change
  // What the section sees as the user's active timer. By default it is empty, and the other fakes
  // do not update it, so starting a session leaves it untouched.
  ActiveJobTimerState timer_;
  StateSetter setHost_;
};

// Walks through 10 minutes of work, 5 of break and 5 of work. The stored duration has to be 15
// minutes, not the 20 between start and stop.
TEST_F(JobTimerSectionTest, StartBreakResumeStopWritesTheWorkOnly) {
  WidgetTester t;
  show(t);
  t.pumpUntil([&] { return shows(t, "job-timer-start"); }, "idle card");
  tapAndWait(t, "job-timer-start", [&] { return sessions().size() == 1 && openIntervals("work") == 1; },
             "session written");
  const std::string id = sessions()[0]["session_id"].asText();
  EXPECT_EQ(id.size(), 10u);
  EXPECT_EQ(sessions()[0]["user_id"].asText(), kMe);
  EXPECT_TRUE(shows(t, "timer-running"));

  t.pump(10min);
  EXPECT_TRUE(t.exists(find::text("10:00")));
  tapAndWait(t, "job-timer-break", [&] { return openIntervals("break") == 1 && shows(t, "timer-break"); },
             "on break");
  // Going on break closes the work interval as well as opening the break one. If both stayed open,
  // the break would also be counted as work.
  EXPECT_EQ(openIntervals("work"), 0u);
  t.pump(5min);
  EXPECT_TRUE(t.exists(find::text("05:00")));
  tapAndWait(t, "job-timer-resume", [&] { return openIntervals("work") == 1 && shows(t, "timer-running"); },
             "resumed");
  EXPECT_EQ(openIntervals("break"), 0u);
  t.pump(5min);
  tapAndWait(t, "job-timer-stop", [&] { return !open(sessions()[0]) && shows(t, "timer-idle"); },
             "stopped");

  // The break is not work; the waits for the database move the fake clock by a few ms.
  EXPECT_NEAR(sessions()[0]["duration"].asInteger(), 15 * 60'000, kWaitSlackMs);
  // Work, break, work: resuming opens a new interval rather than reopening the first.
  EXPECT_EQ(intervals().size(), 3u);
  EXPECT_EQ(calls_, (std::vector<std::string>{"start J1 " + id, "pause break", "resume", "stop"}));
  // The start, the break and the resume leave onChanged alone; the finished session is what
  // reports.
  EXPECT_EQ(changed_, 1);
}

// The wall clock set while the card times work or a break: the clock shown and the duration
// stored stay real elapsed time.
TEST_F(JobTimerSectionTest, AWallClockSetMeanwhileChangesNoWork) {
  const struct {
    const char* name;
    bool onBreak;
    std::chrono::hours set;
  } cases[] = {{"running, forward 1 h", false, 1h},
               {"running, back 2 h", false, -2h},
               {"on break, back 2 h", true, -2h},
               {"on break, forward 1 h", true, 1h}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one SetUp, so the rows of the case before are removed here. Otherwise
    // sessions()[0] would be that earlier session.
    local_.db().rawDelete("DELETE FROM local_job_sessions").get();
    local_.db().rawDelete("DELETE FROM local_job_intervals").get();
    WidgetTester t;
    show(t);
    t.pumpUntil([&] { return shows(t, "job-timer-start"); }, "idle card");
    tapAndWait(t, "job-timer-start", [&] { return openIntervals("work") == 1; }, "started");
    t.pump(10min);
    if (c.onBreak) {
      tapAndWait(t, "job-timer-break", [&] { return shows(t, "timer-break"); }, "on break");
      t.pump(5min);
    }
    // Moves the wall clock alone, as a user or a time sync would. The pumps before and after are
    // what stand for time really passing.
    t.clock().setUtcMicros(t.clock().utcMicros() + std::chrono::microseconds(c.set).count());
    t.pump(1s);
    if (c.onBreak) {
      // One more second than before the jump. A break clock taken from wall time would be off by
      // the hour or two just set.
      EXPECT_TRUE(t.exists(find::text("05:01")));
      tapAndWait(t, "job-timer-resume", [&] { return shows(t, "timer-running"); }, "resumed");
    } else {
      EXPECT_TRUE(t.exists(find::text("10:01")));
    }
    t.pump(5min);
    tapAndWait(t, "job-timer-stop", [&] { return shows(t, "timer-idle"); }, "stopped");
    // Dividing by 1ms yields a plain count. On break the extra second falls into the break, so 10
    // + 5 minutes give 900,000; while running it is work, so the expected value is 901,000.
    const std::int64_t want = (c.onBreak ? 15min : 15min + 1s) / 1ms;
    EXPECT_NEAR(sessions()[0]["duration"].asInteger(), want, kWaitSlackMs);
  }
}

// An undone break counts as if it had never happened: 10 minutes of work and 20 of lunch become 30
// minutes of work, on the clock and in the stored duration.
TEST_F(JobTimerSectionTest, UndoBreakGivesTheBreakBackAsWork) {
  WidgetTester t;
  show(t);
  t.pumpUntil([&] { return shows(t, "job-timer-start"); }, "idle card");
  tapAndWait(t, "job-timer-start", [&] { return openIntervals("work") == 1; }, "started");
  t.pump(10min);
  pause_ = "lunch";
  tapAndWait(t, "job-timer-break", [&] { return openIntervals("lunch") == 1 && shows(t, "timer-break"); },
             "on lunch");
  EXPECT_TRUE(t.exists(find::text("On lunch")));
  t.pump(20min);
  tapAndWait(t, "job-timer-undo-break", [&] { return openIntervals("work") == 1 && shows(t, "timer-running"); },
             "undone");
  EXPECT_EQ(openIntervals("lunch"), 0u);
  EXPECT_EQ(intervals().size(), 1u);  // the lunch is gone, the work interval runs on
  // The clock jumps from 10 to 30 minutes at once, since the 20 minutes are given back together
  // with the undo.
  EXPECT_TRUE(t.exists(find::text("30:00")));
  tapAndWait(t, "job-timer-stop", [&] { return !open(sessions()[0]); }, "stopped");
  EXPECT_NEAR(sessions()[0]["duration"].asInteger(), 30 * 60'000, kWaitSlackMs);
  // The active timer is told how much time to add back. Entries 0 and 1 are the start and the
  // pause.
  EXPECT_EQ(calls_[2], "undo 20m");
}

// A stage is a session of its own, so moving on ends one row and opens another, with the label
// kept in the notes.
TEST_F(JobTimerSectionTest, NextStepClosesTheStageTicksItAndStartsTheNext) {
  WidgetTester t;
  show(t);
  t.pumpUntil([&] { return shows(t, "job-timer-start"); }, "idle card");
  // The spaces around the label are deliberate: the row and the ticked step below must both hold
  // the trimmed text.
  label_ = "  Inspect ";
  tapAndWait(t, "job-timer-start", [&] { return openIntervals("work") == 1; }, "started");
  t.pump(7min);
  label_ = "Repair";
  tapAndWait(t, "job-timer-next", [&] { return sessions().size() == 2 && openIntervals("work") == 1; },
             "next stage");
  auto rows = sessions();
  EXPECT_EQ(rows[0]["notes"].asText(), "Inspect");
  EXPECT_FALSE(open(rows[0]));
  EXPECT_NEAR(rows[0]["duration"].asInteger(), 7 * 60'000, kWaitSlackMs);
  EXPECT_EQ(rows[1]["notes"].asText(), "Repair");
  EXPECT_TRUE(open(rows[1]));
  EXPECT_EQ(sheets_, (std::vector<std::string>{"Start step", "Next step"}));
  // Guards the indexed reads that follow; with fewer entries they would run past the end of the
  // vector.
  ASSERT_EQ(calls_.size(), 4u);
  // The order matters: the old stage is stopped, then its step is ticked under the old label, and
  // after that the timer starts on the new session's id.
  EXPECT_EQ(calls_[1], "stop");
  EXPECT_EQ(calls_[2], "done J1 Inspect");
  EXPECT_EQ(calls_[3], "start J1 " + rows[1]["session_id"].asText());
  EXPECT_TRUE(shows(t, "timer-running"));
}

TEST_F(JobTimerSectionTest, TheSheetsOfferTheJobsStepsAndTheNextOpenOne) {
  auto& s = JobTimerSectionServices::overrides();
  // An empty member makes the section use its own sheets, so from here on the test types and taps
  // in the real ones.
  s.pickStageLabel = nullptr;
  s.pickPauseKind = nullptr;
  s.listSteps = [](std::string) {
    auto step = [](const char* title, bool done) {
      JobTask t;
      t.title = title;
      t.isDone = done;
      return t;
    };
    return base::Future<std::vector<JobTask>>::ready(
        {step("Clean", true), step(" inspect ", false), step("  ", false), step("Repair", false)});
  };
  WidgetTester t;
  show(t);
  t.pumpUntil([&] { return shows(t, "job-timer-start"); }, "idle card");
  t.tap(find::byKey(ValueKey("job-timer-start")));
  // The sheet has to finish opening before its field and buttons are looked up.
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Start step")));
  EXPECT_TRUE(t.exists(find::text("Label this portion of the job (optional).")));
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("stage-label-field"))).text, "inspect");
  tapAndWait(t, "stage-label-confirm", [&] { return openIntervals("work") == 1; }, "started");
  EXPECT_EQ(sessions()[0]["notes"].asText(), "inspect");

  t.tap(find::byKey(ValueKey("job-timer-next")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Finish “inspect” and start the next step.")));
  // The current step is passed over for the next open one.
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("stage-label-field"))).text, "Repair");
  // A finished step is not suggested by itself but can still be picked, for work that has to be
  // done again.
  t.tap(find::text("Clean"));
  t.pump();
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("stage-label-field"))).text, "Clean");
  tapAndWait(t, "stage-label-confirm", [&] { return sessions().size() == 2 && openIntervals("work") == 1; },
             "next stage");
  EXPECT_EQ(sessions()[1]["notes"].asText(), "Clean");

  t.tap(find::byKey(ValueKey("job-timer-break")));
  t.pumpAndSettle();
  // Both choices of the break sheet, break and lunch, carry this line.
  EXPECT_EQ(t.count(find::text("Pauses this job timer")), 2u);
  t.tap(find::byKey(ValueKey("pause-lunch")));
  t.pumpUntil([&] { return openIntervals("lunch") == 1 && shows(t, "timer-break"); }, "on lunch");
}

// Cancel has to leave rows and card as they were, both before a start and during running work.
TEST_F(JobTimerSectionTest, CancelledSheetsStartAndPauseNothing) {
  WidgetTester t;
  show(t);
  t.pumpUntil([&] { return shows(t, "job-timer-start"); }, "idle card");
  label_.reset();
  t.tap(find::byKey(ValueKey("job-timer-start")));
  // Nothing is expected to happen, so there is no condition to wait for. The second gives a
  // wrongly started session time to show up in the rows.
  t.pump(1s);
  EXPECT_TRUE(sessions().empty());
  label_ = "";
  tapAndWait(t, "job-timer-start", [&] { return openIntervals("work") == 1; }, "started");
  pause_.reset();
  t.tap(find::byKey(ValueKey("job-timer-break")));
  t.pump(1s);
  EXPECT_EQ(openIntervals("work"), 1u);
  EXPECT_TRUE(shows(t, "timer-running"));
}

// The automatic start is used up per job: stopping and rebuilding with autoStart still on must not
// open a second session, while a different job id allows one more.
TEST_F(JobTimerSectionTest, AutoStartHappensOncePerJob) {
  WidgetTester t;
  show(t, /*autoStart=*/true);
  t.pumpUntil([&] { return sessions().size() == 1 && shows(t, "timer-running"); }, "auto start");
  EXPECT_TRUE(sheets_.empty());  // no label asked for
  tapAndWait(t, "job-timer-stop", [&] { return !open(sessions()[0]) && shows(t, "timer-idle"); },
             "stopped");
  // The props are the same as before and the card is idle, which is just the state in which a
  // repeated automatic start would happen.
  rebuild(t);
  t.pump(1s);
  EXPECT_EQ(sessions().size(), 1u);
  // Another job is a fresh start.
  jobId_ = "J2";
  rebuild(t);
  t.pumpUntil([&] { return sessions().size() == 2; }, "auto start of J2");
  EXPECT_EQ(sessions()[1]["job_id"].asText(), "J2");
}

TEST_F(JobTimerSectionTest, ACrewMatesOpenSessionIsNeverClosedOrAdopted) {
  WidgetTester t;  // first: its fake clock is the one every time below reads
  const std::string mateStart = base::DateTime::now().subtract(2h).toUtc().toIso8601String();
  // Open, owned by another user and already synced, so neither of the two ways a row can count as
  // one's own applies.
  insertSession("MATE000001", "u2", 1, mateStart.c_str());
  show(t);
  t.pumpUntil([&] { return shows(t, "job-timer-start") && shows(t, "session-card-MATE000001"); },
              "idle with the mate's card");
  // Start makes a session of my own instead of taking the mate's over.
  tapAndWait(t, "job-timer-start", [&] { return sessions().size() == 2 && shows(t, "timer-running"); },
             "started");
  t.pump(3min);
  tapAndWait(t, "job-timer-stop", [&] { return !open(sessions()[1]) && shows(t, "timer-idle"); },
             "stopped");
  auto rows = sessions();
  EXPECT_EQ(rows[0]["session_id"].asText(), "MATE000001");
  EXPECT_TRUE(open(rows[0]));
  // A changed flag would mean that the section had written to the mate's row, even if the row were
  // still open.
  EXPECT_EQ(rows[0]["synced"].asInteger(), 1);
  std::size_t mateOpen = 0;
  for (const auto& r : intervals())
    if (r["session_id"].asText() == "MATE000001" && r["end_time"].isNull()) ++mateOpen;
  EXPECT_EQ(mateOpen, 1u);
}

// With two open sessions of the user, the newest goes on and the older one is closed. Automatic
// start is switched on to show that a session taken over leaves nothing to start.
TEST_F(JobTimerSectionTest, MyOwnOpenSessionIsTakenOverAndOthersOfMineClosed) {
  WidgetTester t;  // first: its fake clock is the one every time below reads
  const base::DateTime now = wholeSecondNow();
  insertSession("MINE000001", kMe, 1, now.subtract(3h).toUtc().toIso8601String().c_str());
  insertSession("MINE000002", kMe, 1, now.subtract(1h).toUtc().toIso8601String().c_str());
  insertSession("MATE000001", "u2", 1, now.subtract(1h).toUtc().toIso8601String().c_str());
  show(t, /*autoStart=*/true);
  t.pumpUntil(
      [&] {
        auto rows = sessions();
        // The card and the closing of the older row are awaited together, since either may come
        // first.
        return shows(t, "timer-running") && !open(rows[0]);
      },
      "adopted");
  auto rows = sessions();
  EXPECT_EQ(rows.size(), 3u);  // no new session
  EXPECT_TRUE(open(rows[1]));  // the newest of mine runs
  EXPECT_TRUE(open(rows[2]));  // the mate's stays
  EXPECT_TRUE(t.exists(find::text("01:00:00"))) << clockText(t);
  ASSERT_FALSE(calls_.empty());
  // The active timer gets the work done so far, 60 minutes since the session's start, so it does
  // not begin again at zero.
  EXPECT_EQ(calls_.back(), "adopt J1 MINE000002 60m");
}

// Each refused pair breaks one rule and must leave the table empty; the valid pair at the end
// shows that the same path does write.
TEST_F(JobTimerSectionTest, ClockFixesRefuseBadTimesAndAddMissedTime) {
  WidgetTester t;  // first: its fake clock is the one every time below reads
  canFix_ = true;
  show(t);
  t.pumpUntil([&] { return shows(t, "add-missed-time"); }, "missed time button");
  const base::DateTime now = base::DateTime::now();
  struct Case {
    const char* what;
    base::DateTime start, end;
    const char* message;
  } refused[] = {
      {"end before start", now.subtract(1h), now.subtract(2h), "End has to be after the start."},
      {"start ahead", now.add(2h), now.add(3h), "Start cannot be in the future."},
      {"end ahead", now.subtract(1h), now.add(5min), "End cannot be in the future."},
      {"8 days", now.subtract(24h * 8), now, "That is longer than 7 days."},
  };
  for (const auto& c : refused) {
    // Assigning replaces whatever is left in the queue, so a case refused before its second
    // question does not pass an answer on to the next case.
    picks_ = {c.start, c.end};
    t.tap(find::byKey(ValueKey("add-missed-time")));
    t.pump(100ms);
    EXPECT_EQ(snackText(t), c.message) << c.what;
    EXPECT_TRUE(sessions().empty()) << c.what;
    // Lets the message run out and its closing settle, so the next snackText() reads the new
    // message alone.
    t.pump(5s);
    t.pumpAndSettle();
  }
  // From 3 hours ago to 1 hour ago is 2 hours, stored below as 7,200,000 ms and shown on the card
  // as 2h 0m.
  picks_ = {now.subtract(3h), now.subtract(1h)};
  t.tap(find::byKey(ValueKey("add-missed-time")));
  t.pumpUntil([&] { return sessions().size() == 1 && snackText(t) == "Missed time added."; },
              "missed time added");
  EXPECT_EQ(sessions()[0]["notes"].asText(), "Missed punch");
  // Compared exactly, without slack: both ends were picked, so the time spent waiting does not
  // enter the duration.
  EXPECT_EQ(sessions()[0]["duration"].asInteger(), 2 * 3'600'000);
  EXPECT_EQ(helps_.back(), "When did it end?");
  t.pumpUntil([&] { return shows(t, "fix-times-" + sessions()[0]["session_id"].asText()); },
              "card with fix times");
  EXPECT_TRUE(t.exists(find::text("Missed punch")));
  EXPECT_TRUE(t.exists(find::text("Work 2h 0m")));
}

// For a running session the fix asks for the start alone, so one queued answer is enough. An
// earlier start has to reach the interval row, the clock on screen and the active timer alike.
TEST_F(JobTimerSectionTest, MovingTheRunningStartEarlierAddsTheWork) {
  canFix_ = true;
  WidgetTester t;
  show(t);
  t.pumpUntil([&] { return shows(t, "job-timer-start"); }, "idle card");
  tapAndWait(t, "job-timer-start", [&] { return openIntervals("work") == 1; }, "started");
  const std::string id = sessions()[0]["session_id"].asText();
  const std::int64_t firstStart = intervals()[0]["start_time"].asInteger();
  t.pump(30min);
  const base::DateTime start = base::DateTime::parse(sessions()[0]["start_time"].asText());
  // A start in the future is refused before anything is written.
  picks_ = {base::DateTime::now().add(1h)};
  t.tap(find::byKey(ValueKey("fix-times-" + id)));
  t.pump(100ms);
  EXPECT_EQ(snackText(t), "Start cannot be in the future.");
  // A refusal that came after the interval had been moved would show here.
  EXPECT_EQ(intervals()[0]["start_time"].asInteger(), firstStart);
  t.pump(5s);
  t.pumpAndSettle();
  picks_ = {start.subtract(15min)};
  t.tap(find::byKey(ValueKey("fix-times-" + id)));
  t.pumpUntil([&] { return snackText(t) == "Clock updated."; }, "clock updated");
  // The work interval moves by the same 15 minutes as the session, 900,000 ms. Moving the session
  // alone would leave the added time out of the work.
  EXPECT_EQ(intervals()[0]["start_time"].asInteger(), firstStart - 15 * 60'000);
  // The last digit is left open because the 5 seconds and the waits fall into it.
  EXPECT_EQ(clockText(t).substr(0, 4), "45:0") << clockText(t);  // 30 min + 15 min + the 5 s waited
  EXPECT_EQ(calls_.back(), "retarget " + id + " 45m");
}

TEST_F(JobTimerSectionTest, AnotherDevicesPauseAndStopReachTheSection) {
  WidgetTester t;
  // The periodic passes do nothing while offline, and those passes are what bring in the other
  // device's change.
  WxAppState::instance().isOnline = true;
  show(t);
  t.pumpUntil([&] { return shows(t, "job-timer-start"); }, "idle card");
  tapAndWait(t, "job-timer-start", [&] { return openIntervals("work") == 1; }, "started");
  const std::string id = sessions()[0]["session_id"].asText();
  t.pump(10min);
  const int before = exchanges_;
  // The other device paused the session after 10 minutes of work.
  timer_.localJobId = kJob;
  timer_.sessionId = id;
  timer_.isPaused = true;
  timer_.accumulatedMs = 10 * 60'000;
  timer_.pausedAt = base::DateTime::now();
  hydrated_ = true;
  // One full period of the exchange, enough for the next pass to come due.
  t.pump(15s);
  t.pumpUntil([&] { return shows(t, "timer-break"); }, "paused from elsewhere");
  EXPECT_GT(exchanges_, before);
  // Then stopped it.
  timer_ = ActiveJobTimerState{};
  hydrated_ = true;
  t.pump(15s);
  t.pumpUntil([&] { return shows(t, "timer-idle"); }, "stopped from elsewhere");
  // The app state is shared by the whole process and TearDown does not touch it, so it is put back
  // here for the tests that follow.
  WxAppState::instance().isOnline = false;
}

// canFix_ keeps its default of false. The user's own closed session then offers a request to
// adjust instead of the direct fix, and adding missed time is not offered.
TEST_F(JobTimerSectionTest, WithoutClockRightsClosedCardsOfferAdjust) {
  WidgetTester t;  // first: its fake clock is the one every time below reads
  const base::DateTime now = base::DateTime::now();
  insertSession("DONE000001", kMe, 1, now.subtract(2h).toUtc().toIso8601String().c_str(),
                now.subtract(1h).toUtc().toIso8601String().c_str());
  insertSession("MATE000001", "u2", 1, now.subtract(1h).toUtc().toIso8601String().c_str());
  show(t);
  t.pumpUntil([&] { return shows(t, "session-card-DONE000001"); }, "cards");
  EXPECT_TRUE(shows(t, "adjust-DONE000001"));
  EXPECT_FALSE(shows(t, "adjust-MATE000001"));  // open: nothing
  EXPECT_FALSE(shows(t, "add-missed-time"));
  EXPECT_FALSE(t.exists(find::text("Fix times")));
}

// A session left open by an action cut between its writes is taken over as its rows have it:
// the open interval gives the phase, none open is a break since the last one ended, and a start
// cut before its first work interval gets that interval from the session's start.
TEST_F(JobTimerSectionTest, ASessionCutBetweenItsWritesIsTakenOverAsItsRowsHaveIt) {
  struct Interval {
    const char* type;
    int from, to;  // minutes after the session's start; -1: still open
  };
  // Each session began 60 minutes ago. With work from 0 to 20 and nothing open, the break has
  // lasted 60 - 20 = 40 minutes. With a second work interval from 30 on, the work is 20 + 30 = 50
  // minutes.
  struct Case {
    const char* name;
    std::vector<Interval> intervals;
    const char* card;
    const char* clockKey;
    const char* clock;
    int workMin;  // the work taken over, on screen and in the rows
  };
  const Case cases[] = {
      {"start cut before its work interval", {}, "timer-running", "job-timer-clock", "01:00:00",
       60},
      {"lunch open", {{"work", 0, 20}, {"lunch", 20, -1}}, "timer-break", "job-timer-break-clock",
       "40:00", 20},
      {"break cut before it was opened", {{"work", 0, 20}}, "timer-break", "job-timer-break-clock",
       "40:00", 20},
      {"work open after a break", {{"work", 0, 20}, {"break", 20, 30}, {"work", 30, -1}},
       "timer-running", "job-timer-clock", "50:00", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework runs SetUp once per test, so it is repeated here to empty the tables between
    // cases.
    SetUp();
    // SetUp keeps the log, and the wait below takes any entry as the sign of the takeover. An old
    // entry would end that wait too early.
    calls_.clear();
    WidgetTester t;  // first: its fake clock is the one every time below reads
    const base::DateTime start = wholeSecondNow().subtract(1h);
    // Written directly rather than through insertSession(), which would add a work interval that
    // some of these cases must not have.
    local_.db()
        .insert("local_job_sessions", {{"session_id", "CUT0000001"},
                                       {"job_id", kJob},
                                       {"technician_id", "tech_01"},
                                       {"user_id", kMe},
                                       {"start_time", start.toUtc().toIso8601String()},
                                       {"notes", ""},
                                       {"synced", 0}})
        .get();
    for (const auto& i : c.intervals)
      insertInterval("CUT0000001", i.type, start.add(std::chrono::minutes(i.from)),
                     i.to < 0 ? std::nullopt : std::optional(start.add(std::chrono::minutes(i.to))));
    show(t);
    t.pumpUntil([&] { return shows(t, c.card) && !calls_.empty(); }, "taken over");
    EXPECT_EQ(textIn(t, c.clockKey), c.clock);
    EXPECT_EQ(calls_.back(), "adopt J1 CUT0000001 " + std::to_string(c.workMin) + "m");
    EXPECT_EQ(sessions().size(), 1u);  // no second session
    // The rows now hold the work on screen.
    auto sum = local_.db().rawQuery(
        "SELECT SUM(COALESCE(end_time, ?) - start_time) AS ms FROM local_job_intervals "
        "WHERE session_id = 'CUT0000001' AND interval_type = 'work'",
        {wholeSecondNow().millisecondsSinceEpoch()}).get();
    // An interval still open is counted up to now by the COALESCE. In the first case there were no
    // intervals at all, so reaching 60 minutes proves that the missing one was written. The
    // division drops the milliseconds of the waits.
    EXPECT_EQ(sum[0]["ms"].asInteger() / 60'000, c.workMin);
  }
}

// A start whose work interval could not be written leaves the card idle with the message though
// the session row is there; the next opening of the page takes that row over.
TEST_F(JobTimerSectionTest, AStartWhoseIntervalFailedIsTakenOverAtTheNextOpening) {
  WidgetTester t;
  show(t);
  t.pumpUntil([&] { return shows(t, "job-timer-start"); }, "idle card");
  // With the table out of the way, the session row can still be written but its interval cannot,
  // which cuts the start exactly between the two writes.
  local_.db().execute("ALTER TABLE local_job_intervals RENAME TO local_job_intervals_away").get();
  t.tap(find::byKey(ValueKey("job-timer-start")));
  // Matches the beginning of the message; the rest is the database's own error text.
  t.pumpUntil([&] { return snackText(t).rfind("Could not start timer: ", 0) == 0; }, "message");
  EXPECT_TRUE(shows(t, "timer-idle"));
  // Restored before anything reads intervals again, and before the reopening, which has to write
  // the missing one.
  local_.db().execute("ALTER TABLE local_job_intervals_away RENAME TO local_job_intervals").get();
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_TRUE(open(sessions()[0]));
  const std::string id = sessions()[0]["session_id"].asText();
  // These minutes pass while the card is idle, yet they count as work after the takeover, because
  // the new interval begins at the session's start.
  t.pump(10min);
  jobId_ = "";  // the page closed and opened again
  // The section has to see a different job in between. Rebuilding with the same id would not make
  // it look for open sessions again.
  rebuild(t);
  jobId_ = kJob;
  rebuild(t);
  t.pumpUntil([&] { return shows(t, "timer-running") && openIntervals("work") == 1; }, "taken over");
  EXPECT_EQ(sessions().size(), 1u);
  EXPECT_EQ(clockText(t).substr(0, 4), "10:0") << clockText(t);
  EXPECT_EQ(calls_.back(), "adopt J1 " + id + " 10m");
}

TEST_F(JobTimerSectionTest, ARestoredTimerClosesMyOtherOpenSessionsOfTheJob) {
  WidgetTester t;  // first: its fake clock is the one every time below reads
  const base::DateTime now = wholeSecondNow();
  insertSession("LEFT000001", kMe, 1, now.subtract(2h).toUtc().toIso8601String().c_str());
  insertSession("TIMED00001", kMe, 0, now.subtract(1h).toUtc().toIso8601String().c_str());
  insertSession("MATE000001", "u2", 1, now.subtract(1h).toUtc().toIso8601String().c_str());
  // The timer is already running when the page opens, so the session to go on with comes from its
  // id rather than from a search of the rows.
  timer_.localJobId = kJob;
  timer_.sessionId = "TIMED00001";
  timer_.isRunning = true;
  timer_.startedAt = now.subtract(1h);
  show(t);
  // The left-over session is older than the timed one and has the same owner and job, which is why
  // it is closed; the mate's differs in its owner.
  t.pumpUntil([&] { return shows(t, "timer-running") && !open(sessions()[0]); }, "left one closed");
  auto rows = sessions();
  EXPECT_TRUE(open(rows[1]));
  EXPECT_TRUE(open(rows[2]));
  EXPECT_EQ(clockText(t).substr(0, 8), "01:00:00");
}

// The steps are fetched on passes 1, 3 and 6, and onChanged is called when a fetch really altered
// them, not for every fetch.
TEST_F(JobTimerSectionTest, StepsAreFetchedEveryThirdPeriodicPassAndAChangeIsTold) {
  WidgetTester t;
  WxAppState::instance().isOnline = true;
  JobTask step;
  step.taskId = "T1";
  step.title = "Flush";
  // Known before the page opens, so the first fetch finds the same list and has nothing to tell.
  steps_ = {step};
  show(t);
  t.pumpUntil([&] { return exchanges_ == 1; }, "bootstrap pass");
  // Fetching and comparing the steps goes on after the exchange has been counted, so it gets a
  // moment to finish before the counters are read.
  t.pump(100ms);
  EXPECT_EQ(stepFetches_, 1);  // the bootstrap pass looks at them
  EXPECT_EQ(changed_, 0);      // nothing new
  struct Pass {
    const char* what;
    bool remoteChange;
    int fetches;
    int changed;
  } passes[] = {
      {"second pass", true, 1, 0},   // not looked at: the change waits
      {"third pass", true, 2, 1},    // fetched: the step ticked elsewhere is told
      {"fourth pass", false, 2, 1},
      {"fifth pass", false, 2, 1},
      {"sixth pass, nothing new", false, 3, 1},
  };
  for (const auto& p : passes) {
    SCOPED_TRACE(p.what);
    if (p.remoteChange) {
      // Starts from the current list and flips one flag, so the tick is the sole difference. The
      // list stays in place for the later passes, where bringing the same steps again must not
      // count as a change.
      remoteSteps_ = steps_;
      remoteSteps_[0].isDone = true;
    }
    const int before = exchanges_;
    t.pump(15s);
    // Waits for exactly one more pass; two in one period would step over this value and fail the
    // wait.
    t.pumpUntil([&] { return exchanges_ == before + 1; }, "periodic pass");
    t.pump(100ms);
    EXPECT_EQ(stepFetches_, p.fetches);
    EXPECT_EQ(changed_, p.changed);
  }
  // Offline the periodic passes do nothing.
  WxAppState::instance().isOnline = false;
  const int before = exchanges_;
  // Three periods of 15 seconds, long enough for a pass that ignored the offline state to be
  // counted.
  t.pump(45s);
  EXPECT_EQ(exchanges_, before);
}

// Pictures of the running and break cards over their session cards, and of the date picker a
// clock fix opens, both themes, painted by the engine's layout for a developer to look at
// (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST_F(JobTimerSectionTest, PicturesOfTheTimerCardsAndTheClockEdit) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is unset or blank falls back to the temporary folder, so the test also runs
  // without any setup.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  canFix_ = true;
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    local_.db().rawDelete("DELETE FROM local_job_sessions").get();
    local_.db().rawDelete("DELETE FROM local_job_intervals").get();
    WidgetTester t({.size = {420, 1100}});
    const base::DateTime now = wholeSecondNow();
    insertSession("DONE000001", kMe, 1, now.subtract(5h).toUtc().toIso8601String().c_str(),
                  now.subtract(3h).toUtc().toIso8601String().c_str());
    // insertSession() stores neither a duration nor a label, and the card should show both.
    // 6,300,000 ms is 1 h 45 min.
    local_.db()
        .rawUpdate("UPDATE local_job_sessions SET duration = 6300000, notes = 'Inspect' "
                   "WHERE session_id = 'DONE000001'")
        .get();
    show(t, false, b);
    t.pumpUntil([&] { return shows(t, "job-timer-start"); }, "idle card");
    label_ = "Replace condenser";
    tapAndWait(t, "job-timer-start", [&] { return openIntervals("work") == 1; }, "started");
    t.pump(42min);
    // Running animations are finished first, so the picture shows the card at rest.
    t.pumpAndSettle();
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/job-timer-running-" + name + ".png"));
    tapAndWait(t, "job-timer-break", [&] { return shows(t, "timer-break"); }, "on break");
    t.pump(12min);
    t.pumpAndSettle();
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/job-timer-break-" + name + ".png"));
    // Setting just this member to empty brings up the app's own picker while the other calls stay
    // faked.
    JobTimerSectionServices::overrides().pickDateTime = nullptr;  // the real pickers
    t.tap(find::byKey(ValueKey("fix-times-DONE000001")));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("When did it start?")));
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/job-clock-edit-" + name + ".png"));
    SetUp();  // the fakes back for the next theme
    canFix_ = true;
  }
}

}  // namespace
}  // namespace app
