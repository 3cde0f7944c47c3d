/*
 * Draws and runs the work timer of one job: a start, break, next-step and stop card above the list
 * of the job's sessions. The state object moves between idle, running and on break, and each
 * action writes the session's intervals to SQLite and tells the active-job timer. On opening,
 * bootstrap restores what that timer holds, loads the stored sessions, takes over one left open,
 * and then starts a sync that repeats every 15 seconds. Outside calls go through Calls so tests
 * can replace them. Since most work is asynchronous, methods hold a weak reference and check it
 * again after waiting.
 */
#include "app/widgets/job_timer_section.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/custom_code/actions/session_sync_actions.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/inline_texts.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/services/recording/lonaro_field_start.h"
#include "app/services/tasks/job_task_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/services/timer/session_record.h"
#include "app/utils/job_session_durations.h"
#include "app/utils/local_datetime.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_clock_edit.h"
#include "app/widgets/job_session_card.h"
#include "app/widgets/session_time_adjust_button.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "engine/core/builders.h"
#include "engine/core/text_input.h"
#include "engine/widgets/animated.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

// One object for the whole process, handed out by reference. Calls reads its members at the moment
// of each call, so a replacement takes effect at once and stays until it is assigned again.
JobTimerSectionServices& JobTimerSectionServices::overrides() {
  static JobTimerSectionServices services;
  return services;
}

// Tells whether a session belongs to the given user. A row with an owner must match the user
// exactly, and does not match when nobody is signed in. A row without an owner counts as the
// user's own while it is unsynced, because it was then written on this device; once synced it may
// be anybody's, so the answer is no.
bool isOwnSessionRow(const sqlite::Row& row, const std::optional<std::string>& userId) {
  const sqlite::Value& owner = row["user_id"];
  const std::string ownerId = owner.isText() ? trimText(owner.asText()) : "";
  if (!ownerId.empty()) return userId && ownerId == *userId;
  const sqlite::Value& synced = row["synced"];
  return !(synced.isInteger() && synced.asInteger() != 0);
}

namespace {

// While running, workAnchor_ is set and the work ticker runs; on break, pausedAt_ is set and the
// break ticker runs; idle has neither. Code that changes the phase must bring the anchors and
// tickers along.
enum class TimerPhase { idle, running, onBreak };

// This is 2 to the power of 30 milliseconds, about 12.4 days. It caps the break length worked out
// from a stored pause time, so a bad timestamp cannot give an absurd clock.
constexpr std::int64_t kMaxBreakMs = 1'073'741'824;
const IconData kTimerIcon{0xe425};
const IconData kCoffeeIcon{0xefef};
const IconData kRestaurantIcon{0xe56c};
const IconData kHistoryIcon{0xe889};
const IconData kCloudDoneIcon{0xe2bf};
const IconData kPauseIcon{0xe034};
const IconData kStopIcon{0xe047};
const IconData kPlayIcon{0xe037};
const IconData kUndoIcon{0xe166};
const IconData kNextIcon{0xe044};

// Reads a column as text whether it was stored as text or as an integer. Null and other types give
// an empty string, so callers cannot tell a null from an empty text here.
std::string textOf(const sqlite::Row& row, std::string_view column) {
  const sqlite::Value& v = row[column];
  if (v.isText()) return v.asText();
  if (v.isInteger()) return std::to_string(v.asInteger());
  return "";
}

// A session is open while its end_time is null, empty or blank.
bool isOpenRow(const sqlite::Row& row) { return trimText(textOf(row, "end_time")).empty(); }

// Puts older rows first, by id and then by start time. A missing id counts as 0 and a missing
// start as an empty text, so such rows come first. Other methods rely on this order: the last
// match is the newest, and build walks the list backwards.
void sortSessions(std::vector<GetJobSessionsRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    const auto ia = a.id().value_or(0), ib = b.id().value_or(0);
    if (ia != ib) return ia < ib;
    return a.startTime().value_or("") < b.startTime().value_or("");
  });
}

// Sums up the fields whose change matters on screen, so a quiet reload can compare two lists as
// one text. Two rows look like "s1|null|null|Inspect|T1;s2|T3|60000||T2". A null is written as
// "null" and an empty text as nothing, so a change from one to the other counts too.
std::string fingerprint(const std::vector<GetJobSessionsRow>& rows) {
  std::string out;
  for (const auto& r : rows) {
    if (!out.empty()) out += ";";
    for (const char* c : {"session_id", "end_time", "duration", "notes", "start_time"}) {
      // A bar goes before every column but the first, session_id, so that neighbouring values
      // cannot run together.
      if (c[0] != 's' || std::string_view(c) != "session_id") out += "|";
      out += r.data[c].isNull() ? "null" : textOf(r.data, c);
    }
  }
  return out;
}

// The app's own outside calls, used where a test left a member empty.
struct Calls {
  // Refers to the shared overrides and copies nothing, so a Calls made inside a detached coroutine
  // sees the same replacements as the one held by the state.
  JobTimerSectionServices& o = JobTimerSectionServices::overrides();

  base::Future<void> timerStart(std::string clientId, std::optional<std::string> title,
                                std::string jobId, std::string sessionId) {
    if (o.timerStart) return o.timerStart(clientId, title, jobId, sessionId);
    return ActiveJobTimerService::instance().start(clientId, title, jobId, sessionId);
  }
  base::Future<void> timerPause(std::string kind) {
    if (o.timerPause) return o.timerPause(kind);
    return ActiveJobTimerService::instance().pause(kind);
  }
  base::Future<void> timerResume() {
    if (o.timerResume) return o.timerResume();
    return ActiveJobTimerService::instance().resume();
  }
  base::Future<void> timerUndoPause(std::int64_t ms) {
    if (o.timerUndoPause) return o.timerUndoPause(ms);
    return ActiveJobTimerService::instance().undoPause(ms);
  }
  base::Future<void> timerStop() {
    if (o.timerStop) return o.timerStop();
    return ActiveJobTimerService::instance().stop();
  }
  base::Future<void> timerRetarget(std::string id, base::DateTime start, std::int64_t work) {
    if (o.timerRetargetSessionStart) return o.timerRetargetSessionStart(id, start, work);
    return ActiveJobTimerService::instance().retargetSessionStart(id, start, work);
  }
  base::Future<void> timerSyncFromWidget(std::string clientId, std::int64_t ms,
                                         std::optional<std::string> title, std::string jobId,
                                         std::string sessionId) {
    if (o.timerSyncFromWidget) return o.timerSyncFromWidget(clientId, ms, title, jobId, sessionId);
    return ActiveJobTimerService::instance().syncFromWidget(clientId, ms, title, jobId, sessionId);
  }
  base::Future<bool> timerHydrate(std::string jobId) {
    if (o.timerHydrate) return o.timerHydrate(jobId);
    return ActiveJobTimerService::instance().hydrateFromCloud(jobId);
  }
  base::Future<void> exchangeWithPeers() {
    if (o.exchangeWithPeers) return o.exchangeWithPeers();
    // The lambda captures nothing on purpose. The lambda object is gone once this function
    // returns, while the coroutine may still be waiting, so anything it needed would have to be
    // passed as a parameter, as hydrateSteps does.
    return []() -> base::Future<void> {
      SyncContext ctx = co_await SyncContext::current();
      // Local sessions and steps go up before the pull, so the rows that come back already take
      // this device's latest changes into account.
      co_await syncLocalJobSessionsToSupabase(ctx);
      co_await JobTaskService::instance().syncUnsynced();
      co_await pullJobSessionsFromSupabase(ctx);
    }();
  }
  base::Future<void> hydrateSteps(std::string jobId) {
    if (o.hydrateSteps) return o.hydrateSteps(jobId);
    return [](std::string j) -> base::Future<void> {
      (void)co_await JobTaskService::instance().hydrateTasksFromCloud(j);
    }(jobId);
  }
  ActiveJobTimerState timerState() {
    if (o.timerState) return o.timerState();
    return ActiveJobTimerService::instance().state();
  }
  std::optional<std::string> userId() {
    if (o.currentUserId) return o.currentUserId();
    const auto& user = AuthService::instance().currentUser();
    if (!user) return std::nullopt;
    return user->id;
  }
  bool canFixClock() {
    if (o.canFixClock) return o.canFixClock();
    // Organization managers may correct clock times, and so may anyone while LonaroFieldStart is
    // enabled.
    return AuthService::instance().canManageOrganization() || LonaroFieldStart::enabled();
  }
  base::Future<void> markTaskDone(std::string jobId, std::string title) {
    if (o.markTaskDone) return o.markTaskDone(jobId, title);
    return [](std::string j, std::string t) -> base::Future<void> {
      (void)co_await JobTaskService::instance().markDoneByTitle(j, t);
    }(jobId, title);
  }
  // Starts the upload and returns without waiting, so stopping a timer does not hang on the
  // network. A failure is written to the console; the caller is not told.
  void pushSessions() {
    if (o.pushSessions) return o.pushSessions();
    base::unawaited([]() -> base::Future<void> {
      try {
        co_await syncLocalJobSessionsToSupabase(co_await SyncContext::current());
      } catch (const std::exception& e) {
        base::debugConsole(std::string("JobTimerSection._finalizeActiveSession sync: ") +
                           e.what());
      }
    }());
  }
};

SQLiteManager& db() { return SQLiteManager::instance(); }

class JobTimerSectionWidget : public StatefulWidget {
 public:
  explicit JobTimerSectionWidget(JobTimerSectionProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  JobTimerSectionProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class JobTimerSectionState : public State<JobTimerSectionWidget> {
 public:
  void initState() override {
    // Rebuilds on app state changes, such as going online or offline, which the status line shows.
    // The weak reference keeps the listener from holding the state alive.
    appStateListener_ = WxAppState::instance().addListener([weak = weakSelf()] {
      if (auto s = weak.lock(); s && s->mounted()) s->setState();
    });
    base::unawaited(bootstrap());
  }

  void didUpdateWidget(const JobTimerSectionWidget& old) override {
    // A new job id means a new timer, so the section starts over and auto-start gets a fresh
    // chance. Other changed props just show up in the next build.
    if (old.props.jobId != props().jobId) {
      autoStartDone_ = false;
      base::unawaited(bootstrap());
    }
  }

  // The timers and the listener live outside the widget tree and would go on firing, so they are
  // ended here. Coroutines already waiting find out through their own mounted checks.
  void dispose() override {
    workTicker_.cancel();
    breakTicker_.cancel();
    peerSyncTimer_.cancel();
    if (appStateListener_) WxAppState::instance().removeListener(*appStateListener_);
  }

  Widget build(BuildContext& context) override;

 private:
  const JobTimerSectionProps& props() const { return widget().props; }
  std::weak_ptr<JobTimerSectionState> weakSelf() { return selfAs<JobTimerSectionState>(); }
  // Falls back to English when no localizations are found above this widget, which is reported as
  // a logic_error.
  bool spanish() {
    try {
      return AppLocalizations::of(context()).isSpanish();
    } catch (const std::logic_error&) {
      return false;
    }
  }
  static base::DateTime now() { return base::DateTime::now(); }

  // Safe to call late: after the section has left the tree there is no messenger to look up, so
  // the message is dropped.
  void say(const std::string& message) {
    if (!mounted()) return;
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(message)})));
  }

  // ---- clocks

  // A wall clock set while the card times something moves its anchors by as much, so the work
  // shown and stored keeps its true length; the anchors were taken against the clock as it was.
  void followWallClock() {
    // Taking the shift also uses it up, so a jump is applied once. If the clock is set forward an
    // hour one minute after the anchor, the anchor moves an hour too and the next tick still shows
    // one minute, not 61.
    const std::int64_t shift = wallWatch_.takeShiftMicros();
    if (shift == 0) return;
    const base::Duration by(shift);
    if (workAnchor_) workAnchor_ = workAnchor_->add(by);
    if (pausedAt_) pausedAt_ = pausedAt_->add(by);
    if (sessionStart_) sessionStart_ = sessionStart_->add(by);
  }

  // Starts the once-a-second clock from workBaseMs_ plus the time since workAnchor_. An anchor
  // already set by the caller is kept, so a session taken over from elsewhere goes on counting
  // from its own moment. The wall clock watch is reset here because the anchor is measured against
  // the clock as it is now.
  void startWorkTicker() {
    workTicker_.cancel();
    wallWatch_.reset();
    if (!workAnchor_) workAnchor_ = now();
    workMs_ = workBaseMs_ + msBetween(now(), *workAnchor_);
    workTicker_ = base::Timer::periodic(std::chrono::seconds(1), [weak = weakSelf()] {
      auto s = weak.lock();
      if (!s || !s->mounted() || !s->workAnchor_) return;
      s->followWallClock();
      // Recomputed from the anchor and not increased by 1000, so late or skipped ticks do not make
      // the clock fall behind.
      s->setState([&] { s->workMs_ = s->workBaseMs_ + msBetween(now(), *s->workAnchor_); });
    });
  }
  // Folds the running stretch into workBaseMs_ and clears the anchor: a base of 60000 and an
  // anchor 30 seconds old give 90000. A second call adds nothing, as the anchor is gone. The clock
  // shift has to be applied before the stretch is measured.
  void stopWorkTicker() {
    workTicker_.cancel();
    followWallClock();
    if (workAnchor_) workBaseMs_ += msBetween(now(), *workAnchor_);
    workAnchor_.reset();
    workMs_ = workBaseMs_;
  }
  // Leaves breakMs_ alone until the first tick, so callers set it when they take over a break that
  // began earlier.
  void startBreakTicker() {
    breakTicker_.cancel();
    wallWatch_.reset();
    if (!pausedAt_) pausedAt_ = now();
    breakTicker_ = base::Timer::periodic(std::chrono::seconds(1), [weak = weakSelf()] {
      auto s = weak.lock();
      if (!s || !s->mounted() || !s->pausedAt_) return;
      s->followWallClock();
      s->setState([&] { s->breakMs_ = msBetween(now(), *s->pausedAt_); });
    });
  }
  // Clears the shown break but keeps its length in lastBreakMs_, which undoing the break needs
  // after pausedAt_ has been dropped. With no pause time the length is 0.
  void stopBreakTicker() {
    breakTicker_.cancel();
    followWallClock();
    breakMs_ = 0;
    lastBreakMs_ = pausedAt_ ? msBetween(now(), *pausedAt_) : 0;
    pausedAt_.reset();
  }
  // Time since the session began, breaks included. Without a known start it equals the work time,
  // so the break total comes out as 0. A start in the future gives 0.
  std::int64_t sessionElapsedMs(const base::DateTime& at) const {
    if (!sessionStart_) return workMs_;
    return std::max<std::int64_t>(0, msBetween(at, *sessionStart_));
  }
  // What is left of the session once the work is taken off: 60 minutes since the start with 50 of
  // work shows 10 of break. It covers earlier breaks as well as the current one.
  std::int64_t totalBreakMs(const base::DateTime& at) const {
    return std::max<std::int64_t>(0, sessionElapsedMs(at) - workMs_);
  }

  // Clears the session and both clocks, but keeps sessions_, busy_ and ownSessionIds_. It does not
  // call setState, so callers that need a redraw wrap it.
  void goIdle() {
    phase_ = TimerPhase::idle;
    sessionId_.reset();
    sessionStart_.reset();
    stageLabel_.reset();
    workAnchor_.reset();
    pausedAt_.reset();
    workBaseMs_ = workMs_ = breakMs_ = 0;
    workTicker_.cancel();
    breakTicker_.cancel();
  }

  // ---- sessions

  base::Future<std::vector<GetJobSessionsRow>> freshSessions() {
    // Reads this job's rows straight from the local table and leaves sessions_ as it is; the
    // caller decides whether to show them.
    auto rows = co_await db().getJobSessions(props().jobId);
    sortSessions(rows);
    co_return rows;
  }

  // Returns true when the shown list was replaced. A quiet call leaves the screen alone if the
  // fingerprint is unchanged, which spares a redraw on each sync pass. An empty job id, a closed
  // page or a read error returns false and keeps the old list.
  base::Future<bool> reloadSessions(bool quiet = false) {
    if (props().jobId.empty()) co_return false;
    auto weak = weakSelf();
    try {
      auto rows = co_await freshSessions();
      auto self = weak.lock();
      if (!self || !self->mounted()) co_return false;
      const std::string print = fingerprint(rows);
      if (quiet && print == sessionsSignature_) co_return false;
      self->setState([&] {
        sessionsSignature_ = print;
        // The notes of the timed session hold its step label, so a label changed in the table
        // reaches the running card. Blank notes do not erase the label on screen.
        if (sessionId_) {
          for (const auto& r : rows)
            if (textOf(r.data, "session_id") == *sessionId_ &&
                !trimText(textOf(r.data, "notes")).empty())
              stageLabel_ = trimText(textOf(r.data, "notes"));
        }
        sessions_ = std::move(rows);
      });
      co_return true;
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._reloadSessions: ") + e.what());
      co_return false;
    }
  }

  bool mine(const sqlite::Row& row) { return isOwnSessionRow(row, calls_.userId()); }

  // The final interval is closed first, because the session's duration is settled from its
  // intervals.
  base::Future<void> forceCloseSession(std::string id) {
    co_await db().closeFinalInterval(id);
    co_await db().finalizeSessionDuration(id);
  }

  // Closes the signed-in user's other open sessions of the job; a crew mate's stay as they are.
  base::Future<void> closeOtherOpenSessions(std::string keepId) {
    try {
      auto rows = co_await freshSessions();
      for (const auto& r : rows) {
        const std::string id = textOf(r.data, "session_id");
        // Skips closed rows, rows without an id, the one to keep, sessions this section has itself
        // started or taken over, and those of other people. An error ends the loop, and the
        // sessions not reached stay open until another call.
        if (!isOpenRow(r.data) || id.empty() || id == keepId || ownSessionIds_.count(id) ||
            !mine(r.data))
          continue;
        co_await forceCloseSession(id);
      }
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._closeOtherOpenSessions: ") + e.what());
    }
  }

  // Reads the total of the work intervals in milliseconds, whether SQLite returns it as an integer
  // or a real. No rows, a null total or a failed read all give 0, and the result is held between 0
  // and one week.
  base::Future<std::int64_t> sumWorkIntervalMs(std::string sessionId) {
    try {
      auto rows = co_await db().sumSessionIntervals(sessionId);
      if (rows.empty()) co_return 0;
      const sqlite::Value& v = rows.front()["total_work_ms"];
      const std::int64_t ms = v.isInteger() ? v.asInteger() : v.isReal() ? std::int64_t(v.asReal()) : 0;
      co_return std::clamp<std::int64_t>(ms, 0, kSessionWeekMs);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._sumWorkIntervalMs: ") + e.what());
      co_return 0;
    }
  }

  // Takes over the newest of the user's open sessions of this job; the others of theirs are
  // closed first. A crew mate's open sessions are left alone.
  base::Future<bool> reconcileOpenSessions() {
    // Applies just to an idle section: a session already being timed must not be swapped for
    // another one.
    if (props().jobId.empty() || phase_ != TimerPhase::idle || !mounted()) co_return false;
    auto weak = weakSelf();
    std::optional<GetJobSessionsRow> newest;
    // The list is sorted oldest first, so the last match is the newest. The row is copied because
    // the reload below replaces sessions_.
    for (const auto& r : sessions_)
      if (isOpenRow(r.data) && mine(r.data)) newest = r;
    if (!newest) co_return false;
    const std::string id = textOf(newest->data, "session_id");
    if (id.empty()) co_return false;
    co_await closeOtherOpenSessions(id);
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return false;
    // Reloads so that the sessions just closed show as closed before the newest one is put on the
    // clock.
    co_await self->reloadSessions();
    self = weak.lock();
    // The user or a sync may have started a session during the waits, and that one then wins.
    if (!self || !self->mounted() || self->phase_ != TimerPhase::idle) co_return false;
    co_return co_await self->adoptOpenSession(*newest);
  }

  // The session's rows give its phase: a start cut before its first work interval gets that
  // interval now, so the work shown is the work the rows hold.
  base::Future<bool> adoptOpenSession(GetJobSessionsRow row) {
    auto weak = weakSelf();
    const std::string id = textOf(row.data, "session_id");
    SessionRecord record;
    try {
      auto database = SQLiteManager::database();
      // Has to come before the record is read, so that the record includes an interval added here.
      co_await completeCutStart(*database, id);
      record = co_await readSessionRecord(*database, id);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._adoptOpenSession: ") + e.what());
    }
    const auto start = parseJobSessionTimestamp(row.startTime());
    // One moment is used for the wall time, the break length and the work anchor. Time spent in
    // the waits below is therefore still counted, as the work ticker runs from this moment.
    const base::DateTime at = now();
    const std::int64_t wall =
        std::clamp<std::int64_t>(msBetween(at, start.value_or(at)), 0, kSessionWeekMs);
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return false;
    std::int64_t work = co_await self->sumWorkIntervalMs(id);
    // Work can be no longer than the time since the start. On a break the closed intervals are
    // taken, capped at that time. Otherwise the interval total is used if it fits: with 60 minutes
    // since the start, a total of 40 stays 40, while a total of 0 or of 90 becomes 60.
    if (record.onBreak)
      work = std::clamp<std::int64_t>(record.closedWorkMs, 0, wall);  // a break is no work
    else if (work < 1 || work > wall)
      work = wall;
    if (!self->mounted()) co_return false;
    self->setState([&] {
      // Marks the session as this section's own, which protects it from closeOtherOpenSessions.
      ownSessionIds_.insert(id);
      sessionId_ = id;
      sessionStart_ = start ? start : std::optional(at);
      const std::string label = trimText(textOf(row.data, "notes"));
      stageLabel_ = label.empty() ? std::nullopt : std::optional(label);
      workBaseMs_ = workMs_ = work;
      if (record.onBreak) {
        workAnchor_.reset();
        pauseKind_ = record.pauseKind;
        pausedAt_ = record.pausedAt.value_or(at);
        breakMs_ = lastBreakMs_ = std::clamp<std::int64_t>(msBetween(at, *pausedAt_), 0, kMaxBreakMs);
        phase_ = TimerPhase::onBreak;
        startBreakTicker();
      } else {
        workAnchor_ = at;
        phase_ = TimerPhase::running;
        startWorkTicker();
      }
    });
    // Tells the active timer about the session taken over, so both show the same work. If that
    // fails the session stays adopted here and the method still returns true.
    try {
      co_await calls_.timerSyncFromWidget(props().clientId, work, props().jobTitle, props().jobId, id);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._adoptOpenSession: ") + e.what());
    }
    co_return true;
  }

  // What the user's active timer holds for this job, put on screen.
  bool restoreFromActiveTimer() {
    // Returns false and changes nothing unless the timer is on this very job and names a session.
    // It needs no waiting, so bootstrap can show a running clock before anything is read from disk
    // or the network.
    const ActiveJobTimerState t = calls_.timerState();
    if (!t.hasActiveJob() || *t.localJobId != props().jobId || !t.sessionId ||
        t.sessionId->empty())
      return false;
    const base::DateTime at = now();
    ownSessionIds_.insert(*t.sessionId);
    sessionId_ = *t.sessionId;
    // Older timer data may lack the session's own start, and the start of the current stretch is
    // then the nearest known time.
    sessionStart_ = t.sessionStartedAt ? t.sessionStartedAt : t.startedAt;
    pauseKind_ = t.pauseKind.value_or("break");
    if (t.isPaused) {
      workBaseMs_ = workMs_ = std::max<std::int64_t>(0, t.accumulatedMs);
      pausedAt_ = t.pausedAt ? *t.pausedAt : at;
      breakMs_ = std::clamp<std::int64_t>(msBetween(at, *pausedAt_), 0, kMaxBreakMs);
      phase_ = TimerPhase::onBreak;
      startBreakTicker();
    } else {
      // The timer's elapsed work up to now becomes the base and the anchor is now, so the ticker
      // adds just what follows.
      workBaseMs_ = std::clamp<std::int64_t>(t.elapsedMs(at), 0, kSessionWeekMs);
      workAnchor_ = at;
      phase_ = TimerPhase::running;
      startWorkTicker();
    }
    return true;
  }

  // The user's timer as another device left it: adopted for this job, or the section goes idle
  // when the timer was stopped or moved to another job.
  void applyHydratedTimerToUi() {
    // Called inside setState, as it changes the shown fields directly. A timer that is on this job
    // but neither paused nor running leaves the section as it is.
    const ActiveJobTimerState t = calls_.timerState();
    const base::DateTime at = now();
    if (t.hasActiveJob() && *t.localJobId == props().jobId) {
      if (t.sessionId && !t.sessionId->empty()) ownSessionIds_.insert(*t.sessionId);
      if (t.isPaused) {
        // Nothing to do when the same break of the same session is already shown. Setting it up
        // again would restart the ticker for no gain.
        if (phase_ == TimerPhase::onBreak && sessionId_ == t.sessionId &&
            workBaseMs_ == t.accumulatedMs)
          return;
        // Ends the work clock first. The stretch it folds into the base does not last, because the
        // timer's own total replaces it a few lines below.
        stopWorkTicker();
        pausedAt_ = t.pausedAt ? *t.pausedAt : at;
        phase_ = TimerPhase::onBreak;
        sessionId_ = t.sessionId;
        sessionStart_ = t.sessionStartedAt;
        workBaseMs_ = workMs_ = t.accumulatedMs;
        breakMs_ = lastBreakMs_ = t.breakElapsedMs(at);
        workAnchor_.reset();
        pauseKind_ = t.pauseKind.value_or("break");
        startBreakTicker();
      } else if (t.isRunning) {
        // A session already running here keeps its own anchor, so the clock does not jump at each
        // sync.
        if (phase_ == TimerPhase::running && sessionId_ == t.sessionId) return;
        breakTicker_.cancel();
        phase_ = TimerPhase::running;
        sessionId_ = t.sessionId;
        sessionStart_ = t.sessionStartedAt ? t.sessionStartedAt : t.startedAt;
        workBaseMs_ = t.accumulatedMs;
        workMs_ = t.elapsedMs(at);
        // The base holds the work before the current stretch and the anchor is where that stretch
        // began. 600000 ms stored and a start two minutes ago make startWorkTicker show 720000.
        workAnchor_ = t.startedAt ? *t.startedAt : at;
        pausedAt_.reset();
        lastBreakMs_ = breakMs_ = 0;
        startWorkTicker();
      }
      return;
    }
    if (phase_ != TimerPhase::idle) goIdle();
  }

  // Cancels the old loop first, so a change of job does not leave two running. The weak reference
  // lets a closed section end its loop quietly.
  void startPeerSyncLoop() {
    peerSyncTimer_.cancel();
    if (props().jobId.empty()) return;
    peerSyncTimer_ = base::Timer::periodic(std::chrono::seconds(15), [weak = weakSelf()] {
      if (auto s = weak.lock(); s && s->mounted()) base::unawaited(s->syncWithPeers(false));
    });
  }

  // Compares position by position, so a changed order counts as a difference. A missing note and
  // an empty one count as the same.
  static bool stepsDiffer(const std::vector<JobTask>& a, const std::vector<JobTask>& b) {
    if (a.size() != b.size()) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].taskId != b[i].taskId || a[i].isDone != b[i].isDone || a[i].title != b[i].title ||
          a[i].notes.value_or("") != b[i].notes.value_or(""))
        return true;
    return false;
  }

  base::Future<void> syncWithPeers(bool atBootstrap) {
    // A pass that finds another still running leaves at once, so a slow network does not pile up
    // passes. The pass at bootstrap goes ahead even when the app counts itself offline; periodic
    // ones wait for a connection.
    if (syncing_ || props().jobId.empty() || !mounted()) co_return;
    if (!atBootstrap && !WxAppState::instance().isOnline) co_return;
    auto weak = weakSelf();
    syncing_ = true;
    // The bootstrap pass counts too, so it is normally number 1 and the steps are fetched next on
    // pass 3, the second periodic one. Offline ticks return above and are not counted.
    ++syncCount_;
    const std::string jobId = props().jobId;
    try {
      co_await calls_.exchangeWithPeers();
      // The page may have closed meanwhile: from here on only through a live reference.
      auto self = weak.lock();
      if (!self) co_return;
      if (!self->mounted()) {
        self->syncing_ = false;
        co_return;
      }
      // The steps are fetched only on every third periodic pass.
      bool stepsChanged = false;
      if (atBootstrap || self->syncCount_ % 3 == 0) {
        // The steps are read before and after the fetch, since comparing the two is how a change
        // made elsewhere is noticed.
        const auto before = co_await self->jobSteps();
        co_await self->calls_.hydrateSteps(jobId);
        stepsChanged = stepsDiffer(before, co_await self->jobSteps());
      }
      const bool hydrated = co_await self->calls_.timerHydrate(jobId);
      if (!self->mounted()) {
        self->syncing_ = false;
        co_return;
      }
      // Applied before the sessions are reloaded, so reloadSessions can pick up the label of a
      // session that has just been taken over.
      if (hydrated) self->setState([&] { self->applyHydratedTimerToUi(); });
      const bool sessionsChanged = co_await self->reloadSessions(true);
      self = weak.lock();
      // The host hears of changed steps after any pass, but of changed sessions just at bootstrap.
      // Later session changes still redraw this section.
      if (self && self->mounted() && self->props().onChanged &&
          (stepsChanged || (sessionsChanged && atBootstrap)))
        self->props().onChanged();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._syncWithPeers: ") + e.what());
    }
    // Reached after success and after an error alike, so a failed pass does not block the next
    // one.
    if (auto self = weak.lock()) self->syncing_ = false;
  }

  // Runs at first build and again for each new job id. The sequence goes from fastest to slowest
  // source: the timer in memory, its cloud copy, the local rows, and last the exchange with other
  // devices.
  base::Future<void> bootstrap() {
    auto weak = weakSelf();
    // Clears what belonged to the previous job before the first wait, so it does not stay on
    // screen under the new one.
    goIdle();
    sessions_.clear();
    sessionsSignature_.clear();
    if (props().jobId.empty()) co_return;
    const std::string jobId = props().jobId;
    setState([&] { restoreFromActiveTimer(); });
    try {
      if (co_await calls_.timerHydrate(jobId)) {
        auto self = weak.lock();
        if (!self || !self->mounted()) co_return;
        self->setState([&] { self->applyHydratedTimerToUi(); });
      }
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._bootstrap hydrate: ") + e.what());
    }
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    co_await self->reloadSessions();
    self = weak.lock();
    // Another bootstrap may have begun for a different job during the wait. This one then gives
    // way and does not act on that job's state.
    if (!self || !self->mounted() || self->props().jobId != jobId) co_return;
    // An idle section looks for an open session to take over. A section that already times one
    // keeps it and closes the user's leftovers.
    if (self->phase_ == TimerPhase::idle) {
      co_await self->reconcileOpenSessions();
    } else if (self->sessionId_ && !self->sessionId_->empty()) {
      // A start cut before the others were closed leaves them open; the timed one stays.
      co_await self->closeOtherOpenSessions(*self->sessionId_);
      if (auto s = weak.lock(); s && s->mounted()) co_await s->reloadSessions();
    }
    self = weak.lock();
    if (!self || !self->mounted() || self->props().jobId != jobId) co_return;
    self->startPeerSyncLoop();
    base::unawaited(self->syncWithPeers(true));
    // Comes last, after a session left open has been taken over, so auto-start does not open a
    // second one beside it.
    co_await self->maybeAutoStart();
  }

  base::Future<void> maybeAutoStart() {
    if (autoStartDone_ || !props().autoStart) co_return;
    // Set before the conditions are checked, so there is one try per job. A job that is cancelled
    // or already timed now will not start by itself later.
    autoStartDone_ = true;
    const bool ownOpen = std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& r) {
      return isOpenRow(r.data) && mine(r.data);
    });
    if (!props().canOperate || !mounted() || phase_ != TimerPhase::idle || props().jobId.empty() ||
        ownOpen || busy_)
      co_return;
    // No value means no step label, and the label sheet is not shown.
    co_await beginSession(std::nullopt);
  }

  // ---- actions

  base::Future<void> onStart() {
    // The button may have been drawn before the state changed, so the conditions are checked again
    // here.
    if (!props().canOperate || busy_ || phase_ != TimerPhase::idle) co_return;
    const bool es = spanish();
    if (props().jobId.empty()) {
      say(tr(es, "Missing job id — reopen Record Job.",
             "Falta el id del trabajo — vuelve a abrir Registrar trabajo."));
      co_return;
    }
    const bool ownOpen = std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& r) {
      return isOpenRow(r.data) && mine(r.data);
    });
    auto weak = weakSelf();
    // An open session of the user's is taken over and not doubled. busy_ blocks the buttons while
    // that runs, and no label is asked for since the session already exists.
    if (ownOpen) {
      setState([&] { busy_ = true; });
      co_await reconcileOpenSessions();
      if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { s->busy_ = false; });
      co_return;
    }
    auto label = co_await pickStageLabel("Start step", "Label this portion of the job (optional).",
                                         "Start", std::nullopt);
    auto self = weak.lock();
    // No value means the sheet was cancelled and nothing starts; an empty text is a valid answer
    // and starts an unlabelled session.
    if (!self || !self->mounted() || !label) co_return;
    co_await self->beginSession(trimText(*label));
  }

  // Shows the new session first and stores it afterwards, so the clock starts at the tap and not
  // after the writes. A failed write takes the session off the screen again. It does not test
  // busy_, because completeStageAndStartNext calls it with that flag already set.
  base::Future<void> beginSession(std::optional<std::string> stageLabel) {
    auto weak = weakSelf();
    const std::string id = generateSessionUUID();
    if (id.empty()) {
      base::debugConsole("JobTimerSection._beginSession: empty session id");
      co_return;
    }
    const std::string label = stageLabel ? trimText(*stageLabel) : "";
    const base::DateTime start = now();
    const std::string jobId = props().jobId;
    setState([&] {
      busy_ = true;
      sessionId_ = id;
      sessionStart_ = start;
      stageLabel_ = label.empty() ? std::nullopt : std::optional(label);
      workBaseMs_ = workMs_ = 0;
      workAnchor_ = start;
      phase_ = TimerPhase::running;
      ownSessionIds_.insert(id);
      sqlite::Row row(sqlite::ColumnValues{
          {"session_id", id},
          {"job_id", jobId},
          {"technician_id", WxAppState::instance().technicianId},
          {"start_time", start.toUtc().toIso8601String()},
          {"end_time", sqlite::Value(nullptr)},
          {"duration", sqlite::Value(nullptr)},
          {"notes", label},
          {"user_id", sqlite::Value(calls_.userId())},
          {"synced", std::int64_t{0}}});
      sessions_.push_back(GetJobSessionsRow(std::move(row)));
      startWorkTicker();
    });
    // Turns true once both the session and its first work interval are stored. It decides whether
    // an error below undoes the start or leaves it standing.
    bool committed = false;
    try {
      co_await db().startJob(jobId, label, id, calls_.userId());
      co_await db().workSessionInterval(id);
      committed = true;
      auto self = weak.lock();
      if (self && self->mounted()) {
        // Not waited for: older sessions are closed in the background while the new one already
        // runs, and passing the new id keeps it out.
        base::unawaited(self->closeOtherOpenSessions(id));
        base::unawaited([](std::weak_ptr<JobTimerSectionState> w, std::string client,
                           std::optional<std::string> title, std::string job,
                           std::string sid) -> base::Future<void> {
          try {
            // Makes its own Calls and gets its values as parameters, so it does not depend on the
            // section staying open. If the timer cannot start, the stored session goes on and the
            // error is logged.
            co_await Calls{}.timerStart(client, title, job, sid);
          } catch (const std::exception& e) {
            base::debugConsole(std::string("JobTimerSection._beginSession timer: ") + e.what());
          }
          (void)w;
        }(weak, props().clientId, props().jobTitle, jobId, id));
        base::unawaited(self->reloadSessions());
      }
    } catch (const std::exception& e) {
      auto self = weak.lock();
      // With the session stored, an error from the follow-up work must not remove it, so the list
      // is simply read again.
      if (committed) {
        if (self && self->mounted()) base::unawaited(self->reloadSessions());
      } else if (self && self->mounted()) {
        const std::string error = e.what();
        // The start did not complete: the clock goes back to idle and the row added above is taken
        // out by its id.
        self->setState([&] {
          goIdle();
          std::erase_if(sessions_,
                        [&](const auto& r) { return textOf(r.data, "session_id") == id; });
        });
        self->say(tr(spanish(), "Could not start timer: ", "No se pudo iniciar el temporizador: ") +
                  error);
      }
    }
    if (auto self = weak.lock(); self && self->mounted()) self->setState([&] { self->busy_ = false; });
  }

  // Asks for the kind first and stops the clock after the answer, so time spent on the sheet
  // counts as work and cancelling changes nothing.
  base::Future<void> onPause() {
    if (busy_ || phase_ != TimerPhase::running) co_return;
    auto weak = weakSelf();
    auto kind = co_await pickPauseKind();
    auto self = weak.lock();
    if (!self || !self->mounted() || !kind) co_return;
    co_await self->beginPause(*kind);
  }

  base::Future<void> beginPause(std::string kind) {
    // Checked again because the session may have been stopped or paused while the sheet was open.
    if (busy_ || phase_ != TimerPhase::running || !sessionId_) co_return;
    auto weak = weakSelf();
    const std::string id = *sessionId_;
    setState([&] {
      busy_ = true;
      // Fixes the work total at the tap, before the slower writes begin.
      stopWorkTicker();
    });
    try {
      // The work interval is closed before the break interval opens, so the two do not overlap.
      co_await db().pauseCurrentInterval(id);
      co_await db().startBreakInterval(id, kind);
      co_await calls_.timerPause(kind);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._beginPause: ") + e.what());
      if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { s->busy_ = false; });
      // Passed on so that the wrapper made by action() logs it with the button's name.
      throw;
    }
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    const ActiveJobTimerState t = calls_.timerState();
    self->setState([&] {
      const base::DateTime at = now();
      // Uses the pause time recorded by the active timer when there is one, so this clock and the
      // timer's own agree on when the break began.
      pausedAt_ = t.isPaused && t.pausedAt ? *t.pausedAt : at;
      breakMs_ = lastBreakMs_ = std::clamp<std::int64_t>(msBetween(at, *pausedAt_), 0, kMaxBreakMs);
      pauseKind_ = kind;
      phase_ = TimerPhase::onBreak;
      startBreakTicker();
      busy_ = false;
    });
  }

  // Ends the break in the table, opens a new work interval and resumes the active timer, in that
  // order. The work total is not touched, as a break adds nothing to it.
  base::Future<void> onResume() {
    if (busy_ || phase_ != TimerPhase::onBreak || !sessionId_) co_return;
    auto weak = weakSelf();
    const std::string id = *sessionId_;
    setState([&] {
      busy_ = true;
      stopBreakTicker();
    });
    try {
      co_await db().endBreakInterval(id);
      co_await db().resumeWorkInterval(id);
      co_await calls_.timerResume();
    } catch (const std::exception&) {
      if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { s->busy_ = false; });
      throw;
    }
    if (auto s = weak.lock(); s && s->mounted())
      s->setState([&] {
        // Counting goes on from the moment the writes are done, on top of the base kept since the
        // pause.
        workAnchor_ = now();
        phase_ = TimerPhase::running;
        startWorkTicker();
        busy_ = false;
      });
  }

  // Treats the break as if it had been work: its interval is deleted, the last work interval is
  // opened again, and its length is added to the clock.
  base::Future<void> onUndoBreak() {
    if (busy_ || phase_ != TimerPhase::onBreak || !sessionId_) co_return;
    auto weak = weakSelf();
    const std::string id = *sessionId_;
    setState([&] {
      busy_ = true;
      stopBreakTicker();
    });
    // Copied before the waits, as the field may be overwritten by a sync in the meantime.
    const std::int64_t breakMs = lastBreakMs_;
    try {
      co_await db().deleteAccidentalBreak(id);
      co_await db().reopenLastWorkInterval(id);
      co_await calls_.timerUndoPause(breakMs);
    } catch (const std::exception&) {
      if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { s->busy_ = false; });
      throw;
    }
    if (auto s = weak.lock(); s && s->mounted())
      s->setState([&] {
        // With 600000 ms of work and a break of 90000 the clock goes on from 690000, matching the
        // reopened interval that now spans the break.
        workBaseMs_ += breakMs;
        workMs_ = workBaseMs_;
        workAnchor_ = now();
        phase_ = TimerPhase::running;
        lastBreakMs_ = 0;
        startWorkTicker();
        busy_ = false;
      });
  }

  // Ends the timed session in the table and in the active timer, and reloads the list. It leaves
  // phase_ and sessionId_ as they are, so the caller must go idle afterwards. Errors while closing
  // the session reach the caller; those from the notes, the timer and the reload do not.
  base::Future<void> finalizeActiveSession(std::optional<std::string> label) {
    auto weak = weakSelf();
    if (phase_ == TimerPhase::running) {
      stopWorkTicker();
    } else if (phase_ == TimerPhase::onBreak) {
      stopBreakTicker();
      if (sessionId_) co_await db().endBreakInterval(*sessionId_);
    }
    // Both tickers are stopped by now, so the base holds the complete work time, including the
    // last stretch.
    const std::int64_t work = std::max<std::int64_t>(0, workBaseMs_);
    const std::string text = label ? trimText(*label) : "";
    if (sessionId_ && !sessionId_->empty()) {
      const std::string id = *sessionId_;
      // An empty label leaves the stored notes alone. A failure to save the label is logged and
      // does not keep the session from being closed.
      if (!text.empty()) {
        try {
          co_await db().updateSessionNotes(text, id);
        } catch (const std::exception& e) {
          base::debugConsole(std::string("JobTimerSection._finalizeActiveSession notes: ") +
                             e.what());
        }
      }
      co_await db().closeFinalInterval(id);
      co_await db().finalizeSessionDuration(id);
      // Written last, so the work time the user saw on the clock replaces the figure just worked
      // out from the intervals. A clock at 0 leaves that figure in place.
      if (work > 0) (void)co_await db().updateSessionDuration(work, id);
    }
    // The session is already closed in the table here, so a failure to stop the active timer is
    // logged and the rest goes on.
    try {
      co_await calls_.timerStop();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._finalizeActiveSession timer: ") + e.what());
    }
    try {
      auto rows = co_await freshSessions();
      if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { s->sessions_ = std::move(rows); });
    } catch (const std::exception&) {
    }
    // Offline the rows stay unsynced in the table and go up with a later sync pass.
    if (WxAppState::instance().isOnline) calls_.pushSessions();
  }

  // Stops from a running clock or from a break. busy_ is set before the first wait, so a second
  // tap does nothing.
  base::Future<void> onStop() {
    if (busy_ || phase_ == TimerPhase::idle) co_return;
    auto weak = weakSelf();
    setState([&] { busy_ = true; });
    try {
      co_await finalizeActiveSession(stageLabel_);
      // Every open session of the signed-in user on this job ends with the stop.
      for (const auto& r : co_await freshSessions()) {
        const std::string id = textOf(r.data, "session_id");
        // Unlike closeOtherOpenSessions, this does not skip the ids in ownSessionIds_, as nothing
        // of the user's may go on running after a stop.
        if (isOpenRow(r.data) && !id.empty() && mine(r.data)) co_await forceCloseSession(id);
      }
      std::optional<std::vector<GetJobSessionsRow>> fresh;
      try {
        fresh = co_await freshSessions();
      } catch (const std::exception& e) {
        base::debugConsole(std::string("JobTimerSection._onStop reload: ") + e.what());
      }
      auto self = weak.lock();
      if (!self || !self->mounted()) co_return;
      // Going idle and showing the closed rows happen in one redraw. If the reload failed, the
      // list from finalizeActiveSession stays.
      self->setState([&] {
        goIdle();
        if (fresh) sessions_ = std::move(*fresh);
      });
      if (props().onChanged) props().onChanged();
      self->setState([&] { busy_ = false; });
    } catch (const std::exception&) {
      if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { s->busy_ = false; });
      throw;
    }
  }

  base::Future<void> onNextStep() {
    if (!props().canOperate || busy_ || phase_ == TimerPhase::idle) co_return;
    auto weak = weakSelf();
    // Kept from before the sheet opens: it names the step in the prompt and keeps the sheet from
    // suggesting the same step again.
    const std::string current = stageLabel_.value_or("");
    const std::string prompt =
        current.empty() ? std::string("Close the current timer and start the next labeled step.")
                        : "Finish “" + current + "” and start the next step.";
    auto next = co_await pickStageLabel("Next step", prompt, "Next step",
                                        current.empty() ? std::nullopt : std::optional(current));
    auto self = weak.lock();
    if (!self || !self->mounted() || !next) co_return;
    // An empty answer still moves on, and the next session then has no label. Cancelling leaves
    // the current session running.
    const std::string trimmedNext = trimText(*next);
    co_await self->completeStageAndStartNext(
        self->stageLabel_, trimmedNext.empty() ? std::nullopt : std::optional(trimmedNext));
  }

 public:
  // Closes the current session, ticks its step, and starts the next one as a new session with its
  // own clock. A missing completedLabel falls back to the label on screen. busy_ stays set across
  // the whole change, so no other button can act in the idle moment between the two sessions.
  base::Future<void> completeStageAndStartNext(std::optional<std::string> completedLabel,
                                               std::optional<std::string> nextLabel) {
    if (busy_ || phase_ == TimerPhase::idle) co_return;
    auto weak = weakSelf();
    setState([&] { busy_ = true; });
    try {
      const std::string label = trimText(completedLabel ? *completedLabel : stageLabel_.value_or(""));
      co_await finalizeActiveSession(label);
      // The step is found by its title, so an unlabelled session ticks nothing. A failed tick is
      // logged and does not hold up the next step.
      if (!label.empty() && !props().jobId.empty()) {
        try {
          co_await calls_.markTaskDone(props().jobId, label);
        } catch (const std::exception& e) {
          base::debugConsole(std::string("JobTimerSection._markTaskDoneForStage: ") + e.what());
        }
      }
      auto self = weak.lock();
      if (!self || !self->mounted()) co_return;
      self->setState([&] { goIdle(); });
      // Told before the next session begins, so the host can already show the finished session and
      // the ticked step.
      if (props().onChanged) props().onChanged();
      co_await self->beginSession(nextLabel ? std::optional(trimText(*nextLabel)) : std::nullopt);
    } catch (const std::exception&) {
      if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { s->busy_ = false; });
      throw;
    }
    if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { s->busy_ = false; });
  }

 private:
  // ---- sheets and pickers

  base::Future<std::vector<JobTask>> jobSteps() {
    std::vector<JobTask> steps;
    if (props().jobId.empty()) co_return steps;
    try {
      // A failed read gives an empty list, and the label sheet then offers the plain text field
      // without chips.
      steps = calls_.o.listSteps ? co_await calls_.o.listSteps(props().jobId)
                                 : co_await JobTaskService::instance().listForJob(props().jobId);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._loadTaskTitles: ") + e.what());
    }
    co_return steps;
  }

  // Returns the chosen label, an empty text if the field was left empty, or no value if the sheet
  // was cancelled. Finished steps are offered as chips too, but the suggestion comes from the
  // unfinished ones.
  base::Future<std::optional<std::string>> pickStageLabel(std::string title, std::string prompt,
                                                          std::string confirm,
                                                          std::optional<std::string> exclude) {
    if (calls_.o.pickStageLabel) co_return co_await calls_.o.pickStageLabel(title, prompt, confirm);
    auto weak = weakSelf();
    std::vector<std::string> all, open;
    for (const auto& t : co_await jobSteps()) {
      const std::string s = trimText(t.title);
      if (s.empty()) continue;
      all.push_back(s);
      if (!t.isDone) open.push_back(s);
    }
    std::string suggestion = open.empty() ? "" : open.front();
    // With "Inspect" and "Repair" unfinished and "inspect" being left, the suggestion moves from
    // "Inspect" to "Repair", as case is ignored. If the current step is the one step left, it
    // stays the suggestion.
    if (exclude && toLowerText(trimText(suggestion)) == toLowerText(trimText(*exclude)) && open.size() > 1) {
      for (const auto& s : open)
        if (toLowerText(s) != toLowerText(trimText(*exclude))) {
          suggestion = s;
          break;
        }
    }
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return std::nullopt;
    auto field = TextEditingController::create();
    field->setText(suggestion);
    // The keyboard opens by itself just when there are no chips to tap.
    const bool focusAtOnce = all.empty();
    co_return co_await showModalBottomSheet<std::string>(
        self->context(),
        {.builder =
             [=](BuildContext&) -> Widget {
               // Has its own state, so that tapping a chip redraws the sheet and moves the
               // selection along with the text.
               return StatefulBuilder({.builder = [=](BuildContext& sheet,
                                                      const StateSetter& set) -> Widget {
                 std::vector<Widget> chips;
                 for (const auto& t : all)
                   chips.push_back(Chip({.label = Text(t),
                                         .selected = trimText(field->text()) == t,
                                         .onSelected = [=](bool) { set([&] { field->setText(t); }); }}));
                 std::vector<Widget> lines{
                     Text(title, {.style = TextStyle{.fontSize = 18, .fontWeight = 700}}),
                     SizedBox({.height = 4}), Text(prompt), SizedBox({.height = 12})};
                 if (!chips.empty()) {
                   lines.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
                   lines.push_back(SizedBox({.height = 12}));
                 }
                 lines.push_back(TextField({.key = ValueKey("stage-label-field"),
                                            .controller = field,
                                            .decoration = {.labelText = "Step name",
                                                           .hintText = "e.g. AC System Flush"},
                                            .autofocus = focusAtOnce}));
                 lines.push_back(SizedBox({.height = 12}));
                 lines.push_back(Row({.mainAxisAlignment = MainAxisAlignment::end,
                                      .children = {TextButton({.onPressed = [&sheet] { Navigator::pop(sheet); },
                                                               .child = Text("Cancel")}),
                                                   FilledButton({.key = ValueKey("stage-label-confirm"),
                                                                 .onPressed =
                                                                     [&sheet, field] {
                                                                       Navigator::pop(sheet, field->text());
                                                                     },
                                                                 .child = Text(confirm)})}}));
                 return SingleChildScrollView(
                     {.child = Padding({.padding = EdgeInsets::all(16),
                                        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .children = std::move(lines)})})});
               }});
             },
         .isScrollControlled = true,
         .showDragHandle = true});
  }

  // Returns "break" or "lunch", the values that are stored with the break interval and that build
  // compares against. Cancelling returns no value.
  base::Future<std::optional<std::string>> pickPauseKind() {
    if (calls_.o.pickPauseKind) co_return co_await calls_.o.pickPauseKind();
    co_return co_await showModalBottomSheet<std::string>(
        context(), {.builder = [](BuildContext& sheet) -> Widget {
          auto row = [&sheet](const char* key, const char* title, const char* value) {
            return ListTile({.key = ValueKey(key),
                             .title = Text(title),
                             .subtitle = Text("Pauses this job timer"),
                             .onTap = [&sheet, value] { Navigator::pop(sheet, std::string(value)); }});
          };
          return Column({.mainAxisSize = MainAxisSize::min,
                         .children = {row("pause-break", "Break", "break"),
                                      row("pause-lunch", "Lunch", "lunch"),
                                      ListTile({.key = ValueKey("pause-cancel"),
                                                .title = Text("Cancel"),
                                                .onTap = [&sheet] { Navigator::pop(sheet); }})}});
        }});
  }

  // Asks for the day and then for the time, and gives no value if either is cancelled.
  base::Future<std::optional<base::DateTime>> pickDateTime(std::string helpText,
                                                           base::DateTime initial) {
    if (calls_.o.pickDateTime) co_return co_await calls_.o.pickDateTime(helpText, initial);
    auto weak = weakSelf();
    const base::DateTime n = now().toLocal();
    const base::DateTime today = base::DateTime::local(n.year(), n.month(), n.day());
    // Days from two weeks back up to today can be chosen. A time later today can still be picked
    // here, so callers check the result against the current moment.
    const base::DateTime first = base::DateTime::local(n.year(), n.month(), n.day() - 14);
    auto day = co_await showDatePicker(context(), {.initialDate = initial.toLocal(),
                                                   .firstDate = first,
                                                   .lastDate = today,
                                                   .helpText = helpText});
    auto self = weak.lock();
    if (!day || !self || !self->mounted()) co_return std::nullopt;
    auto time = co_await showTimePicker(
        self->context(), {.initialTime = TimeOfDay::of(initial.toLocal()), .helpText = helpText});
    if (!time) co_return std::nullopt;
    // The answer is in local time and to the minute; the seconds of the initial value are lost.
    co_return base::DateTime::local(day->year(), day->month(), day->day(), time->hour,
                                    time->minute);
  }

  // ---- clock fixes

  base::Future<void> addMissedTime() {
    if (busy_ || props().jobId.empty()) co_return;
    auto weak = weakSelf();
    const bool es = spanish();
    // One moment serves as the default end, as the base of the default start an hour earlier, and
    // as the limit for the check.
    const base::DateTime at = now();
    auto start = co_await pickDateTime(tr(es, "When did it start?", "¿Cuándo empezó?"),
                                       at.subtract(std::chrono::hours(1)));
    if (!start || !weak.lock() || !mounted()) co_return;
    auto end = co_await pickDateTime(tr(es, "When did it end?", "¿Cuándo terminó?"), at);
    auto self = weak.lock();
    if (!end || !self || !self->mounted()) co_return;
    // Checked before busy_ is set, so the early return leaves the buttons working.
    if (auto error = JobClockEdit::validateClosed(*start, *end, at)) {
      say(jobClockEditErrorMessage(*error, es));
      co_return;
    }
    setState([&] { busy_ = true; });
    try {
      co_await JobClockEditService::instance().addMissed(
          *start, *end, props().jobId, tr(es, "Missed punch", "Fichaje olvidado"), at);
      co_await reloadSessions();
      say(tr(es, "Missed time added.", "Tiempo olvidado agregado."));
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._addMissedTime: ") + e.what());
      say(tr(es, "Could not update the clock: ", "No se pudo actualizar el reloj: ") + e.what());
    }
    if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { s->busy_ = false; });
  }

  // Corrects the start of an open session, or both ends of a closed one, and works out the work
  // time to match. Cancelling a picker leaves the row as it was.
  base::Future<void> fixSessionTimes(GetJobSessionsRow row) {
    if (busy_) co_return;
    auto weak = weakSelf();
    const bool es = spanish();
    // An unreadable start falls back to now, so that the picker has something to open with.
    const base::DateTime oldStart = parseJobSessionTimestamp(row.startTime()).value_or(now());
    const bool open = isOpenRow(row.data);
    const std::string id = textOf(row.data, "session_id");
    auto newStart = co_await pickDateTime(tr(es, "When did it start?", "¿Cuándo empezó?"), oldStart);
    if (!newStart || !weak.lock() || !mounted()) co_return;
    const base::DateTime at = now();
    try {
      if (open) {
        if (auto error = JobClockEdit::validateOpenStart(*newStart, at)) {
          say(jobClockEditErrorMessage(*error, es));
          co_return;
        }
        // Worked out before the waits from the clock on screen. It is put to use below just when
        // this row is the one being timed.
        const std::int64_t work =
            JobClockEdit::openWorkAfterStartChange(workMs_, oldStart, *newStart, at);
        setState([&] { busy_ = true; });
        co_await JobClockEditService::instance().moveOpenStart(*newStart, oldStart, id);
        auto self = weak.lock();
        // The clock takes over the new start and work time if this session is still the timed one.
        // On a break the work figure changes but no ticker starts. Another open row has just its
        // stored start moved.
        if (self && self->mounted() && sessionId_ == id && phase_ != TimerPhase::idle) {
          self->setState([&] {
            sessionStart_ = *newStart;
            workBaseMs_ = workMs_ = work;
            if (phase_ == TimerPhase::running) {
              workAnchor_ = now();
              startWorkTicker();
            }
          });
          // The active timer keeps its own start and work total, and a later sync would bring back
          // the old ones if it were not told.
          co_await calls_.timerRetarget(id, *newStart, work);
        }
      } else {
        const base::DateTime oldEnd = parseJobSessionTimestamp(row.endTime()).value_or(oldStart);
        auto newEnd = co_await pickDateTime(tr(es, "When did it end?", "¿Cuándo terminó?"), oldEnd);
        if (!newEnd || !weak.lock() || !mounted()) co_return;
        if (auto error = JobClockEdit::validateClosed(*newStart, *newEnd, at)) {
          say(jobClockEditErrorMessage(*error, es));
          co_return;
        }
        // The old times and the stored duration go in together with the new times, so the new work
        // figure can take account of what was there before.
        const std::int64_t work = JobClockEdit::closedWorkAfterClockChange(
            oldStart, oldEnd, row.duration(), *newStart, *newEnd);
        setState([&] { busy_ = true; });
        co_await JobClockEditService::instance().moveClosedClock(work, *newStart, *newEnd, id);
      }
      co_await reloadSessions();
      say(tr(es, "Clock updated.", "Reloj actualizado."));
    } catch (const std::exception& e) {
      base::debugConsole(std::string("JobTimerSection._fixSessionTimes: ") + e.what());
      say(tr(es, "Could not update the clock: ", "No se pudo actualizar el reloj: ") + e.what());
    }
    if (auto s = weak.lock(); s && s->mounted()) s->setState([&] { s->busy_ = false; });
  }

  // ---- screen

  template <typename Fn>
  std::function<void()> action(const char* label, Fn fn) {
    // An empty function disables the button, so the section's buttons are greyed out while an
    // action is under way.
    if (busy_) return {};
    return [weak = weakSelf(), label = std::string(label), fn] {
      auto s = weak.lock();
      if (!s || !s->mounted()) return;
      // The coroutine gets a shared reference as a parameter and so keeps the state alive until
      // the action ends. Errors passed on by the actions stop here and are logged with the
      // button's label, because nobody waits for the result.
      base::unawaited([](std::shared_ptr<JobTimerSectionState> st, std::string l,
                         Fn f) -> base::Future<void> {
        try {
          co_await (st.get()->*f)();
        } catch (const std::exception& e) {
          base::debugConsole("JobTimerSection action \"" + l + "\": " + e.what() + "\n");
        }
      }(s, label, fn));
    };
  }

  Widget actionButton(const std::string& key, const std::string& label, IconData icon, Color color,
                      std::function<void()> onPressed) {
    // Worked out before onPressed is moved away below. An empty callback gives the faded colour,
    // so the button looks as disabled as it is.
    const Color shown = onPressed ? color : color.withOpacity(0.4);
    return Expanded({.child = Padding(
                         {.padding = EdgeInsets::symmetric(4, 0),
                          .child = OutlinedButton(
                              {.key = ValueKey(key),
                               .onPressed = std::move(onPressed),
                               .style = ButtonStyle{.side = BorderSide{.color = color.withOpacity(0.4)}},
                               .child = Column({.mainAxisSize = MainAxisSize::min,
                                                .children = {Icon(icon, {.size = 18, .color = shown}),
                                                             Text(label, {.style = TextStyle{.color = shown}})}})})})});
  }

  std::optional<std::uint64_t> appStateListener_;
  Calls calls_;
  TimerPhase phase_ = TimerPhase::idle;
  // Work collected before workAnchor_, in milliseconds. While running, the clock shows this plus
  // the time since the anchor; on a break it is the whole work time.
  std::int64_t workBaseMs_ = 0;
  base::WallClockWatch wallWatch_;
  std::optional<base::DateTime> workAnchor_;
  // Length of the break that ended last, kept for undoing it.
  std::int64_t lastBreakMs_ = 0;
  std::optional<base::DateTime> pausedAt_;
  std::optional<std::string> sessionId_;
  std::optional<base::DateTime> sessionStart_;
  std::optional<std::string> stageLabel_;
  std::string pauseKind_ = "break";
  base::Timer workTicker_;
  base::Timer breakTicker_;
  base::Timer peerSyncTimer_;
  bool syncing_ = false;
  int syncCount_ = 0;
  // Fingerprint of the rows shown by the last reload, which a quiet reload compares against.
  std::string sessionsSignature_;
  // Sessions this section started or took over. They stay here after a stop or a change of job,
  // and closeOtherOpenSessions passes over them.
  std::set<std::string> ownSessionIds_;
  std::int64_t workMs_ = 0;
  std::int64_t breakMs_ = 0;
  // Set while an action writes. It disables the buttons and makes a second action return at once.
  bool busy_ = false;
  bool autoStartDone_ = false;
  std::vector<GetJobSessionsRow> sessions_;
};

// Builds from the fields alone and starts nothing. The card for the current phase comes first,
// then the status lines of a live session, the stored sessions and the clock corrections.
Widget JobTimerSectionState::build(BuildContext& context) {
  const bool es = spanish();
  const WexloomTheme& wx = WexloomTheme::of(context);
  // Taken once, so the elapsed and break figures in the card and in the session list agree within
  // a redraw.
  const base::DateTime at = now();
  const TextStyle bigClock{.fontSize = 40, .fontWeight = 700, .fontFeatures = {"tnum"}};
  Widget card;
  if (phase_ == TimerPhase::idle) {
    std::vector<Widget> lines{Icon(kTimerIcon, {.size = 32, .color = wx.primary()}),
                              SizedBox({.height = 6}),
                              Text(tr(es, "Ready to start", "Listo para iniciar")),
                              SizedBox({.height = 10})};
    // A job that cannot be operated shows as cancelled whatever else is going on; after that, a
    // busy section shows the spinner.
    Widget label = !props().canOperate ? Text(tr(es, "Cancelled", "Cancelado"))
                   : busy_ ? Row({.mainAxisSize = MainAxisSize::min,
                                  .children = {SizedBox({.width = 14, .height = 14,
                                                         .child = CircularProgressIndicator({.strokeWidth = 2})}),
                                               SizedBox({.width = 8}),
                                               Text(tr(es, "Starting…", "Iniciando…"))}})
                           : Text(tr(es, "Start", "Iniciar"));
    lines.push_back(SizedBox({.width = double(INFINITY),
                              .child = FilledButton({.key = ValueKey("job-timer-start"),
                                                     .onPressed = props().canOperate
                                                                      ? action("Start", &JobTimerSectionState::onStart)
                                                                      : std::function<void()>{},
                                                     .child = std::move(label)})}));
    if (!props().canOperate)
      lines.push_back(Padding({.padding = EdgeInsets{.top = 6},
                               .child = Text(tr(es, "Timer unavailable — this job is cancelled.",
                                                "Temporizador no disponible — este trabajo está cancelado."),
                                             {.style = TextStyle{.color = wx.error()}})}));
    card = Column({.key = ValueKey("timer-idle"), .children = std::move(lines)});
  } else if (phase_ == TimerPhase::running) {
    std::vector<Widget> lines{Text(fmtClockMs(workMs_), {.key = ValueKey("job-timer-clock"), .style = bigClock}),
                              Text(tr(es, "Work time", "Tiempo de trabajo"))};
    if (stageLabel_ && !trimText(*stageLabel_).empty())
      lines.push_back(Container({.padding = EdgeInsets::symmetric(10, 3),
                                 .decoration = BoxDecoration{.color = wx.primary().withOpacity(0.15),
                                                             .borderRadius = BorderRadius::circular(12)},
                                 .margin = EdgeInsets{.top = 6},
                                 .child = Text(*stageLabel_)}));
    lines.push_back(SizedBox({.height = 6}));
    lines.push_back(LiveSessionStats(sessionElapsedMs(at), totalBreakMs(at)));
    lines.push_back(SizedBox({.height = 10}));
    lines.push_back(Row({.children = {
                             actionButton("job-timer-next", "Next step", kNextIcon, wx.primary(),
                                          action("Next step", &JobTimerSectionState::onNextStep)),
                             actionButton("job-timer-break", tr(es, "Break", "Descanso"), kPauseIcon,
                                          wx.warning(), action("Break", &JobTimerSectionState::onPause)),
                             actionButton("job-timer-stop", tr(es, "Stop", "Detener"), kStopIcon,
                                          wx.error(), action("Stop", &JobTimerSectionState::onStop))}}));
    card = Column({.key = ValueKey("timer-running"), .children = std::move(lines)});
  } else {
    // The active timer's kind comes first, as another device may have set it; the local kind fills
    // in when the timer has none.
    const bool lunch = calls_.timerState().pauseKind.value_or(pauseKind_) == "lunch";
    std::vector<Widget> lines{
        Row({.mainAxisAlignment = MainAxisAlignment::center,
             .children = {Icon(lunch ? kRestaurantIcon : kCoffeeIcon, {.size = 20, .color = wx.warning()}),
                          SizedBox({.width = 6}),
                          Text(lunch ? std::string("On lunch") : tr(es, "On Break", "En descanso"))}}),
        Text(fmtClockMs(breakMs_), {.key = ValueKey("job-timer-break-clock"),
                                    .style = TextStyle{.color = wx.warning(), .fontSize = 40,
                                                       .fontWeight = 700, .fontFeatures = {"tnum"}}}),
        Text(tr(es, "Work so far: ", "Trabajo hasta ahora: ") + fmtClockMsShort(workBaseMs_)),
        SizedBox({.height = 6}),
        LiveSessionStats(sessionElapsedMs(at), totalBreakMs(at)),
        SizedBox({.height = 10}),
        Row({.children = {
                 actionButton("job-timer-resume", tr(es, "Resume", "Reanudar"), kPlayIcon, wx.success(),
                              action("Resume", &JobTimerSectionState::onResume)),
                 actionButton("job-timer-undo-break", tr(es, "Undo Break", "Deshacer descanso"), kUndoIcon,
                              wx.primary(), action("Undo Break", &JobTimerSectionState::onUndoBreak)),
                 actionButton("job-timer-stop", tr(es, "Stop", "Detener"), kStopIcon, wx.error(),
                              action("Stop", &JobTimerSectionState::onStop))}})};
    card = Column({.key = ValueKey("timer-break"), .children = std::move(lines)});
  }

  // Each phase's card has its own key, which stays the same from tick to tick, so the fade belongs
  // to a change of phase and not to the running clock.
  std::vector<Widget> children{AnimatedSwitcher({.duration = std::chrono::milliseconds(300),
                                                 .child = std::move(card)})};
  if (phase_ != TimerPhase::idle) {
    const Color dot = phase_ == TimerPhase::running ? wx.success() : wx.warning();
    const std::string locale = es ? "es" : "en";
    const std::string started =
        sessionStart_ ? intl::formatDate("EEE, MMM d", sessionStart_->toLocal(), locale) +
                            tr(es, " · Started ", " · Inicio ") +
                            intl::formatDate("h:mm a", sessionStart_->toLocal(), locale)
                      : tr(es, "Session in progress", "Sesión en curso");
    const bool online = WxAppState::instance().isOnline;
    children.push_back(SizedBox({.height = 10}));
    children.push_back(Row({.children = {Container({.decoration = BoxDecoration{.color = dot,
                                                                                .borderRadius = BorderRadius::circular(4)},
                                                    .width = 8, .height = 8}),
                                         SizedBox({.width = 6}),
                                         Expanded({.child = Text(started, {.key = ValueKey("job-timer-session-chip")})})}}));
    children.push_back(SizedBox({.height = 4}));
    children.push_back(Row({.children = {
                                Icon(online ? kCloudDoneIcon : Icons::cloud_off,
                                     {.size = 16, .color = online ? wx.success() : wx.warning()}),
                                SizedBox({.width = 6}),
                                Expanded({.child = Text(
                                              online ? tr(es, "Online — syncing across your devices",
                                                          "En línea — sincronizando entre tus dispositivos")
                                                     : tr(es, "Offline — saved on this device, syncs when back online",
                                                          "Sin conexión — guardado aquí; se sincroniza al volver en línea"),
                                              {.style = TextStyle{.fontSize = 12}})})}}));
  }

  const bool fix = calls_.canFixClock();
  std::weak_ptr<JobTimerSectionState> weak = weakSelf();
  // Walks the list backwards because it is sorted oldest first, which puts the newest session at
  // the top.
  for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
    const GetJobSessionsRow& row = *it;
    const std::string id = textOf(row.data, "session_id");
    const bool open = isOpenRow(row.data);
    // Just the open row of the timed session gets the live figures; the other cards show what
    // their rows hold.
    const bool live = phase_ != TimerPhase::idle && sessionId_ && id == *sessionId_ && open;
    std::optional<Widget> act;
    // Those who may fix the clock can do so on open and closed rows alike. Others get the duration
    // adjustment, and just on closed rows; an open row then has no button.
    if (fix) {
      // The callback holds its own copy of the row, since sessions_ may be replaced by a sync
      // before the button is tapped.
      act = TextButton({.key = ValueKey("fix-times-" + id),
                        .onPressed = busy_ ? std::function<void()>{}
                                           : [weak, row] {
                                               if (auto s = weak.lock(); s && s->mounted())
                                                 base::unawaited(s->fixSessionTimes(row));
                                             },
                        .child = Text(tr(es, "Fix times", "Corregir horas"))});
    } else if (!open) {
      act = SessionTimeAdjustButton({.key = ValueKey("adjust-" + id),
                                     .sessionId = id,
                                     .jobId = textOf(row.data, "job_id"),
                                     .currentDurationMs = row.duration(),
                                     .onAdjusted = [weak] {
                                       if (auto s = weak.lock(); s && s->mounted())
                                         base::unawaited(s->reloadSessions());
                                     }});
    }
    children.push_back(SizedBox({.height = 8}));
    children.push_back(JobSessionCard({.key = ValueKey("session-card-" + id),
                                       .row = row,
                                       .liveWorkMs = live ? std::optional(workMs_) : std::nullopt,
                                       .liveElapsedMs = live ? std::optional(sessionElapsedMs(at)) : std::nullopt,
                                       .liveBreakMs = live ? std::optional(totalBreakMs(at)) : std::nullopt,
                                       .action = std::move(act)}));
  }
  // Adding time needs a job that can be operated as well as the right to fix the clock, so a
  // cancelled job does not offer it although its sessions can still be corrected.
  if (fix && props().canOperate) {
    children.push_back(SizedBox({.height = 8}));
    children.push_back(TextButton({.key = ValueKey("add-missed-time"),
                                   .onPressed = busy_ ? std::function<void()>{}
                                                      : [weak] {
                                                          if (auto s = weak.lock(); s && s->mounted())
                                                            base::unawaited(s->addMissedTime());
                                                        },
                                   .child = Row({.mainAxisSize = MainAxisSize::min,
                                                 .children = {Icon(kHistoryIcon, {.size = 18}), SizedBox({.width = 6}),
                                                              Text(tr(es, "Add missed time", "Agregar tiempo olvidado"))}})}));
  }
  return Card({.child = Padding({.padding = EdgeInsets::all(16),
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .children = std::move(children)})})});
}

std::shared_ptr<StateBase> JobTimerSectionWidget::createState() const {
  return std::make_shared<JobTimerSectionState>();
}

}  // namespace

// The only way into this code from outside: the widget and its state are private to this file, and
// the props go in by value.
Widget JobTimerSection(JobTimerSectionProps p) {
  return std::make_shared<JobTimerSectionWidget>(std::move(p));
}

}  // namespace app
