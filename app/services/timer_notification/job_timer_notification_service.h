// The running job timer outside the app's screens: one desktop notification (id 9001) that shows
// the job, whether it runs and the work so far, and opens the job's page when clicked. The
// foreground task and the live activity of mobile platforms have nothing to do on the desktop;
// their services are kept so the timer can call the same surfaces everywhere.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/services/timer/active_job_timer_state.h"
#include "base/change_notifier.h"
#include "base/future.h"
#include "base/stream.h"
#include "platform/notifications/desktop_notifications.h"

namespace app {

class ActiveJobTimerService;

class JobTimerNotificationService {
 public:
  static JobTimerNotificationService& instance();
  static constexpr int kNotificationId = 9001;

  // Sets the facility up once (listening for clicks); errors are caught and the next show tries
  // again.
  base::Future<void> initialize();
  bool isInitialized() const { return initialized_; }
  // Makes sure the set-up was attempted; the user is never asked anything.
  base::Future<bool> ensurePermission();
  // Shows or replaces the notification for state; nothing for a state without a job. Errors are
  // caught.
  base::Future<void> show(ActiveJobTimerState state);
  // Removes the notification; errors are caught.
  base::Future<void> dismiss();

  // Follows the timer's change notices: a live timer is shown again when its state changed, a
  // cleared one is dismissed. Each call is bounded to 4 seconds.
  void follow(ActiveJobTimerService& timer);
  // The work the last notice started (tests wait for it). Never fails.
  base::Future<void> pendingWork() const { return work_; }

  // Tests: a fresh service over their own facility, following nothing.
  void resetForTesting(std::shared_ptr<notifications::DesktopNotifications> facility);

 private:
  JobTimerNotificationService();
  void onTap(const notifications::Activation& activation);
  void onTimerChanged();
  notifications::DesktopNotifications& facility();

  std::shared_ptr<notifications::DesktopNotifications> facility_;
  base::Subscription taps_;
  bool initialized_ = false;
  ActiveJobTimerService* timer_ = nullptr;
  base::Listenable::ListenerId listener_ = 0;
  std::optional<std::string> shownState_;
  base::Future<void> work_ = base::readyFuture();
};

// The companion foreground task of mobile platforms. On the desktop it never starts.
class JobTimerForegroundService {
 public:
  static JobTimerForegroundService& instance();
  base::Future<void> prepare() { return base::readyFuture(); }
  base::Future<void> stopTask() { return base::readyFuture(); }

  // The page a saved timer state (its JSON text) leads to; "/" when absent, empty or unreadable.
  static std::string deepLinkFromStoredState(const std::optional<std::string>& text);
  // The trimmed job title, or "Job timer".
  static std::string title(const ActiveJobTimerState& state);
  // "Paused · 01:02:03 · tap to open" or "Running · …".
  static std::string body(const ActiveJobTimerState& state, const base::DateTime& now);
};

// The lock-screen live activity of other platforms; nothing to do on the desktop.
class JobTimerLiveActivityService {
 public:
  static JobTimerLiveActivityService& instance();
  base::Future<void> update(const ActiveJobTimerState&) { return base::readyFuture(); }
  base::Future<void> end() { return base::readyFuture(); }
};

}  // namespace app
