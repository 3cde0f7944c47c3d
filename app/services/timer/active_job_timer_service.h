// The running job timer as the rest of the app sees it: the one state of the signed-in user, kept
// on the device under "active_job_timer_state_v1" and mirrored to the user's backend row. It has
// no clock of its own; whoever shows the timer computes the elapsed time from the state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/timer/active_job_timer_state.h"
#include "base/change_notifier.h"
#include "base/clock.h"
#include "base/future.h"
#include "base/time.h"

namespace prefs {
class Preferences;
}
namespace sqlite {
class Database;
}
namespace supabase {
class SupabaseClient;
}

namespace app {

// What shows the timer outside the app's screens (the desktop notification). Each call catches
// its own errors.
class JobTimerSurfaces {
 public:
  virtual ~JobTimerSurfaces() = default;
  virtual base::Future<void> initialize() = 0;
  virtual base::Future<void> show(const ActiveJobTimerState& state) = 0;
  virtual base::Future<void> dismiss() = 0;
};

class ActiveJobTimerService : public base::ChangeNotifier {
 public:
  // Where the service finds the world; the process-wide instance uses the app's own.
  struct Environment {
    std::shared_ptr<prefs::Preferences> preferences;  // null: the app's preference store
    std::function<std::optional<std::string>()> userId;
    std::function<std::optional<std::string>()> organizationId;
    std::function<bool()> isOnline;
    std::function<std::shared_ptr<supabase::SupabaseClient>()> backend;
    // The local database holding the job sessions and intervals; null when none is open.
    std::function<std::shared_ptr<sqlite::Database>()> database;
    std::shared_ptr<JobTimerSurfaces> surfaces;  // null: nothing shown
    std::string table = "active_job_timers";
  };
  static Environment appEnvironment();

  static ActiveJobTimerService& instance();
  explicit ActiveJobTimerService(Environment environment);
  ~ActiveJobTimerService() override;

  // The notification service installs itself here before initialize().
  void setSurfaces(std::shared_ptr<JobTimerSurfaces> surfaces) { env_.surfaces = std::move(surfaces); }

  static constexpr const char* kPrefKey = "active_job_timer_state_v1";
  static constexpr base::Duration kCloudLimit = std::chrono::seconds(5);
  static constexpr base::Duration kHydrateLimit = std::chrono::seconds(8);
  static constexpr base::Duration kSurfaceLimit = std::chrono::seconds(4);

  // Loads the saved timer at start-up; an unreadable one leaves the timer idle. With a local
  // database, the timed session's interval rows correct a saved state that disagrees with them.
  base::Future<void> initialize();
  bool isInitialized() const { return initialized_; }

  // The timer of the signed-in user: idle while the saved timer belongs to someone else.
  const ActiveJobTimerState& state() const;
  std::string deepLinkPath() const { return state().deepLinkPath(); }
  // A change made here that the backend row does not hold yet.
  bool hasPendingCloudChange() const { return cloudPending_; }

  base::Future<void> start(std::optional<std::string> clientId, std::optional<std::string> jobTitle,
                           std::optional<std::string> localJobId,
                           std::optional<std::string> sessionId);
  // As start, with `elapsedMs` of work already done counted as the running stretch. A session
  // whose interval rows are on this device takes its phase and work from them instead.
  base::Future<void> syncFromWidget(std::optional<std::string> clientId, std::int64_t elapsedMs,
                                    std::optional<std::string> jobTitle,
                                    std::optional<std::string> localJobId,
                                    std::optional<std::string> sessionId);
  // "lunch" or anything else ("break"); only while running.
  base::Future<void> pause(std::string kind);
  base::Future<void> resume();
  // The home screen's button: also closes and opens the timed session's intervals.
  base::Future<void> togglePauseOrResume();
  // Ends a pause counting `addBackMs` (when not negative) as work.
  base::Future<void> undoPause(std::int64_t addBackMs);
  base::Future<void> retargetSessionStart(std::string sessionId, base::DateTime sessionStartedAt,
                                          std::int64_t workMs);
  // Moves the timed job to another client; nothing without a timed job or with a blank id.
  base::Future<void> retargetClient(std::string clientId);
  // Clears the timer, saves, notifies and, when online, deletes the user's backend row in the
  // background.
  base::Future<void> stop();
  // Follows the user's backend row when another device changed it; true when `state` changed.
  base::Future<bool> hydrateFromCloud(std::string jobId);

  // Writes a change made while offline to the backend; the app calls it when it is online again.
  base::Future<void> pushPendingChange();

  // Compares wall and boot-time progress since the last look and shifts the running anchors by a
  // wall-clock change; true when it shifted. Runs on its own every second once initialised.
  base::Future<bool> checkClockChange();

  // The background cloud work started by the last operation (tests wait for it). Never fails.
  base::Future<void> pendingCloudWork() const { return cloudWork_; }
  // Tests: a fresh process-wide service over their own preference store.
  void resetForTesting(std::shared_ptr<prefs::Preferences> preferences);

 private:
  base::Future<std::shared_ptr<prefs::Preferences>> preferences();
  bool ownedByCurrentUser() const;
  base::Future<void> save();
  base::Future<void> commit(ActiveJobTimerState next, bool cloud, bool awaitCloud);
  base::Future<void> syncCloud();
  base::Future<void> clearCloud();
  base::Future<void> pushPending();
  void queueCloud();
  void showSurfaces();
  void dismissSurfaces();
  base::Future<void> recoverFromIntervals();
  base::Future<ActiveJobTimerState> asTheRowsHaveIt(ActiveJobTimerState s);
  base::Future<void> shiftAnchors(std::int64_t shiftUs);
  void updateClockWatch();

  Environment env_;
  ActiveJobTimerState state_;
  std::optional<std::string> owner_;
  std::optional<base::DateTime> cloudSyncedAt_;
  bool cloudPending_ = false;
  std::optional<std::string> stoppedSessionId_;
  base::WallClockWatch wallWatch_;
  std::optional<std::int64_t> savedWallUs_;
  std::optional<std::int64_t> savedBootUs_;
  base::Timer clockWatch_;
  base::Future<void> cloudWork_ = base::readyFuture();
  bool initialized_ = false;
};

}  // namespace app
