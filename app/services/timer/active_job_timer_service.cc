/*
 * Holds one job timer in memory and keeps four copies of it in step: the saved preferences, the
 * local interval rows, the on-screen surfaces and a backend row keyed by user. User actions mostly
 * build a new state and hand it to commit(), which saves, notifies, refreshes the surfaces and
 * queues a cloud write. The cloudPending_ flag is saved with the state, so an unsent change
 * survives a restart and goes out before any backend row is read back. Interval rows outrank the
 * saved state at startup and when a session is taken over. initialize() has to run first, because
 * the once-a-second clock watch stays off until it finishes.
 */
#include "app/services/timer/active_job_timer_service.h"

#include "app/services/timer/session_record.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "app/backend/sqlite/queries/update.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "platform/prefs/preferences.h"
#include "platform/sqlite/database.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

// One second. At load the comparison is strict, so a shift of exactly one second or less is taken
// as clock noise and leaves the anchors alone.
constexpr std::int64_t kClockChangeUs = 1'000'000;

// Works only inside a catch block, where std::current_exception() has something to describe.
std::string errorText() {
  return base::describeError(std::current_exception());
}

// An absent text and an empty one count as equal, so a caller that needs a real id has to check
// for absence itself.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a.value_or("") == b.value_or("");
}

// An absent time stays absent; a negative shift moves the time back.
std::optional<base::DateTime> shifted(const std::optional<base::DateTime>& t, std::int64_t us) {
  if (!t) return t;
  return t->add(base::Duration(us));
}

// A missing key or a value that is not a whole number gives nullopt, which makes initialize() skip
// its clock correction.
std::optional<std::int64_t> jsonInteger(const base::Json& saved, const char* key) {
  auto it = saved.find(key);
  if (it == saved.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace

// Each entry is a function evaluated at the time of use, so a sign-in, an organization switch or a
// new client is seen without rebuilding the service.
ActiveJobTimerService::Environment ActiveJobTimerService::appEnvironment() {
  Environment env;
  env.userId = []() -> std::optional<std::string> {
    const auto& user = AuthService::instance().currentUser();
    if (!user) return std::nullopt;
    return user->id;
  };
  env.organizationId = []() -> std::optional<std::string> {
    const auto& context = AuthService::instance().organizationContext();
    if (!context) return std::nullopt;
    return context->organizationId;
  };
  env.isOnline = [] { return WxAppState::instance().isOnline; };
  env.backend = [] { return SupaLoom::client(); };
  env.database = []() -> std::shared_ptr<sqlite::Database> {
    // A database that is not ready becomes null, which the callers here take as having no rows to
    // consult. Exceptions of other types still pass through.
    try {
      return SQLiteManager::database();
    } catch (const std::logic_error&) {
      return nullptr;
    }
  };
  return env;
}

ActiveJobTimerService& ActiveJobTimerService::instance() {
  // Created on first use and never deleted, so the raw pointer held by the listener below stays
  // valid for the life of the process.
  static ActiveJobTimerService* service = [] {
    auto* created = new ActiveJobTimerService(appEnvironment());
    // Back online: a change made meanwhile goes out without waiting for a job page to ask.
    WxAppState::instance().addListener(
        [created, wasOnline = WxAppState::instance().isOnline]() mutable {
          const bool online = WxAppState::instance().isOnline;
          // Only the step from offline to online pushes; repeated notifications while online do
          // nothing. Before initialize() has loaded the saved flag there is no telling whether a
          // change is pending.
          if (online && !wasOnline && created->isInitialized())
            base::unawaited(created->pushPendingChange());
          wasOnline = online;
        });
    return created;
  }();
  return *service;
}

ActiveJobTimerService::ActiveJobTimerService(Environment environment)
    : env_(std::move(environment)) {
  // The clock is watched only while a timer is live: an idle service wakes nothing up.
  addListener([this] { updateClockWatch(); });
}

ActiveJobTimerService::~ActiveJobTimerService() = default;

base::Future<std::shared_ptr<prefs::Preferences>> ActiveJobTimerService::preferences() {
  if (env_.preferences) co_return env_.preferences;
  co_return co_await prefs::Preferences::getInstance();
}

// A timer without an owner passes for everyone, even when signed out. One with an owner passes
// only for that user: saved by user A, it is refused to user B and to nobody signed in.
bool ActiveJobTimerService::ownedByCurrentUser() const {
  if (!owner_) return true;  // saved before owners were kept, or while signed out
  const auto user = env_.userId ? env_.userId() : std::nullopt;
  return user && *user == *owner_;
}

// Another user's timer is hidden, not erased: state_ keeps it, and it shows again when its owner
// signs in. The result is a reference, so code that awaits between uses needs its own copy.
const ActiveJobTimerState& ActiveJobTimerService::state() const {
  if (state_.hasActiveJob() && !ownedByCurrentUser()) return ActiveJobTimerState::idle();
  return state_;
}

// Safe to call repeatedly. The listener calls it on each notification, and initialize() calls it
// directly because setting initialized_ notifies nobody.
void ActiveJobTimerService::updateClockWatch() {
  const bool live = initialized_ && state_.hasActiveJob() && (state_.isRunning || state_.isPaused);
  if (!live) {
    clockWatch_.cancel();
    return;
  }
  // A running watch is left alone; restarting it on each notification would reset its baseline and
  // lose a shift not yet picked up.
  if (clockWatch_.isActive()) return;
  wallWatch_.reset();
  clockWatch_ =
      base::Timer::periodic(std::chrono::seconds(1), [this] { (void)checkClockChange(); });
}

// The order matters: load, correct for a clock change, then compare with the interval rows. Each
// step catches its own failures so that a broken surface or an unreadable save does not keep the
// service from becoming initialized.
base::Future<void> ActiveJobTimerService::initialize() {
  if (env_.surfaces) {
    try {
      co_await env_.surfaces->initialize();
    } catch (...) {
      base::debugConsole("ActiveJobTimerService notifications: " + errorText());
    }
  }
  // Cleared first so that a load that finds nothing, or fails to parse, cannot use the clock
  // stamps of an earlier run.
  savedWallUs_.reset();
  savedBootUs_.reset();
  try {
    auto store = co_await preferences();
    if (auto saved = store->getString(kPrefKey)) {
      const base::Json json = base::Json::parse(*saved);
      state_ = ActiveJobTimerState::fromJson(json);
      // Owner and flag are cleared before reading, so a save without these keys does not inherit
      // the values in memory.
      owner_.reset();
      cloudPending_ = false;
      if (auto it = json.find("ownerUserId"); it != json.end() && it->is_string())
        owner_ = it->get<std::string>();
      if (auto it = json.find("cloudPending"); it != json.end() && it->is_boolean())
        cloudPending_ = it->get<bool>();
      if (auto it = json.find("stoppedSessionId"); it != json.end() && it->is_string())
        stoppedSessionId_ = it->get<std::string>();
      savedWallUs_ = jsonInteger(json, "savedAtUtcUs");
      savedBootUs_ = jsonInteger(json, "savedAtBootUs");
    }
  } catch (const std::exception& e) {
    base::debugConsole(std::string("ActiveJobTimerService._load: ") + e.what());
    state_ = ActiveJobTimerState::idle();
  }
  // A wall-clock change while the app was closed: the boot scale tells the true time passed. A
  // boot scale below the saved one means a reboot, where nothing can be told.
  auto& clock = base::Clock::current();
  if (state_.hasActiveJob() && savedWallUs_ && savedBootUs_ &&
      clock.bootMicros() >= *savedBootUs_) {
    // Wall time passed minus true time passed. Saved at 10:00 and reopened at 11:05 with only 5
    // minutes gone on the boot clock, the shift is 65 - 5 = +60 minutes. A start of 09:50 becomes
    // 10:50, and the work reads 15 minutes, the 10 before the save plus the 5 after.
    const std::int64_t shift =
        (clock.utcMicros() - *savedWallUs_) - (clock.bootMicros() - *savedBootUs_);
    if (std::llabs(shift) > kClockChangeUs) {
      try {
        co_await shiftAnchors(shift);
        // Stores the moved anchors with fresh clock stamps. Without it the next launch could
        // measure the same shift again and move the open interval row a second time.
        co_await save();
      } catch (...) {
        base::debugConsole("ActiveJobTimerService._load: " + errorText());
      }
    }
  }
  try {
    co_await recoverFromIntervals();
  } catch (...) {
    base::debugConsole("ActiveJobTimerService._recoverFromIntervals: " + errorText());
  }
  initialized_ = true;
  updateClockWatch();
  // Asks state() and not state_, so a timer saved by another user is not put on this user's
  // screen.
  if (state().hasActiveJob() && (state_.isRunning || state_.isPaused) && env_.surfaces) {
    try {
      co_await env_.surfaces->show(state_);
    } catch (...) {
      base::debugConsole("ActiveJobTimerService._safeShowSurfaces: " + errorText());
    }
  }
}

// The timer as the session's interval rows have it; the state unchanged when the rows say nothing
// (no such session here, or no interval yet).
static ActiveJobTimerState followRecord(const ActiveJobTimerState& state,
                                        const SessionRecord& rec) {
  if (!rec.found) return state;
  // A closed session ends the timer whatever the saved state says, for instance when it was ended
  // on another device and the row was pulled in.
  if (rec.closed) return ActiveJobTimerState::idle();
  if (!rec.hasIntervals) return state;
  // Work in closed intervals goes to accumulatedMs and the open one counts from workingSince: 40
  // minutes closed and an open interval since 10:00 read 55 minutes at 10:15. The clear flags are
  // needed because a field left out of copyWith keeps its old value.
  if (!rec.onBreak) {
    return state.copyWith({.startedAt = rec.workingSince,
                           .accumulatedMs = rec.closedWorkMs,
                           .isRunning = true,
                           .isPaused = false,
                           .clearPausedAt = true,
                           .clearPauseKind = true});
  }
  // On a break the start anchor is cleared, so the work stands still at the closed total until
  // work resumes.
  return state.copyWith({.pausedAt = rec.pausedAt,
                         .pauseKind = rec.pauseKind,
                         .accumulatedMs = rec.closedWorkMs,
                         .isRunning = false,
                         .isPaused = true,
                         .clearStartedAt = true});
}

// Gives the state back unchanged without a database, an active job or a session id. A failed read
// throws, and the callers catch it. The state is taken by value so that it outlives the
// suspension.
base::Future<ActiveJobTimerState> ActiveJobTimerService::asTheRowsHaveIt(ActiveJobTimerState s) {
  if (!env_.database || !s.hasActiveJob() || !s.sessionId || s.sessionId->empty()) co_return s;
  auto db = env_.database();
  if (!db) co_return s;
  co_return followRecord(s, co_await readSessionRecord(*db, *s.sessionId));
}

// The interval rows of the timed session are the record: a saved state cut off between the
// writes of an action gives way to them.
base::Future<void> ActiveJobTimerService::recoverFromIntervals() {
  // Example: the app dies after the break interval was written but before the pause was saved. The
  // save says running, the rows say on break with 30 minutes closed, and the timer comes back
  // paused at 30 minutes.
  const ActiveJobTimerState next = co_await asTheRowsHaveIt(state_);
  const bool same = next.hasActiveJob() == state_.hasActiveJob() &&
                    next.isRunning == state_.isRunning && next.isPaused == state_.isPaused &&
                    next.accumulatedMs == state_.accumulatedMs &&
                    next.startedAt == state_.startedAt && next.pausedAt == state_.pausedAt;
  if (same) co_return;
  // Copied before state_ is replaced, since the idle state no longer carries the session id.
  const std::string sessionId = state_.sessionId.value_or("");
  base::debugConsole("ActiveJobTimerService: timer corrected from the intervals of " + sessionId);
  // Remembered so that the later cloud delete is limited to this session's row.
  if (!next.hasActiveJob()) stoppedSessionId_ = sessionId;
  state_ = next;
  // Only marks the change; nothing is queued here. It leaves with the next push or the next queued
  // write.
  cloudPending_ = true;
  co_await save();
}

// State, owner, flags and clock stamps go into one string under one key, so a load never sees a
// state from one save with stamps from another. Absent values are written as null, which the type
// checks in initialize() read back as absent.
base::Future<void> ActiveJobTimerService::save() {
  auto store = co_await preferences();
  auto& clock = base::Clock::current();
  nlohmann::ordered_json out = nlohmann::ordered_json::parse(state_.toJsonText());
  out["ownerUserId"] = owner_ ? base::Json(*owner_) : base::Json(nullptr);
  out["cloudPending"] = cloudPending_;
  out["stoppedSessionId"] =
      stoppedSessionId_ ? base::Json(*stoppedSessionId_) : base::Json(nullptr);
  // Both clocks are read at each save because the next launch compares how far each has moved
  // since.
  out["savedAtUtcUs"] = clock.utcMicros();
  out["savedAtBootUs"] = clock.bootMicros();
  co_await store->setString(kPrefKey, out.dump());
}

void ActiveJobTimerService::showSurfaces() {
  if (!env_.surfaces) return;
  auto surfaces = env_.surfaces;
  // Not awaited, so a slow surface cannot hold up the timer. The surfaces and the state are
  // parameters, not captures: the lambda object is gone when the coroutine resumes, while
  // parameters live in its frame.
  auto work = [](std::shared_ptr<JobTimerSurfaces> s,
                 ActiveJobTimerState st) -> base::Future<void> {
    try {
      co_await base::timeout(s->show(st), kSurfaceLimit);
    } catch (...) {
      base::debugConsole("ActiveJobTimerService._safeShowSurfaces: " + errorText());
    }
  };
  (void)work(surfaces, state_);
}

void ActiveJobTimerService::dismissSurfaces() {
  if (!env_.surfaces) return;
  auto work = [](std::shared_ptr<JobTimerSurfaces> s) -> base::Future<void> {
    try {
      co_await base::timeout(s->dismiss(), kSurfaceLimit);
    } catch (...) {
      base::debugConsole("ActiveJobTimerService dismiss notification: " + errorText());
    }
  };
  (void)work(env_.surfaces);
}

// The shared tail of every change: save, notify, surfaces, cloud.
base::Future<void> ActiveJobTimerService::commit(ActiveJobTimerState next, bool cloud,
                                                 bool awaitCloud) {
  state_ = std::move(next);
  // Set before the save so that the flag is on disk before the network is tried; an app killed in
  // between still knows that it owes a write. A call with cloud false leaves an earlier pending
  // flag standing.
  if (cloud) cloudPending_ = true;
  co_await save();
  notifyListeners();
  if (state_.hasActiveJob()) {
    showSurfaces();
  } else {
    dismissSurfaces();
  }
  if (!cloud) co_return;
  queueCloud();
  // The write is queued either way; awaitCloud only decides whether the caller waits for it, as
  // pause and resume do and start and stop do not.
  if (awaitCloud) co_await cloudWork_;
}

base::Future<void> ActiveJobTimerService::start(std::optional<std::string> clientId,
                                                std::optional<std::string> jobTitle,
                                                std::optional<std::string> localJobId,
                                                std::optional<std::string> sessionId) {
  return syncFromWidget(std::move(clientId), 0, std::move(jobTitle), std::move(localJobId),
                        std::move(sessionId));
}

base::Future<void> ActiveJobTimerService::syncFromWidget(std::optional<std::string> clientId,
                                                         std::int64_t elapsedMs,
                                                         std::optional<std::string> jobTitle,
                                                         std::optional<std::string> localJobId,
                                                         std::optional<std::string> sessionId) {
  const auto now = base::DateTime::now().toUtc();
  // Back-dates the start by the time already shown: 300,000 ms at 10:05 gives 10:00. start()
  // passes 0, so its timer begins now.
  const auto since = now.subtract(std::chrono::milliseconds(elapsedMs));
  ActiveJobTimerState next;
  next.localJobId = std::move(localJobId);
  next.clientId = std::move(clientId);
  next.jobTitle = std::move(jobTitle);
  next.sessionId = std::move(sessionId);
  next.startedAt = since;
  next.sessionStartedAt = since;
  next.isRunning = true;
  // A session taken over here carries its rows: they give the phase and the work.
  try {
    // With rows for this session the result may be paused, hold earlier work or, for a closed
    // session, be idle, in which case commit() dismisses the surfaces and clears the cloud row.
    next = co_await asTheRowsHaveIt(std::move(next));
  } catch (...) {
    base::debugConsole("ActiveJobTimerService.syncFromWidget: " + errorText());
  }
  owner_ = env_.userId ? env_.userId() : std::nullopt;
  // A delete still owed for an earlier session is dropped, because the upsert of the new timer
  // replaces the user's row anyway.
  stoppedSessionId_.reset();
  co_await commit(std::move(next), true, false);
}

// Does nothing unless running, so a second tap is harmless. A kind other than "lunch" is stored as
// "break". No interval rows are written here; that is the caller's part.
base::Future<void> ActiveJobTimerService::pause(std::string kind) {
  const ActiveJobTimerState& s = state();
  if (!s.isRunning) co_return;
  const auto now = base::DateTime::now().toUtc();
  // The running stretch is folded into accumulatedMs and the start cleared, so it is not counted
  // twice: 20 minutes saved, started 10:00 and paused 10:30, gives 50 minutes.
  co_await commit(s.copyWith({.pausedAt = now,
                              .pauseKind = kind == "lunch" ? "lunch" : "break",
                              .accumulatedMs = s.elapsedMs(now),
                              .isRunning = false,
                              .isPaused = true,
                              .clearStartedAt = true}),
                  true, true);
}

base::Future<void> ActiveJobTimerService::resume() {
  const ActiveJobTimerState& s = state();
  if (!s.isPaused) co_return;
  const auto now = base::DateTime::now().toUtc();
  // accumulatedMs is kept and counting restarts from now, which leaves the break out: paused at 50
  // minutes and resumed at 10:45, the timer reads 65 minutes at 11:00.
  co_await commit(s.copyWith({.startedAt = now,
                              .isRunning = true,
                              .isPaused = false,
                              .clearPausedAt = true,
                              .clearPauseKind = true}),
                  true, true);
}

base::Future<void> ActiveJobTimerService::togglePauseOrResume() {
  // A copy, not a reference, since the awaits below give other code a chance to change the state.
  const ActiveJobTimerState s = state();
  auto db = env_.database ? env_.database() : nullptr;
  const bool hasSession = s.sessionId && !s.sessionId->empty();
  if (s.isRunning) {
    if (hasSession && db) {
      try {
        // The rows are written before the state, so a cut-off in between is repaired by
        // recoverFromIntervals(). The open interval is closed before the break begins, so work and
        // break do not overlap. If the rows fail, the timer still pauses.
        co_await performCloseFinalInterval(*db, *s.sessionId);
        co_await performStartBreakInterval(*db, *s.sessionId, "break");
      } catch (...) {
        base::debugConsole("ActiveJobTimerService._syncIntervalsForPause: " + errorText());
      }
    }
    co_await pause("break");
  } else if (s.isPaused) {
    if (hasSession && db) {
      try {
        co_await performCloseFinalInterval(*db, *s.sessionId);
        co_await performResumeWorkInterval(*db, *s.sessionId);
      } catch (...) {
        base::debugConsole("ActiveJobTimerService._syncIntervalsForResume: " + errorText());
      }
    }
    co_await resume();
  }
}

// Ends a pause as if part or all of it had been work. Paused at 50 minutes and undone with 120,000
// ms to add back, the timer runs on from 52 minutes. A negative amount counts as 0. The interval
// rows are not touched here.
base::Future<void> ActiveJobTimerService::undoPause(std::int64_t addBackMs) {
  const ActiveJobTimerState& s = state();
  if (!s.isPaused) co_return;
  const auto now = base::DateTime::now().toUtc();
  co_await commit(
      s.copyWith({.startedAt = now,
                  .accumulatedMs = s.accumulatedMs + std::max<std::int64_t>(0, addBackMs),
                  .isRunning = true,
                  .isPaused = false,
                  .clearPausedAt = true,
                  .clearPauseKind = true}),
      true, false);
}

base::Future<void> ActiveJobTimerService::retargetSessionStart(std::string sessionId,
                                                               base::DateTime sessionStartedAt,
                                                               std::int64_t workMs) {
  const ActiveJobTimerState& s = state();
  // Ignored unless the live timer is on this very session. The separate check for an absent id is
  // needed because sameText() treats an absent id and an empty one as equal.
  if (!s.hasActiveJob() || !(s.isRunning || s.isPaused) || !sameText(s.sessionId, sessionId) ||
      !s.sessionId)
    co_return;
  ActiveJobTimerState::Changes c{.sessionStartedAt = sessionStartedAt.toUtc(),
                                 .accumulatedMs = std::max<std::int64_t>(0, workMs)};
  // workMs already covers all work up to now, so a running timer restarts its anchor here. Keeping
  // the old one would count the open stretch twice: 90 minutes passed in, with an anchor 90
  // minutes back, would read 180.
  if (s.isRunning) c.startedAt = base::DateTime::now().toUtc();
  // Only the cloud write and the save: the surfaces show nothing new.
  state_ = s.copyWith(c);
  cloudPending_ = true;
  co_await save();
  notifyListeners();
  queueCloud();
}

// Changes only the local state: it is saved and announced, but no cloud write is marked or queued.
// A blank id is ignored.
base::Future<void> ActiveJobTimerService::retargetClient(std::string clientId) {
  const std::string id = trimText(clientId);
  if (!state().hasActiveJob() || id.empty()) co_return;
  state_ = state_.copyWith({.clientId = id});
  co_await save();
  notifyListeners();
}

base::Future<void> ActiveJobTimerService::stop() {
  // Another user's saved timer is not this user's to stop.
  if (state_.hasActiveJob() && !ownedByCurrentUser()) co_return;
  // A stop without a timer still clears the cloud row, so the current user becomes the owner; a
  // leftover owner would make clearCloud() refuse.
  if (!state_.hasActiveJob()) owner_ = env_.userId ? env_.userId() : std::nullopt;
  // Taken before the state goes idle. When there is no session id, one remembered from an earlier
  // stop is kept.
  if (state_.sessionId) stoppedSessionId_ = state_.sessionId;
  co_await commit(ActiveJobTimerState::idle(), true, false);
}

// Quiet returns leave cloudPending_ as it was, so a change made offline or signed out waits for a
// later push.
base::Future<void> ActiveJobTimerService::syncCloud() {
  const auto user = env_.userId ? env_.userId() : std::nullopt;
  if (!env_.isOnline || !env_.isOnline() || !user || !state_.hasActiveJob() ||
      !ownedByCurrentUser())
    co_return;
  // A timer without an owner is claimed by the user whose row it is about to fill.
  if (!owner_) owner_ = user;
  // A snapshot of what is sent, compared below with the state after the awaits.
  const ActiveJobTimerState sent = state_;
  // The same stamp goes into the row and into cloudSyncedAt_, which lets hydrateFromCloud()
  // recognize this device's own write when it reads it back.
  const auto stamp = base::DateTime::nowUtc();
  const base::Json row =
      sent.toBackendRow(*user, env_.organizationId ? env_.organizationId() : std::nullopt, stamp);
  auto client = env_.backend();
  bool written = false;
  std::string firstError;
  try {
    auto q = client->from(env_.table);
    q.upsert(row, "user_id");
    co_await base::timeout(q.execute(), kCloudLimit);
    written = true;
  } catch (...) {
    firstError = errorText();
  }
  if (!written) {
    // 23505 is PostgreSQL's unique violation. The user's row then exists already, and a plain
    // update by user_id reaches it without inserting.
    if (firstError.find("23505") != std::string::npos ||
        firstError.find("active_job_timers_user_id_key") != std::string::npos) {
      try {
        auto q = client->from(env_.table);
        q.update(row).eq("user_id", *user);
        co_await base::timeout(q.execute(), kCloudLimit);
        written = true;
      } catch (...) {
        base::debugConsole("ActiveJobTimerService._syncCloud update fallback: " + errorText());
      }
    } else {
      try {
        // Other failures, timeouts included, get one more try without these two columns, which
        // succeeds on a table that lacks them. If that fails too, the first error is the one
        // logged.
        base::Json older = row;
        older.erase("paused_at");
        older.erase("session_started_at");
        auto q = client->from(env_.table);
        q.upsert(older, "user_id");
        co_await base::timeout(q.execute(), kCloudLimit);
        written = true;
      } catch (...) {
        base::debugConsole("ActiveJobTimerService._syncCloud: " + firstError);
      }
    }
  }
  // The flag stays set after a failed write, so the next push sends the state again.
  if (!written) co_return;
  cloudSyncedAt_ = stamp;
  // Still pending when the state moved on while the write was under way.
  if (cloudPending_ && state_.toJsonText() == sent.toJsonText()) {
    cloudPending_ = false;
    try {
      co_await save();
    } catch (...) {
      base::debugConsole("ActiveJobTimerService._syncCloud: " + errorText());
    }
  }
}

base::Future<void> ActiveJobTimerService::clearCloud() {
  const auto user = env_.userId ? env_.userId() : std::nullopt;
  if (!env_.isOnline || !env_.isOnline() || !user || !ownedByCurrentUser()) co_return;
  try {
    auto remove = env_.backend()->from(env_.table);
    // Without a remembered session id the delete takes whatever row the user has.
    remove.deleteRows().eq("user_id", *user);
    // A stop from an offline spell removes only the session it stopped, not a later one.
    if (stoppedSessionId_) remove.eq("session_id", *stoppedSessionId_);
    co_await base::timeout(remove.execute(), kCloudLimit);
    // The state is checked again after the await: if a timer was started during the delete, the
    // flag has to stay for that timer's own write.
    if (cloudPending_ && !state_.hasActiveJob()) {
      cloudPending_ = false;
      stoppedSessionId_.reset();
      co_await save();
    }
  } catch (...) {
    base::debugConsole("ActiveJobTimerService._clearCloud: " + errorText());
  }
}

// Cloud writes go one after another: each sends the state of its turn, so a write that was
// started earlier can never land after a later one and put an older timer back on the row.
void ActiveJobTimerService::queueCloud() {
  // The service and the previous write are passed as arguments because captures would die with the
  // temporary lambda. A failed predecessor is swallowed so that it cannot block the writes behind
  // it.
  cloudWork_ = [](ActiveJobTimerService* self, base::Future<void> previous) -> base::Future<void> {
    try {
      co_await previous;
    } catch (...) {
    }
    // The state is read when the turn comes, not when it was queued. A pause and a stop waiting
    // behind a slow write both find the timer idle, and both delete.
    co_await (self->state_.hasActiveJob() ? self->syncCloud() : self->clearCloud());
  }(this, cloudWork_);
}

base::Future<void> ActiveJobTimerService::pushPending() {
  if (!cloudPending_) co_return;
  queueCloud();
  // Waits for the last write in the chain, and so for the ones queued before it as well.
  co_await cloudWork_;
}

base::Future<void> ActiveJobTimerService::pushPendingChange() {
  if (!cloudPending_ || !ownedByCurrentUser() || !env_.isOnline || !env_.isOnline()) co_return;
  co_await pushPending();
}

// Returns true only when the backend row, or its absence, changed the local timer. False covers no
// change, another job, a push that went first, and a failure.
base::Future<bool> ActiveJobTimerService::hydrateFromCloud(std::string jobId) {
  const auto user = env_.userId ? env_.userId() : std::nullopt;
  if (!user) co_return false;
  try {
    // A change of this device that the backend does not hold yet goes first; no row overrides it.
    if (cloudPending_ && ownedByCurrentUser()) {
      // The pass ends here even if the push failed; the row is read on a later call, once nothing
      // is pending.
      co_await pushPending();
      co_return false;
    }
    auto q = env_.backend()->from(env_.table);
    q.select("*").eq("user_id", *user).limit(1);
    const base::Json rows = co_await base::timeout(q.execute(), kHydrateLimit);
    const ActiveJobTimerState current = state();
    const bool ownsJob = current.hasActiveJob();
    if (!rows.is_array() || rows.empty()) {
      // No row means the timer was stopped elsewhere, but only the timer of the asked job is
      // cleared. The dereference relies on an active job having a localJobId.
      if (ownsJob && *current.localJobId == jobId) {
        state_ = ActiveJobTimerState::idle();
        cloudSyncedAt_.reset();
        co_await save();
        notifyListeners();
        dismissSurfaces();
        co_return true;
      }
      co_return false;
    }
    const base::Json& row = rows.front();
    std::string rowJob;
    if (auto it = row.find("local_job_id"); it != row.end() && it->is_string())
      rowJob = trimText(it->get<std::string>());
    // A blank jobId accepts the row of whatever job is timed; otherwise the two must match apart
    // from surrounding spaces.
    if (!trimText(jobId).empty() && trimText(jobId) != rowJob) co_return false;

    std::optional<base::DateTime> updatedAt;
    if (auto it = row.find("updated_at"); it != row.end() && it->is_string())
      updatedAt = base::DateTime::tryParse(it->get<std::string>());
    const bool rowPaused = row.contains("is_paused") && row["is_paused"] == true;
    const bool rowRunning = row.contains("is_running") && row["is_running"] == true;
    const bool sameJob = ownsJob && *current.localJobId == rowJob;
    // Skips a row no newer than the last one seen or written, such as this device's own write. A
    // different job or phase is looked at even with an old stamp.
    if (updatedAt && cloudSyncedAt_ && !updatedAt->isAfter(*cloudSyncedAt_) && sameJob &&
        current.isPaused == rowPaused && current.isRunning == rowRunning)
      co_return false;

    const auto now = base::DateTime::now().toUtc();
    const ActiveJobTimerState fromRow = ActiveJobTimerState::fromBackendRow(row, now);
    // A row that is neither running nor paused counts as a stop, like a missing row, but its stamp
    // is kept.
    if (!rowPaused && !rowRunning) {
      if (ownsJob && *current.localJobId == jobId) {
        state_ = ActiveJobTimerState::idle();
        cloudSyncedAt_ = updatedAt;
        co_await save();
        notifyListeners();
        dismissSurfaces();
        co_return true;
      }
      cloudSyncedAt_ = updatedAt;
      co_return false;
    }
    // The row is newer but says the same thing, so only the stamp moves on and no save,
    // notification or surface refresh follows.
    if (sameJob && sameText(current.sessionId, fromRow.sessionId) &&
        current.isPaused == rowPaused && current.isRunning == rowRunning &&
        current.accumulatedMs == fromRow.accumulatedMs) {
      if (updatedAt) cloudSyncedAt_ = updatedAt;
      co_return false;
    }
    // The row wins outright. No cloud write is queued, since the backend already holds this state.
    state_ = fromRow;
    owner_ = user;
    stoppedSessionId_.reset();
    // Without a readable updated_at the local time stands in, so later rows still have something
    // to be compared with.
    cloudSyncedAt_ = updatedAt ? *updatedAt : now;
    co_await save();
    notifyListeners();
    showSurfaces();
    base::debugConsole("ActiveJobTimerService: hydrated from cloud (job=" + rowJob +
                       " paused=" + (rowPaused ? "true" : "false") +
                       " running=" + (rowRunning ? "true" : "false") + ")");
    co_return true;
  } catch (...) {
    base::debugConsole("ActiveJobTimerService.hydrateFromCloud: " + errorText());
    co_return false;
  }
}

// Moves every running anchor by a wall-clock change so that work keeps its true length; the open
// interval of the timed session moves with the state.
base::Future<void> ActiveJobTimerService::shiftAnchors(std::int64_t shiftUs) {
  state_ = state_.copyWith({.startedAt = shifted(state_.startedAt, shiftUs),
                            .sessionStartedAt = shifted(state_.sessionStartedAt, shiftUs),
                            .pausedAt = shifted(state_.pausedAt, shiftUs)});
  auto db = env_.database ? env_.database() : nullptr;
  if (!db || !state_.sessionId || state_.sessionId->empty()) co_return;
  try {
    // The shift is in microseconds and start_time takes milliseconds, hence the division: one hour
    // is 3,600,000,000 us, or 3,600,000 ms. Closed intervals stay put because their length is
    // already fixed by both ends.
    co_await db->rawUpdate(
        "UPDATE local_job_intervals SET start_time = start_time + ?\n"
        "WHERE session_id = ? AND end_time IS NULL",
        sqlite::Args{shiftUs / 1000, *state_.sessionId});
  } catch (...) {
    base::debugConsole("ActiveJobTimerService.checkClockChange: " + errorText());
  }
}

base::Future<bool> ActiveJobTimerService::checkClockChange() {
  const std::int64_t shift = wallWatch_.takeShiftMicros(base::Duration(kClockChangeUs));
  if (shift == 0 || !state_.hasActiveJob()) co_return false;
  co_await shiftAnchors(shift);
  try {
    // Sends the moved anchors to the backend as well, so that a device following this timer does
    // not take over the old ones. A failed save is logged and the result is still true, as the
    // anchors in memory have moved.
    co_await commit(state_, true, false);
  } catch (...) {
    base::debugConsole("ActiveJobTimerService.checkClockChange: " + errorText());
  }
  co_return true;
}

void ActiveJobTimerService::resetForTesting(std::shared_ptr<prefs::Preferences> preferences) {
  clockWatch_.cancel();
  state_ = ActiveJobTimerState::idle();
  owner_.reset();
  cloudSyncedAt_.reset();
  cloudPending_ = false;
  stoppedSessionId_.reset();
  env_.preferences = std::move(preferences);
  // The next write waits for nothing left from an earlier test. With initialized_ false as well,
  // the clock watch stays off until initialize() runs again.
  cloudWork_ = base::readyFuture();
  initialized_ = false;
}

}  // namespace app
