// The running job timer as the rest of the app sees it: the one state of the signed-in user, kept
// on the device under "active_job_timer_state_v1" and mirrored to the user's backend row. It has
// no clock of its own; whoever shows the timer computes the elapsed time from the state.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/services/timer/active_job_timer_state.h"
#include "base/change_notifier.h"
#include "base/future.h"
#include "base/time.h"

namespace prefs {
class Preferences;
}

namespace app {

class ActiveJobTimerService : public base::ChangeNotifier {
 public:
  static ActiveJobTimerService& instance();

  static constexpr const char* kPrefKey = "active_job_timer_state_v1";
  static constexpr base::Duration kCloudLimit = std::chrono::seconds(5);

  // Loads the saved timer at start-up; an unreadable one leaves the timer idle.
  base::Future<void> initialize();
  bool isInitialized() const { return initialized_; }

  const ActiveJobTimerState& state() const { return state_; }
  std::string deepLinkPath() const { return state_.deepLinkPath(); }

  // Moves the timed job to another client; nothing without a timed job or with a blank id.
  base::Future<void> retargetClient(std::string clientId);
  // Clears the timer, saves, notifies and, when online, deletes the user's backend row in the
  // background.
  base::Future<void> stop();

  // The background cloud work started by the last operation (tests wait for it). Never fails.
  base::Future<void> pendingCloudWork() const { return cloudWork_; }
  // Tests: a fresh service over their own preference store.
  void resetForTesting(std::shared_ptr<prefs::Preferences> preferences);

 private:
  base::Future<std::shared_ptr<prefs::Preferences>> preferences();
  base::Future<void> save();
  base::Future<void> clearCloud();

  ActiveJobTimerState state_;
  std::optional<base::DateTime> cloudSyncedAt_;
  std::shared_ptr<prefs::Preferences> preferences_;
  base::Future<void> cloudWork_ = base::readyFuture();
  bool initialized_ = false;
};

}  // namespace app
