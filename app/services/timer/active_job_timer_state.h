// The one job timer of a user as a value: which job and session are timed, the work banked so far
// and whether the clock runs or is paused. Saved on the device as JSON and mirrored to the user's
// row of `active_job_timers`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/time.h"

namespace app {

struct ActiveJobTimerState {
  std::optional<std::string> localJobId;
  std::optional<std::string> clientId;
  std::optional<std::string> jobTitle;
  std::optional<std::string> sessionId;
  std::optional<base::DateTime> startedAt;
  std::optional<base::DateTime> sessionStartedAt;
  std::optional<base::DateTime> pausedAt;
  std::optional<std::string> pauseKind;
  std::int64_t accumulatedMs = 0;
  bool isRunning = false;
  bool isPaused = false;

  // No timer: also the value before anything is loaded.
  static const ActiveJobTimerState& idle();

  bool hasActiveJob() const { return localJobId && !localJobId->empty(); }
  std::int64_t elapsedMs(const base::DateTime& now) const;
  std::int64_t breakElapsedMs(const base::DateTime& now) const;
  // HH:MM:SS; hours are not wrapped.
  std::string formattedElapsed(const base::DateTime& now) const;
  // The job page of the timed job; "/" without one.
  std::string deepLinkPath() const;

  // Left-out arguments keep their value; a clear flag wins over a value for the same field.
  // The job, title and session always stay.
  struct Changes {
    std::optional<std::string> clientId;
    std::optional<base::DateTime> startedAt;
    std::optional<base::DateTime> sessionStartedAt;
    std::optional<base::DateTime> pausedAt;
    std::optional<std::string> pauseKind;
    std::optional<std::int64_t> accumulatedMs;
    std::optional<bool> isRunning;
    std::optional<bool> isPaused;
    bool clearStartedAt = false;
    bool clearPausedAt = false;
    bool clearPauseKind = false;
  };
  ActiveJobTimerState copyWith(const Changes& changes) const;

  base::Json toJson() const;
  // The saved form as text, keys in their fixed order.
  std::string toJsonText() const;
  // Throws base::JsonTypeError when a key holds a value of the wrong kind.
  static ActiveJobTimerState fromJson(const base::Json& map);

  // The backend row written for `userId` at `stamp` (UTC).
  base::Json toBackendRow(const std::string& userId,
                          const std::optional<std::string>& organizationId,
                          const base::DateTime& stamp) const;
  // The state a backend row stands for; `now` fills a running or paused row's missing times.
  static ActiveJobTimerState fromBackendRow(const base::Json& row, const base::DateTime& now);
};

// The length of a job session on its card.
struct JobSessionDurations {
  // Whole seconds from start to end (now while open), 0 when negative, at most seven days.
  static std::optional<std::int64_t> elapsedSecs(const std::optional<base::DateTime>& start,
                                                 const std::optional<base::DateTime>& end,
                                                 bool open);
};

}  // namespace app
