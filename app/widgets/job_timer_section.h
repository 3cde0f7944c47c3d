// The timer card of a job's page: starts, pauses (break or lunch), resumes, undoes a break, stops
// and steps job sessions kept in the local database, mirrors each change into the user's one
// active timer, and lists the job's sessions below with their clock fixes or adjust buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/tasks/job_task_service.h"
#include "app/services/timer/active_job_timer_state.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"
#include "platform/sqlite/database.h"

namespace app {

// Identifies the one timer card of a page.
class JobTimerSectionHandle {};

struct JobTimerSectionProps {
  ui::Key key;
  std::string jobId;
  std::string clientId;
  std::optional<std::string> jobTitle;
  bool canOperate = false;  // may start, step and add missed time
  bool autoStart = false;   // start once by itself when the job is idle
  // A finished session, a completed stage or sessions brought in by sync.
  std::function<void()> onChanged;
  std::shared_ptr<JobTimerSectionHandle> handle;
};
ui::Widget JobTimerSection(JobTimerSectionProps p);

// The outside calls the section makes; an empty member uses the app's own. Tests fill members
// and clear them afterwards.
struct JobTimerSectionServices {
  // The user's active timer.
  std::function<base::Future<void>(std::string clientId, std::optional<std::string> jobTitle,
                                   std::string jobId, std::string sessionId)>
      timerStart;
  std::function<base::Future<void>(std::string kind)> timerPause;
  std::function<base::Future<void>()> timerResume;
  std::function<base::Future<void>(std::int64_t addBackMs)> timerUndoPause;
  std::function<base::Future<void>()> timerStop;
  std::function<base::Future<void>(std::string sessionId, base::DateTime start,
                                   std::int64_t workMs)>
      timerRetargetSessionStart;
  std::function<base::Future<void>(std::string clientId, std::int64_t elapsedMs,
                                   std::optional<std::string> jobTitle, std::string jobId,
                                   std::string sessionId)>
      timerSyncFromWidget;
  // Adopts the backend copy of the user's timer; yes when it changed the local one.
  std::function<base::Future<bool>(std::string jobId)> timerHydrate;
  std::function<ActiveJobTimerState()> timerState;
  // One peer-sync exchange of the sessions (and steps) with the backend; every 15 s.
  std::function<base::Future<void>()> exchangeWithPeers;
  // The signed-in user's id; none when signed out.
  std::function<std::optional<std::string>()> currentUserId;
  std::function<bool()> canFixClock;
  // The stage label sheet: the typed text, or none on Cancel.
  std::function<base::Future<std::optional<std::string>>(std::string title, std::string prompt,
                                                         std::string confirm)>
      pickStageLabel;
  // The break sheet: "break", "lunch" or none.
  std::function<base::Future<std::optional<std::string>>()> pickPauseKind;
  // The date and time pickers of a clock fix.
  std::function<base::Future<std::optional<base::DateTime>>(std::string helpText,
                                                            base::DateTime initial)>
      pickDateTime;
  // The job's steps, whose titles the stage label sheet offers.
  std::function<base::Future<std::vector<JobTask>>(std::string jobId)> listSteps;
  // Brings the job's steps from the backend (every third peer-sync pass).
  std::function<base::Future<void>(std::string jobId)> hydrateSteps;
  // The step ticked when its stage ends.
  std::function<base::Future<void>(std::string jobId, std::string title)> markTaskDone;
  // The push after a stop.
  std::function<void()> pushSessions;

  static JobTimerSectionServices& overrides();
};

// Whether a local session row belongs to the signed-in user: its `user_id` is that user's, or it
// has none and is still unsynced (written here and not pushed yet). Nobody else's open session is
// ever closed or adopted.
bool isOwnSessionRow(const sqlite::Row& row, const std::optional<std::string>& userId);

}  // namespace app
