/*
 * Records the signed-in user's punches and works out the day's phase and worked time from them. No
 * phase is stored: each action loads today's punches, replays them in order, refuses with
 * std::logic_error when the phase does not allow it, inserts its punch and loads the day again for
 * the answer. Starting or ending a break or lunch also pauses or resumes the job timer, and does
 * so before the punch goes in, so a timer that throws leaves no punch behind. The session id kept
 * on the start punch later decides whether the timer is this pause's to resume.
 */
#include "app/services/time_cards/time_card_service.h"

#include <algorithm>
#include <stdexcept>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/database/tables/technicians.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/technician_roster_service.h"
#include "app/services/time_cards/time_card_job_timer.h"
#include "base/debug_log.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

std::string typeOf(const TimeCardPunchesRow& p) {
  return p.getField<std::string>("punch_type").value_or("");
}

// An unreadable time gives nullopt instead of an exception, so one bad row cannot keep the whole
// day from loading. Sorting then puts that punch first and the worked minutes pass over it.
std::optional<base::DateTime> timeOf(const TimeCardPunchesRow& p) {
  try {
    return p.getField<base::DateTime>("punched_at");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The id only settles the order of punches with equal times, so 0 is good enough for a missing or
// unreadable one.
std::int64_t idOf(const TimeCardPunchesRow& p) {
  try {
    return p.getField<std::int64_t>("id").value_or(0);
  } catch (const std::exception&) {
    return 0;
  }
}

std::optional<std::string> sessionOf(const TimeCardPunchesRow& p) {
  return p.getField<std::string>("job_session_id");
}

bool nonEmpty(const std::optional<std::string>& s) {
  return s && !s->empty();
}

// Returns a copy of the id, which stays the same across later co_awaits even if another user signs
// in meanwhile. A user with an empty id counts as signed out.
std::string requireUserId() {
  const auto& user = AuthService::instance().currentUser();
  if (!user || user->id.empty()) throw std::logic_error("Sign in required.");
  return user->id;
}

class SqliteIntervals : public TimeCardIntervals {
 public:
  base::Future<void> pauseCurrentInterval(const std::string& s) override {
    return SQLiteManager::instance().pauseCurrentInterval(s);
  }
  base::Future<void> startBreakInterval(const std::string& s, const std::string& k) override {
    return SQLiteManager::instance().startBreakInterval(s, k);
  }
  base::Future<void> endBreakInterval(const std::string& s) override {
    return SQLiteManager::instance().endBreakInterval(s);
  }
  base::Future<void> resumeWorkInterval(const std::string& s) override {
    return SQLiteManager::instance().resumeWorkInterval(s);
  }
};

}  // namespace

base::Future<std::string> requireTimeCardOrganization() {
  auto& auth = AuthService::instance();
  if (!auth.organizationContext() || auth.organizationContext()->organizationId.empty()) {
    co_await auth.refreshOrganizationContext();
  }
  // Read again from the service, because the refresh leaves its result there and its own return
  // value is not used.
  if (!auth.organizationContext() || auth.organizationContext()->organizationId.empty()) {
    throw std::logic_error("Organization not found.");
  }
  co_return auth.organizationContext()->organizationId;
}

TimeCardService& TimeCardService::instance() {
  // Created on first use and never deleted, so no destructor runs at exit and late callers still
  // find a live object.
  static TimeCardService* service = new TimeCardService();
  return *service;
}

void TimeCardService::setJobTimer(std::shared_ptr<TimeCardJobTimer> timer) {
  jobTimer_ = std::move(timer);
}
void TimeCardService::setIntervals(std::shared_ptr<TimeCardIntervals> intervals) {
  intervals_ = std::move(intervals);
}
// Builds the app's timer on first use. Setting a null timer merely empties the pointer, and the
// next call here fills it again.
TimeCardJobTimer& TimeCardService::jobTimer() {
  if (!jobTimer_) jobTimer_ = appJobTimerForTimeCards();
  return *jobTimer_;
}
TimeCardIntervals& TimeCardService::intervals() {
  if (!intervals_) intervals_ = std::make_shared<SqliteIntervals>();
  return *intervals_;
}

base::DateTime TimeCardService::dayStart(const base::DateTime& time) {
  const base::DateTime local = time.toLocal();
  return base::DateTime::local(local.year(), local.month(), local.day());
}

base::DateTime TimeCardService::dayEnd(const base::DateTime& time) {
  // The next local midnight, so a 23- or 25-hour day keeps all of its hours.
  const base::DateTime local = time.toLocal();
  // On the last day of a month this asks for a day past its end, such as 32 January, and relies on
  // DateTime::local carrying that over to 1 February.
  return base::DateTime::local(local.year(), local.month(), local.day() + 1);
}

std::vector<TimeCardPunchesRow> TimeCardService::sortPunches(
    std::vector<TimeCardPunchesRow> punches) {
  std::stable_sort(punches.begin(), punches.end(),
                   [](const TimeCardPunchesRow& a, const TimeCardPunchesRow& b) {
                     const auto ta = timeOf(a), tb = timeOf(b);
                     // A punch without a readable time sorts as the epoch, ahead of every punch of
                     // the day. It must still get some fixed key, or the comparison would not be a
                     // consistent order for the sort.
                     const std::int64_t ua = ta ? ta->microsecondsSinceEpoch() : 0;
                     const std::int64_t ub = tb ? tb->microsecondsSinceEpoch() : 0;
                     if (ua != ub) return ua < ub;
                     return idOf(a) < idOf(b);
                   });
  return punches;
}

// Replays the punches from the earliest on, each one overwriting what the former left, so the
// result depends on the order; that is why the list is sorted here whatever the caller passes. An
// empty list gives clockedOut, and punch types not named below change nothing.
TimeCardStatus TimeCardService::statusFromPunches(std::vector<TimeCardPunchesRow> punches) const {
  TimeCardStatus status;
  status.punches = sortPunches(std::move(punches));
  for (const auto& p : status.punches) {
    const std::string type = typeOf(p);
    if (type == "clock_in") {
      status.phase = TimeCardPhase::working;
      // Holds the latest clock-in when the user clocked in more than once today. A clock-out
      // leaves it in place, so a finished day still shows when it began.
      status.clockedInAt = timeOf(p);
    } else if (type == "clock_out") {
      status.phase = TimeCardPhase::clockedOut;
      status.pausedJobSessionId.reset();
    } else if (type == "break_start" || type == "lunch_start") {
      status.phase = type == "break_start" ? TimeCardPhase::onBreak : TimeCardPhase::onLunch;
      // Assigned even when the punch carries no session, so the id of an earlier break cannot
      // linger and block the resume after this one.
      status.pausedJobSessionId = sessionOf(p);
    } else if (type == "break_end" || type == "lunch_end") {
      // An end punch that comes after the clock-out does not put the user back to work.
      if (status.phase != TimeCardPhase::clockedOut) status.phase = TimeCardPhase::working;
    }
  }
  return status;
}

// Adds up the stretches between punches and expects them already sorted. Clock in 9:00, lunch
// 12:00 to 12:30, clock out 17:00: 180 minutes are added at the lunch start and 270 at the
// clock-out, 450 in all.
std::int64_t TimeCardService::workedMinutesFromPunches(
    const std::vector<TimeCardPunchesRow>& punches, const base::DateTime& now) {
  std::int64_t totalMs = 0;
  // At most one of the two is set: `work` holds the start of a running work stretch, `pause` that
  // of a running break or lunch.
  std::optional<std::int64_t> work, pause;  // microseconds
  const auto stretch = [](std::int64_t fromUs, std::int64_t toUs) {
    return (toUs - fromUs) / 1000;
  };
  for (const auto& p : punches) {
    const std::string type = typeOf(p);
    const auto at = timeOf(p);
    if (!at) continue;
    const std::int64_t us = at->microsecondsSinceEpoch();
    if (type == "clock_in") {
      work = us;
      pause.reset();
    } else if (type == "break_start" || type == "lunch_start") {
      // A second start punch with no end between them adds nothing, since the first one already
      // counted the stretch and emptied `work`.
      if (work && !pause) {
        totalMs += stretch(*work, us);
        work.reset();
      }
      pause = us;
    } else if (type == "break_end" || type == "lunch_end") {
      work = us;
      pause.reset();
    } else if (type == "clock_out") {
      // Clocking out in the middle of a break finds `work` empty, so the break is not counted as
      // work.
      if (work) totalMs += stretch(*work, us);
      work.reset();
      pause.reset();
    }
  }
  // Still working: the open stretch runs up to `now`. During a break `work` is empty and the total
  // stands still.
  if (work) totalMs += stretch(*work, now.microsecondsSinceEpoch());
  // Rounded down once, on the total: two stretches of 90 seconds make 3 minutes, where rounding
  // each would give 2. The total can fall below zero when `now` lies before the clock-in, and then
  // counts as 0.
  return totalMs < 0 ? 0 : totalMs / 60000;
}

std::int64_t TimeCardService::workedMinutesFromPunches(
    const std::vector<TimeCardPunchesRow>& punches) {
  return workedMinutesFromPunches(punches, base::DateTime::nowUtc());
}

std::string TimeCardService::punchLabel(const std::string& punchType) {
  if (punchType == "clock_in") return "Clock in";
  if (punchType == "clock_out") return "Clock out";
  if (punchType == "break_start") return "Break start";
  if (punchType == "break_end") return "Break end";
  if (punchType == "lunch_start") return "Lunch start";
  if (punchType == "lunch_end") return "Lunch end";
  // An unknown type is shown as it is stored.
  return punchType;
}

std::string TimeCardService::formatPunchTime(const base::DateTime& time) {
  return intl::formatDate("jm", time.toLocal());
}

base::Future<std::vector<TimeCardPunchesRow>> TimeCardService::listPunchesForDay() {
  const std::string org = co_await requireTimeCardOrganization();
  const std::string user = requireUserId();
  const base::DateTime now = base::DateTime::now();
  // The bounds are local midnights written in UTC, so the text carries its zone. At seven hours
  // behind UTC the day runs from 07:00Z to 07:00Z. A shift left open yesterday falls outside it,
  // and today starts as clocked out.
  const std::string from = dayStart(now).toUtc().toIso8601String();
  const std::string to = dayEnd(now).toUtc().toIso8601String();
  co_return co_await TimeCardPunchesTable().queryRows([=](supabase::PostgrestQuery q) {
    return q.eq("organization_id", org)
        .eq("user_id", user)
        .gte("punched_at", from)
        .lt("punched_at", to)
        .order("punched_at", true)
        .order("id", true);
  });
}

base::Future<TimeCardStatus> TimeCardService::getTodayStatus() {
  co_return statusFromPunches(co_await listPunchesForDay());
}

// Gives null on every failure, as the technician is an extra on the punch and must never stop
// someone from clocking in.
base::Future<std::optional<std::int64_t>> TimeCardService::resolveTechnicianId() {
  try {
    co_await TechnicianRosterService::instance().ensureCurrentUserTechIfNeeded();
  } catch (const std::exception&) {
    // A missing roster row only leaves the punch without a technician.
  }
  const auto& user = AuthService::instance().currentUser();
  if (!user || user->id.empty()) co_return std::nullopt;
  // The user and organization ids are copied out here, so the query does not hold on to the auth
  // service's objects while it waits.
  const std::string id = user->id;
  const auto& context = AuthService::instance().organizationContext();
  const std::string org = context ? context->organizationId : "";
  try {
    auto rows = co_await TechniciansTable().queryRows(
        [id, org](supabase::PostgrestQuery q) {
          // One roster row per organization: only this one's counts.
          q.eq("user_id", id).eq("is_active", true);
          // insertPunch has already required an organization before it calls this, so the filter
          // normally applies.
          if (!org.empty()) q.eq("organization_id", org);
          return q;
        },
        1);
    if (rows.empty()) co_return std::nullopt;
    co_return rows.front().getField<std::int64_t>("id");
  } catch (const std::exception& e) {
    base::debugConsole(std::string("TimeCardService._resolveTechnicianId: ") + e.what());
    co_return std::nullopt;
  }
}

base::Future<void> TimeCardService::insertPunch(std::string punchType,
                                                std::optional<std::string> jobSessionId,
                                                std::optional<std::string> localJobId) {
  const std::string org = co_await requireTimeCardOrganization();
  const std::string user = requireUserId();
  const auto technician = co_await resolveTechnicianId();
  // The technician is written as an explicit null when there is none, while the job columns below
  // are left out of the row altogether.
  base::Json row = {{"organization_id", org},
                    {"user_id", user},
                    {"technician_id", technician ? base::Json(*technician) : base::Json(nullptr)},
                    {"punch_type", punchType},
                    {"punched_at", base::DateTime::nowUtc().toIso8601String()}};
  if (jobSessionId) row["job_session_id"] = *jobSessionId;
  if (localJobId) row["local_job_id"] = *localJobId;
  co_await TimeCardPunchesTable().insert(std::move(row));
}

base::Future<TimeCardStatus> TimeCardService::clockIn() {
  const TimeCardStatus status = co_await getTodayStatus();
  if (status.phase != TimeCardPhase::clockedOut) throw std::logic_error("Already clocked in.");
  co_await insertPunch("clock_in", std::nullopt, std::nullopt);
  // Loaded again instead of patched in memory, so the answer holds the stored row with its id.
  co_return co_await getTodayStatus();
}

base::Future<TimeCardStatus> TimeCardService::startBreak() {
  return startPause("break", "break_start");
}
base::Future<TimeCardStatus> TimeCardService::startLunch() {
  return startPause("lunch", "lunch_start");
}

// Shared by break and lunch: `kind` goes to the timer and the intervals, `punchType` to the
// punches table. Only the working phase gets past the two refusals, so breaks cannot nest.
base::Future<TimeCardStatus> TimeCardService::startPause(std::string kind, std::string punchType) {
  const TimeCardStatus status = co_await getTodayStatus();
  if (status.phase == TimeCardPhase::clockedOut) {
    throw std::logic_error("Clock in before starting a break.");
  }
  if (status.phase == TimeCardPhase::onBreak || status.phase == TimeCardPhase::onLunch) {
    throw std::logic_error("Already on break or lunch.");
  }
  const ActiveJobTimerState timer = jobTimer().state();
  if (timer.hasActiveJob() && timer.isRunning && !timer.isPaused) {
    // Taken from the snapshot made before the pause, so the punch names the session that was
    // running at that moment.
    const std::optional<std::string> session = timer.sessionId;
    co_await pauseRunningJobTimer(kind);
    co_await insertPunch(punchType, session, timer.localJobId);
  } else {
    // With no job, or with a timer that is stopped or already paused, the timer is left alone and
    // the punch carries no session.
    co_await insertPunch(punchType, std::nullopt, std::nullopt);
  }
  co_return co_await getTodayStatus();
}

base::Future<void> TimeCardService::pauseRunningJobTimer(std::string kind) {
  const ActiveJobTimerState timer = jobTimer().state();
  if (nonEmpty(timer.sessionId)) {
    // The intervals are secondary: a failure is logged and the timer is still paused. If closing
    // the work interval fails, the break interval is not opened either.
    try {
      co_await intervals().pauseCurrentInterval(*timer.sessionId);
      co_await intervals().startBreakInterval(*timer.sessionId, kind);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("TimeCardService._pauseRunningJobTimer intervals: ") +
                         e.what());
    }
  }
  // Outside the try on purpose: when the timer cannot pause, the exception reaches startPause
  // before it inserts the punch.
  co_await jobTimer().pause(kind);
}

base::Future<TimeCardStatus> TimeCardService::endBreak() {
  return endPause(TimeCardPhase::onBreak, "break_end", "Not on a break.");
}
base::Future<TimeCardStatus> TimeCardService::endLunch() {
  return endPause(TimeCardPhase::onLunch, "lunch_end", "Not on lunch.");
}

base::Future<TimeCardStatus> TimeCardService::endPause(TimeCardPhase needed, std::string punchType,
                                                       std::string refusal) {
  const TimeCardStatus status = co_await getTodayStatus();
  if (status.phase != needed) throw std::logic_error(refusal);
  // If the resume throws, no end punch is written and the user stays on the break, free to try
  // again. If only the insert fails, the next try finds the timer running, skips the resume and
  // goes on to the punch.
  co_await resumePausedJobIfNeeded(status);
  co_await insertPunch(punchType, std::nullopt, std::nullopt);
  co_return co_await getTodayStatus();
}

// The session check refuses only when both ids are known and differ. A start punch without a
// session, made while the timer was already paused, therefore lets the timer resume.
base::Future<void> TimeCardService::resumePausedJobIfNeeded(TimeCardStatus status) {
  const ActiveJobTimerState timer = jobTimer().state();
  if (!timer.hasActiveJob() || !timer.isPaused) co_return;
  // A timer paused for another session is not this break's to resume.
  if (nonEmpty(status.pausedJobSessionId) && nonEmpty(timer.sessionId) &&
      *status.pausedJobSessionId != *timer.sessionId) {
    co_return;
  }
  if (nonEmpty(timer.sessionId)) {
    try {
      co_await intervals().endBreakInterval(*timer.sessionId);
      co_await intervals().resumeWorkInterval(*timer.sessionId);
    } catch (const std::exception& e) {
      base::debugConsole(std::string("TimeCardService._resumePausedJobIfNeeded intervals: ") +
                         e.what());
    }
  }
  co_await jobTimer().resume();
}

base::Future<TimeCardStatus> TimeCardService::clockOut() {
  const TimeCardStatus status = co_await getTodayStatus();
  if (status.phase == TimeCardPhase::clockedOut) throw std::logic_error("Not clocked in.");
  // The phase comes from the status loaded above, so at most one of these two runs. Each writes
  // its own end punch and resumes the timer before the clock-out goes in; if it throws, the user
  // stays clocked in.
  if (status.phase == TimeCardPhase::onBreak) co_await endBreak();
  if (status.phase == TimeCardPhase::onLunch) co_await endLunch();
  co_await insertPunch("clock_out", std::nullopt, std::nullopt);
  co_return co_await getTodayStatus();
}

}  // namespace app
