// Today's time card of the signed-in user: punch in and out, breaks and lunch, today's punches,
// corrections, and for owners and admins the corrections waiting for a decision.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/time_cards/time_card_correction_service.h"
#include "app/services/time_cards/time_card_service.h"
#include "app/services/timer/active_job_timer_state.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and writes; an empty member uses the app's services.
struct TimeCardScreenActions {
  std::function<bool()> isAdmin;
  std::function<base::Future<TimeCardStatus>()> todayStatus;
  std::function<base::Future<TimeCardStatus>()> clockIn, startBreak, endBreak, startLunch,
      endLunch, clockOut;
  std::function<base::Future<std::vector<PunchEditRequest>>()> mine, pending;
  std::function<base::Future<TimeChangeSettings>()> policy;
  std::function<base::Future<CorrectionOutcome>(base::DateTime newAt, base::DateTime oldAt,
                                                std::int64_t punchId, std::string punchType,
                                                std::string reason)>
      requestMove;
  std::function<base::Future<CorrectionOutcome>(std::string punchType, base::DateTime at,
                                                std::string reason)>
      requestAdd;
  std::function<base::Future<CorrectionOutcome>(std::string reason)> undoLastPunch;
  std::function<base::Future<std::optional<std::string>>(bool approve, PunchEditRequest)> review;
  std::function<ActiveJobTimerState()> timerState;
};

class TimeCardScreen : public ui::StatefulWidget {
 public:
  explicit TimeCardScreen(TimeCardScreenActions actions = {}, ui::Key key = {});
  TimeCardScreenActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "time-card-refresh", "time-card-timesheets", the punch buttons "time-card-clock-in",
// "-break", "-lunch", "-clock-out", "-end-break", "-end-lunch"; per punch "time-card-punch-" + id;
// "time-card-undo", "time-card-add"; per pending correction "time-card-approve-" and
// "time-card-decline-" + id; the load error's "time-card-retry"; the reason dialog's field
// "time-card-reason" and its buttons "time-card-reason-ok" and "time-card-reason-cancel".

}  // namespace app
