// The employee's own clock for the working day: punches in `time_card_punches`, the day's phase
// worked out from them, and breaks and lunches that pause the running job timer of the same user.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/time_card_punches.h"
#include "app/services/timer/active_job_timer_state.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

enum class TimeCardPhase { clockedOut, working, onBreak, onLunch };

struct TimeCardStatus {
  TimeCardPhase phase = TimeCardPhase::clockedOut;
  std::vector<TimeCardPunchesRow> punches;  // sorted
  std::optional<base::DateTime> clockedInAt;
  std::optional<std::string> pausedJobSessionId;
};

// What the time card needs of the job timer; the app's own goes to ActiveJobTimerService.
class TimeCardJobTimer {
 public:
  virtual ~TimeCardJobTimer() = default;
  virtual ActiveJobTimerState state() = 0;
  virtual base::Future<void> pause(std::string kind) = 0;
  virtual base::Future<void> resume() = 0;
};

// What the time card needs of the job session's intervals on the device.
class TimeCardIntervals {
 public:
  virtual ~TimeCardIntervals() = default;
  virtual base::Future<void> pauseCurrentInterval(const std::string& sessionId) = 0;
  virtual base::Future<void> startBreakInterval(const std::string& sessionId,
                                                const std::string& kind) = 0;
  virtual base::Future<void> endBreakInterval(const std::string& sessionId) = 0;
  virtual base::Future<void> resumeWorkInterval(const std::string& sessionId) = 0;
};

class TimeCardService {
 public:
  static TimeCardService& instance();

  base::Future<TimeCardStatus> clockIn();
  base::Future<TimeCardStatus> startBreak();
  base::Future<TimeCardStatus> endBreak();
  base::Future<TimeCardStatus> startLunch();
  base::Future<TimeCardStatus> endLunch();
  base::Future<TimeCardStatus> clockOut();
  base::Future<TimeCardStatus> getTodayStatus();
  // Today's punches of the signed-in user in the current organization.
  base::Future<std::vector<TimeCardPunchesRow>> listPunchesForDay();

  TimeCardStatus statusFromPunches(std::vector<TimeCardPunchesRow> punches) const;
  static std::vector<TimeCardPunchesRow> sortPunches(std::vector<TimeCardPunchesRow> punches);
  // Whole minutes, never negative; `now` closes an open work stretch.
  static std::int64_t workedMinutesFromPunches(const std::vector<TimeCardPunchesRow>& punches,
                                               const base::DateTime& now);
  static std::int64_t workedMinutesFromPunches(const std::vector<TimeCardPunchesRow>& punches);
  static std::string punchLabel(const std::string& punchType);
  static std::string formatPunchTime(const base::DateTime& time);
  // The local calendar day holding `time`: its local midnight and the next one (exclusive).
  static base::DateTime dayStart(const base::DateTime& time);
  static base::DateTime dayEnd(const base::DateTime& time);

  // Tests and wiring: null puts back the app's own.
  void setJobTimer(std::shared_ptr<TimeCardJobTimer> timer);
  void setIntervals(std::shared_ptr<TimeCardIntervals> intervals);

 private:
  base::Future<void> insertPunch(std::string punchType, std::optional<std::string> jobSessionId,
                                 std::optional<std::string> localJobId);
  base::Future<std::optional<std::int64_t>> resolveTechnicianId();
  base::Future<TimeCardStatus> startPause(std::string kind, std::string punchType);
  base::Future<TimeCardStatus> endPause(TimeCardPhase needed, std::string punchType,
                                        std::string refusal);
  base::Future<void> pauseRunningJobTimer(std::string kind);
  base::Future<void> resumePausedJobIfNeeded(TimeCardStatus status);
  TimeCardJobTimer& jobTimer();
  TimeCardIntervals& intervals();

  std::shared_ptr<TimeCardJobTimer> jobTimer_;
  std::shared_ptr<TimeCardIntervals> intervals_;
};

// The organization id, refreshing the context once when it is missing; throws
// std::logic_error("Organization not found.") when there is still none.
base::Future<std::string> requireTimeCardOrganization();

}  // namespace app
