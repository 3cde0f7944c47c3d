/*
 * Checks corrected job session times, works out how much work a session keeps when its clock
 * moves, and stores the correction in the local database. The checks and the arithmetic are pure:
 * they take the current time as an argument and touch no shared state. The service methods await
 * the local write first and only then start the push to the backend, which they do not wait for.
 * addMissed runs the closed-session check itself before writing; the two move methods store the
 * times they are given.
 */
#include "app/widgets/job_clock_edit.h"

#include <algorithm>
#include <stdexcept>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/custom_code/actions/session_sync_actions.h"
#include "app/utils/job_session_durations.h"
#include "base/debug_log.h"

namespace app {

namespace {

// How far past now an end may lie, in milliseconds: 60 s ahead is accepted, 61 s ahead is refused.
// A start gets no such allowance.
constexpr std::int64_t kEndSlackMs = 60'000;

}  // namespace

std::string jobClockEditErrorName(JobClockEditError e) {
  switch (e) {
    case JobClockEditError::endBeforeStart: return "endBeforeStart";
    case JobClockEditError::startInFuture: return "startInFuture";
    case JobClockEditError::endInFuture: return "endInFuture";
    case JobClockEditError::spanTooLong: return "spanTooLong";
  }
  // Reached only by a value outside the four enumerators. With no default label, compilers can
  // warn when a new enumerator lacks a case.
  return "";
}

std::string jobClockEditErrorMessage(JobClockEditError e, bool spanish) {
  switch (e) {
    case JobClockEditError::endBeforeStart:
      return spanish ? "El fin tiene que ser después del inicio." : "End has to be after the start.";
    case JobClockEditError::startInFuture:
      return spanish ? "El inicio no puede ser en el futuro." : "Start cannot be in the future.";
    case JobClockEditError::endInFuture:
      return spanish ? "El fin no puede ser en el futuro." : "End cannot be in the future.";
    case JobClockEditError::spanTooLong:
      // The limit is spelled out in both texts, so they have to change together with
      // kSessionWeekMs.
      return spanish ? "Eso es más de 7 días." : "That is longer than 7 days.";
  }
  return "";
}

// The first check that fails decides the answer. A start 1 s ahead with an end 1 h ahead breaks
// both future checks and is reported as startInFuture.
std::optional<JobClockEditError> JobClockEdit::validateClosed(const base::DateTime& start,
                                                              const base::DateTime& end,
                                                              const base::DateTime& now) {
  // An end equal to the start is refused as well, so an accepted session has a positive length.
  if (!end.isAfter(start)) return JobClockEditError::endBeforeStart;
  if (start.isAfter(now)) return JobClockEditError::startInFuture;
  if (msBetween(end, now) > kEndSlackMs) return JobClockEditError::endInFuture;
  // The difference counts microseconds, hence the factor 1000. Exactly 7 days passes; 7 days and 1
  // ms does not.
  if (end.difference(start).count() > kSessionWeekMs * 1000) return JobClockEditError::spanTooLong;
  return std::nullopt;
}

std::optional<JobClockEditError> JobClockEdit::validateOpenStart(const base::DateTime& start,
                                                                 const base::DateTime& now) {
  // A start equal to now passes, unlike the zero-length closed session.
  if (start.isAfter(now)) return JobClockEditError::startInFuture;
  if (now.difference(start).count() > kSessionWeekMs * 1000) return JobClockEditError::spanTooLong;
  return std::nullopt;
}

// Breaks are not passed in: they are the gap between the old span and the old work, and shifting
// the ends leaves that gap alone. With 90 min of work in a 2 h span and the end moved 30 min
// later, 90 + 30 - 0 gives 120 min, below the new span of 150 min.
std::int64_t JobClockEdit::closedWorkAfterClockChange(const base::DateTime& oldStart,
                                                      const base::DateTime& oldEnd,
                                                      std::optional<std::int64_t> oldDurationMs,
                                                      const base::DateTime& newStart,
                                                      const base::DateTime& newEnd) {
  // Without a stored duration the whole old span counts as work, as if there had been no breaks.
  const std::int64_t oldWork = oldDurationMs ? *oldDurationMs : msBetween(oldEnd, oldStart);
  const std::int64_t span = std::max<std::int64_t>(0, msBetween(newEnd, newStart));
  const std::int64_t work =
      oldWork + msBetween(newEnd, oldEnd) - msBetween(newStart, oldStart);
  // The clock shrank by more than the work: 10 min of work with the start moved 90 min later gives
  // -80.
  if (work < 0) return 0;
  return std::min(work, span);
}

std::int64_t JobClockEdit::openWorkAfterStartChange(std::int64_t currentWorkMs,
                                                    const base::DateTime& oldStart,
                                                    const base::DateTime& newStart,
                                                    const base::DateTime& now) {
  // An open session has no end, so its span runs to now. A new start after now would make it
  // negative and is held at 0.
  const std::int64_t span = std::clamp<std::int64_t>(msBetween(now, newStart), 0, kSessionWeekMs);
  // A start 15 min earlier makes the difference -15 min, so 50 min of work becomes 65.
  const std::int64_t work = currentWorkMs - msBetween(newStart, oldStart);
  if (work < 0) return 0;
  return std::min(work, span);
}

// One service for the whole process, built on the first call, so a change to pushAfterEdit reaches
// everyone who uses it.
JobClockEditService& JobClockEditService::instance() {
  static JobClockEditService service;
  return service;
}

// The arguments are taken by value so that the coroutine frame owns them while it is suspended;
// references could outlive the caller's temporaries.
base::Future<void> JobClockEditService::addMissed(base::DateTime start, base::DateTime end,
                                                  std::string jobId, std::string note,
                                                  base::DateTime now) {
  if (auto error = JobClockEdit::validateClosed(start, end, now))
    throw std::logic_error(jobClockEditErrorName(*error));
  // Each instant is handed over twice, as UTC ISO text and as epoch milliseconds, both from the
  // same DateTime. The full span counts as work.
  ClosedSessionClock clock{.startIso = start.toUtc().toIso8601String(),
                           .startMs = start.millisecondsSinceEpoch(),
                           .endIso = end.toUtc().toIso8601String(),
                           .endMs = end.millisecondsSinceEpoch(),
                           .durationMs = msBetween(end, start)};
  co_await SQLiteManager::instance().insertClosedJobSession(generateSessionUUID(), jobId, note,
                                                            clock);
  // Reached only when the insert succeeded; a failed write leaves through the co_await above.
  pushSessions();
}

// The duration comes separately because breaks can make it shorter than end minus start;
// closedWorkAfterClockChange yields such a figure.
base::Future<void> JobClockEditService::moveClosedClock(std::int64_t durationMs,
                                                        base::DateTime start, base::DateTime end,
                                                        std::string sessionId) {
  co_await SQLiteManager::instance().moveClosedSessionClock(
      durationMs, end.toUtc().toIso8601String(), sessionId, start.toUtc().toIso8601String());
  pushSessions();
}

base::Future<void> JobClockEditService::moveOpenStart(base::DateTime newStart,
                                                      base::DateTime oldStart,
                                                      std::string sessionId) {
  // The first argument is a signed shift, negative for an earlier start: 15 min earlier passes
  // -900,000.
  co_await SQLiteManager::instance().moveOpenSessionStart(
      msBetween(newStart, oldStart), sessionId, newStart.toUtc().toIso8601String());
  pushSessions();
}

void JobClockEditService::pushSessions() {
  if (!pushAfterEdit) return;
  // The lambda captures nothing: the temporary is gone at the end of this statement while its
  // coroutine may still be suspended, and captures would go with it.
  base::unawaited([]() -> base::Future<void> {
    try {
      co_await syncLocalJobSessionsToSupabase(co_await SyncContext::current());
    } catch (const std::exception& e) {
      // Nobody awaits this future, so a failed push is logged here; the local edit stays stored.
      base::debugConsole(std::string("JobClockEditService sync: ") + e.what());
    }
  }());
}

}  // namespace app
