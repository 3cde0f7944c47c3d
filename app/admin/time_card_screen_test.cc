// The time card screen headless over punches and corrections held in memory: what an employee
// and an administrator see in each phase, the job timer line, the correction dialogs, busy
// buttons, and a failed load with Retry.
#include "app/admin/time_card_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using base::Json;

// Builds the punch from a JSON row, with the time as UTC ISO text. Without a session the
// "job_session_id" key is left out altogether, not set to an empty value.
TimeCardPunchesRow punchAt(std::int64_t id, const std::string& type, DateTime at,
                           const char* session = nullptr) {
  Json row = {{"id", id}, {"punch_type", type}, {"punched_at", at.toUtc().toIso8601String()}};
  if (session) row["job_session_id"] = session;
  return TimeCardPunchesRow(row);
}

// The phase is worked out from the punches by the real service, so a test sets up a day by listing
// punches and does not set a phase by hand. An empty list gives a clocked-out card.
TimeCardStatus statusOf(std::vector<TimeCardPunchesRow> punches) {
  return TimeCardService::instance().statusFromPunches(std::move(punches));
}

// The punches and corrections of one person, with every call recorded.
struct Fake {
  bool admin = false;
  TimeCardStatus status;
  std::vector<PunchEditRequest> mine, pending;
  // Used up by the next load: that load fails with this text, and the one after it succeeds.
  std::optional<std::string> loadError;
  ActiveJobTimerState timer;
  std::vector<std::string> calls;
  // While set, each punch action returns this future and skips its effect. Loads do not look at
  // it.
  std::optional<base::Completer<TimeCardStatus>> held;  // a punch that has not finished

  // The functions capture this object and read its fields when they are called, so a test can
  // change the fake after the screen is open. The fake must outlive the screen; the fixture holds
  // it as a member, while each tester is local to its test.
  TimeCardScreenActions actions() {
    TimeCardScreenActions a;
    a.isAdmin = [this] { return admin; };
    a.timerState = [this] { return timer; };
    a.todayStatus = [this]() -> base::Future<TimeCardStatus> {
      calls.push_back("load");
      if (loadError) {
        // The exchange takes the message out and clears it in one step, which is what lets Retry
        // succeed without the test resetting anything.
        const std::string e = *std::exchange(loadError, std::nullopt);
        return base::Future<TimeCardStatus>::failed(std::make_exception_ptr(std::runtime_error(e)));
      }
      return base::Future<TimeCardStatus>::ready(status);
    };
    // Wraps an effect as a punch action: record the name, return the held future if there is one,
    // run the effect, then return the status as the effect left it. Name and effect are captured
    // by value because the returned function lives on after this call.
    const auto punch = [this](std::string name, std::function<void()> effect) {
      return [this, name, effect]() -> base::Future<TimeCardStatus> {
        calls.push_back(name);
        if (held) return held->future();
        // A throwing effect becomes a failed future, so the screen meets a refusal as the result
        // of the call and not as an exception thrown while making it.
        try {
          effect();
        } catch (...) {
          return base::Future<TimeCardStatus>::failed(std::current_exception());
        }
        return base::Future<TimeCardStatus>::ready(status);
      };
    };
    // Only checks the phase. A successful clock-in would return the status unchanged, so a test
    // that needs the new phase must set it itself.
    a.clockIn = punch("clockIn", [this] {
      if (status.phase != TimeCardPhase::clockedOut) throw std::logic_error("Already clocked in.");
    });
    // Changes the punches and the timer together, because the screen shows both: the phase comes
    // from the new punch, the timer line from isPaused and pauseKind.
    a.startLunch = punch("startLunch", [this] {
      auto punches = status.punches;
      // "S1" is the session id that the lunch test gives its running timer, which ties this punch
      // to that job.
      punches.push_back(punchAt(9, "lunch_start", DateTime::now(), "S1"));
      status = statusOf(punches);
      timer.isPaused = true;
      timer.pauseKind = "lunch";
    });
    // These three leave the status alone; a test that wants the day to move on replaces
    // fake_.status and refreshes.
    a.startBreak = punch("startBreak", [] {});
    a.endBreak = punch("endBreak", [] {});
    a.endLunch = punch("endLunch", [] {});
    a.clockOut = punch("clockOut", [this] {
      auto punches = status.punches;
      punches.push_back(punchAt(10, "clock_out", DateTime::now()));
      status = statusOf(punches);
    });
    a.mine = [this] { return base::Future<std::vector<PunchEditRequest>>::ready(mine); };
    // Recorded, unlike the person's own requests above, so that a call list shows whether the
    // screen asked for the administrator's list.
    a.pending = [this] {
      calls.push_back("pending");
      return base::Future<std::vector<PunchEditRequest>>::ready(pending);
    };
    // Default settings; the 15 minutes named in the correction dialog come from these.
    a.policy = [] { return base::Future<TimeChangeSettings>::ready(TimeChangeSettings{}); };
    a.requestMove = [this](DateTime next, DateTime old, std::int64_t id, std::string type,
                           std::string reason) {
      // Writes the shift as whole minutes, new time minus old: one hour is 3,600,000,000
      // microseconds, and divided by 60,000,000 that gives "by 60". A move to an earlier time
      // would come out negative.
      calls.push_back("move " + std::to_string(id) + " " + type + " by " +
                      std::to_string((next.microsecondsSinceEpoch() -
                                      old.microsecondsSinceEpoch()) / 60'000'000) +
                      " because " + reason);
      return base::Future<CorrectionOutcome>::ready({false, "Sent for approval."});
    };
    // The chosen time is not recorded, so the expected text does not depend on the clock. The flag
    // is true here, for a change already made, and false in the two outcomes that still wait for a
    // manager.
    a.requestAdd = [this](std::string type, DateTime, std::string reason) {
      calls.push_back("add " + type + " because " + reason);
      return base::Future<CorrectionOutcome>::ready({true, "Time card updated."});
    };
    a.undoLastPunch = [this](std::string reason) {
      calls.push_back("undo because " + reason);
      return base::Future<CorrectionOutcome>::ready(
          {false, "Marked under review. The punch stays until a manager agrees."});
    };
    // Answers with no message and leaves the pending list as it was, so request 22 is still there
    // to decline after 21 has been approved.
    a.review = [this](bool approve, PunchEditRequest r) {
      calls.push_back(std::string(approve ? "approve " : "decline ") + std::to_string(r.id));
      return base::Future<std::optional<std::string>>::ready(std::nullopt);
    };
    return a;
  }
};

// The type defaults to a clock-in. A request to add a punch has no punch id, and the removal in
// the administrator's test passes no type either.
PunchEditRequest request(std::int64_t id, PunchEditKind kind, std::string status,
                         std::optional<std::int64_t> punchId, std::optional<std::string> reason,
                         std::optional<std::string> type = "clock_in") {
  PunchEditRequest r;
  r.id = id;
  r.kind = kind;
  r.status = std::move(status);
  r.punchId = punchId;
  r.reason = std::move(reason);
  r.punchType = std::move(type);
  return r;
}

class TimeCardScreenTest : public ::testing::Test {
 protected:
  // Settles after the first frame so that the opening load has finished before a test looks at the
  // card.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<TimeCardScreen>(fake_.actions())}));
    t.pumpAndSettle();
  }
  // Works only for keys placed on buttons. Punch rows are list tiles, and the tests read their
  // state through ListTilePrimitiveProps instead.
  static bool enabled(WidgetTester& t, const std::string& key) {
    return t.props<ButtonProps>(find::byKey(ValueKey(key))).enabled;
  }
  // Joins the texts inside the snack bars. With no bar on screen the result is empty, so a
  // comparison fails with a readable difference.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // Working since `minutes` ago (and a few seconds, so the whole minutes are exact).
  void workingFor(int minutes) {
    // For 165 minutes the punch lies 2h 45m 20s back, which leaves 40 seconds before the card
    // would say 2h 46m. The id is 1, so the tests find the row as "time-card-punch-1".
    fake_.status = statusOf({punchAt(
        1, "clock_in", DateTime::now().subtract(std::chrono::minutes(minutes) + std::chrono::seconds(20)))});
  }

  Fake fake_;
};

TEST_F(TimeCardScreenTest, AnEmployeeClockedOutSeesOnlyClockIn) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Clocked out")));
  EXPECT_TRUE(t.exists(find::text("0h 0m worked today")));
  EXPECT_TRUE(t.exists(find::text("No punches yet today.")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("time-card-clock-in"))));
  // Break, lunch, clock-out and undo need a day under way, and so does adding a missed punch; the
  // timesheets button is for administrators.
  for (const char* key : {"time-card-break", "time-card-lunch", "time-card-clock-out",
                          "time-card-undo", "time-card-add", "time-card-timesheets"}) {
    EXPECT_FALSE(t.exists(find::byKey(ValueKey(key)))) << key;
  }
  EXPECT_FALSE(t.exists(find::text("Under review")));
  EXPECT_FALSE(t.exists(find::textContaining("QuickBooks")));
  EXPECT_FALSE(t.exists(find::textContaining("In since")));
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"load"}));  // no pending list for a member
}

// Follows one day through working, lunch, back at work and clocked out, checking that the job
// timer line changes with the card.
TEST_F(TimeCardScreenTest, LunchPausesTheRunningJobTimerLineAndClockingOutEndsTheDay) {
  WidgetTester t;
  workingFor(165);
  fake_.timer = ActiveJobTimerState{.localJobId = "JOB-7", .jobTitle = "Deck repair",
                                    .sessionId = "S1", .isRunning = true};
  open(t);
  EXPECT_TRUE(t.exists(find::text("Clocked in")));
  EXPECT_TRUE(t.exists(find::text("2h 45m worked today")));
  EXPECT_TRUE(t.exists(find::textContaining("In since ")));
  EXPECT_TRUE(t.exists(find::text("Job timer running: Deck repair. Break / Lunch will pause it.")));
  EXPECT_TRUE(t.exists(find::text("Tap to fix this time")));

  t.tap(find::byKey(ValueKey("time-card-lunch")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("On lunch")));
  EXPECT_TRUE(t.exists(find::text("Job timer paused (lunch): Deck repair")));
  EXPECT_TRUE(t.exists(find::text("Paused job timer")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("time-card-end-lunch"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("time-card-clock-out"))));

  // Ends lunch by hand, as the fake's endLunch has no effect. The first two punches are the
  // clock-in and the lunch_start that the tap above added; the refresh then makes the screen read
  // the new list.
  fake_.status = statusOf({fake_.status.punches[0], fake_.status.punches[1],
                           punchAt(3, "lunch_end", DateTime::now())});
  // A timer without a title is shown as "Job".
  fake_.timer.jobTitle.reset();
  fake_.timer.isPaused = false;
  t.tap(find::byKey(ValueKey("time-card-refresh")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Job timer running: Job. Break / Lunch will pause it.")));
  t.tap(find::byKey(ValueKey("time-card-clock-out")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Clocked out")));
  EXPECT_FALSE(t.exists(find::textContaining("In since")));
}

TEST_F(TimeCardScreenTest, APunchRefusedShowsTheServicesSentenceAndKeepsTheCard) {
  WidgetTester t;
  workingFor(30);
  open(t);
  // The screen offers no Clock in while working; a stale card might, so drive the action.
  fake_.status = statusOf({});
  t.tap(find::byKey(ValueKey("time-card-refresh")));
  t.pumpAndSettle();
  // Changed without a refresh, so the card still offers Clock in while the fake already counts the
  // person as working and refuses.
  fake_.status = statusOf({punchAt(1, "clock_in", DateTime::now())});
  t.tap(find::byKey(ValueKey("time-card-clock-in")));
  // The refusal is a future that has already failed, so one frame is enough to show its message.
  t.pump();
  EXPECT_EQ(snackText(t), "Already clocked in.");
  // The card keeps its old phase although the fake's status now says working: a refused punch does
  // not reload it.
  EXPECT_TRUE(t.exists(find::text("Clocked out")));
}

TEST_F(TimeCardScreenTest, EverythingWaitsWhileOneActionRuns) {
  WidgetTester t;
  workingFor(30);
  fake_.admin = true;
  fake_.pending = {request(21, PunchEditKind::add, "pending", std::nullopt, "Forgot")};
  open(t);
  // Set after opening, so the card is complete and the break is the action left hanging.
  fake_.held.emplace();
  t.tap(find::byKey(ValueKey("time-card-break")));
  t.pump();
  for (const char* key : {"time-card-break", "time-card-lunch", "time-card-clock-out",
                          "time-card-undo", "time-card-add", "time-card-refresh",
                          "time-card-approve-21", "time-card-decline-21"}) {
    EXPECT_FALSE(enabled(t, key)) << key;
  }
  EXPECT_FALSE(t.props<ListTilePrimitiveProps>(find::byKey(ValueKey("time-card-punch-1"))).enabled);
  // Complete first, then reset: the screen is still waiting on this completer's future. With it
  // gone, later punches finish at once again.
  fake_.held->complete(fake_.status);
  fake_.held.reset();
  t.pumpAndSettle();
  EXPECT_TRUE(enabled(t, "time-card-break"));
  EXPECT_TRUE(enabled(t, "time-card-refresh"));
}

TEST_F(TimeCardScreenTest, AnAdministratorReviewsPendingCorrections) {
  WidgetTester t;
  workingFor(30);
  fake_.admin = true;
  // Covers the reason text at both ends: "  Forgot  " is shown trimmed, and the second request has
  // only spaces. It also has no punch type, so its line reads just "Remove the punch".
  fake_.pending = {request(21, PunchEditKind::add, "pending", std::nullopt, "  Forgot  "),
                   request(22, PunchEditKind::remove, "pending", 1, "  ", std::nullopt)};
  open(t);
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("time-card-timesheets"))));
  EXPECT_TRUE(t.exists(find::text("Under review")));
  EXPECT_TRUE(t.exists(find::text("Add a missing punch \u00b7 Clock in")));
  EXPECT_TRUE(t.exists(find::text("Forgot")));
  EXPECT_TRUE(t.exists(find::text("Remove the punch")));
  EXPECT_TRUE(t.exists(find::text("Admins: open Timesheets to export weekly hours for QuickBooks Payroll.")));
  // Drops the calls made while opening, so the list below holds just what the two decisions
  // caused.
  fake_.calls.clear();
  t.tap(find::byKey(ValueKey("time-card-approve-21")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("time-card-decline-22")));
  t.pumpAndSettle();
  // Each decision is followed by a fresh load of the card and of the pending list.
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"approve 21", "load", "pending", "decline 22",
                                                   "load", "pending"}));
}

TEST_F(TimeCardScreenTest, CorrectionsShowTheirStatusAndAPendingRemovalLocksItsPunch) {
  WidgetTester t;
  workingFor(30);
  fake_.status = statusOf({fake_.status.punches[0], punchAt(2, "break_start", DateTime::now())});
  // One request for each status the card words differently: pending is "Under review",
  // auto_approved "Applied", rejected "Declined", approved "Approved". A missing reason and an
  // empty one both leave out the dot and the text after it.
  fake_.mine = {request(31, PunchEditKind::remove, "pending", 2, "Pressed twice"),
                request(32, PunchEditKind::move, "auto_approved", 1, std::nullopt),
                request(33, PunchEditKind::add, "rejected", std::nullopt, "Late"),
                request(34, PunchEditKind::move, "approved", 1, "")};
  open(t);
  EXPECT_TRUE(t.exists(find::text("Change requests")));
  for (const char* line : {"Under review \u00b7 Pressed twice", "Applied", "Declined \u00b7 Late",
                           "Approved"}) {
    EXPECT_TRUE(t.exists(find::text(line))) << line;
  }
  const auto tile = [&](int id) {
    return t.props<ListTilePrimitiveProps>(
        find::byKey(ValueKey("time-card-punch-" + std::to_string(id))));
  };
  // Punch 2 is locked by the removal still pending. Punch 1 stays open although two moves name it,
  // because both are already decided.
  EXPECT_FALSE(tile(2).enabled);
  EXPECT_TRUE(tile(1).enabled);
  // Searched inside the tile, so the request list further down cannot satisfy it.
  EXPECT_TRUE(t.exists(find::descendant(find::byKey(ValueKey("time-card-punch-2")),
                                        find::text("Under review"))));
}

TEST_F(TimeCardScreenTest, FixingAPunchAsksWhyWithTheCompanysLimit) {
  WidgetTester t;
  // Three hours back leaves room to move the punch an hour later and still have it in the past.
  const DateTime in = DateTime::now().subtract(std::chrono::hours(3));
  fake_.status = statusOf({punchAt(1, "clock_in", in)});
  open(t);

  // The same time changes nothing.
  t.tap(find::byKey(ValueKey("time-card-punch-1")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("When did this really happen?")));
  t.tap(find::text("OK"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("time-card-reason"))));

  // An hour later is over the 15 minutes and waits for a manager.
  t.tap(find::byKey(ValueKey("time-card-punch-1")));
  t.pumpAndSettle();
  // Arrow up moves the picker one hour on, which the recorded call below shows as "by 60".
  t.sendKey(LogicalKey::arrowUp);
  t.tap(find::text("OK"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Change clock in")));
  EXPECT_TRUE(t.exists(find::text(
      "That is 60m, over the 15m your company allows on its own. A manager has to approve it.")));
  EXPECT_TRUE(t.exists(find::text("What happened?")));
  EXPECT_TRUE(t.exists(find::text("Send for approval")));
  t.enterText(find::byKey(ValueKey("time-card-reason")), "  Traffic  ");
  t.tap(find::byKey(ValueKey("time-card-reason-ok")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Sent for approval.");
  // One move in the whole list proves that the first OK, with the time unchanged, sent nothing.
  // The typed reason arrives trimmed, and the card is loaded again afterwards.
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"load", "move 1 clock_in by 60 because Traffic",
                                                   "load"}));

  // An undo is always reviewed; cancelling sends nothing.
  fake_.calls.clear();
  t.tap(find::byKey(ValueKey("time-card-undo")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Undo clock in")));
  EXPECT_TRUE(t.exists(find::text(
      "This undo is marked under review. The punch stays on the card until a manager agrees.")));
  EXPECT_TRUE(t.exists(find::text("Send for review")));
  t.tap(find::byKey(ValueKey("time-card-reason-cancel")));
  t.pumpAndSettle();
  EXPECT_TRUE(fake_.calls.empty());

  // An administrator's change applies at once, reason optional.
  fake_.admin = true;
  t.tap(find::byKey(ValueKey("time-card-add")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Which punch was missed?")));
  // The key ends in the punch type, the same text that the recorded add call carries.
  t.tap(find::byKey(ValueKey("time-card-missed-break_start")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("What time was it?")));
  t.tap(find::text("OK"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add a missed punch")));
  EXPECT_TRUE(t.exists(find::text("This applies now. A reason is optional.")));
  EXPECT_TRUE(t.exists(find::text("What happened? (optional)")));
  t.tap(find::byKey(ValueKey("time-card-reason-ok")));
  t.pumpAndSettle();
  // The earlier message goes first.
  t.pumpUntil([&] { return snackText(t) == "Time card updated."; }, "the update message");
  // The empty reason leaves the text ending in a space. Only the first call is compared, since the
  // reloads come after it.
  EXPECT_EQ(fake_.calls.front(), "add break_start because ");
}

TEST_F(TimeCardScreenTest, AFailedLoadSaysSoAndRetries) {
  WidgetTester t;
  fake_.loadError = "network down";
  open(t);
  EXPECT_TRUE(t.exists(find::text("network down")));
  // With nothing loaded the card falls back to the clocked-out state and shows it together with
  // the error.
  EXPECT_TRUE(t.exists(find::text("Clocked out")));
  // Set before the tap, so the retry has a working day to find; the error was used up by the first
  // load.
  workingFor(10);
  t.tap(find::byKey(ValueKey("time-card-retry")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("network down")));
  EXPECT_TRUE(t.exists(find::text("Clocked in")));
}

}  // namespace
}  // namespace app
