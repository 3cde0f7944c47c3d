// The background job sync: requests from screens, sign-in and resume are debounced into one
// pass that pushes every unsynced row and, unless the pass is push-only, pulls. One pass runs at
// a time; a request during a pass waits for the next. Runs in the main window only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

class JobAutoSyncService {
 public:
  // The work of a pass and the world it asks; the app's own in instance().
  struct Hooks {
    std::function<bool()> signedIn;
    // Each awaited in order; a failure ends the pass.
    std::vector<std::function<base::Future<void>()>> pushes;
    std::vector<std::function<base::Future<void>()>> pulls;
    // Called after a good pass.
    std::function<void()> markOnline;
    // True while the local workspace is not yet the signed-in owner's (it still holds another
    // owner's unsynced rows): a pass then would mix them.
    std::function<base::Future<bool>()> workspaceHeld;
  };

  static JobAutoSyncService& instance();
  explicit JobAutoSyncService(Hooks hooks);

  // Records the request and (re)starts the 2-second debounce. Returns at once.
  void requestSync(bool force, bool pushOnly = false);
  // One pass; never fails.
  base::Future<void> run(bool force, bool pushOnly = false);

  bool isRunning() const { return running_; }
  const std::optional<base::DateTime>& lastGoodPass() const { return lastGood_; }

  static constexpr base::Duration kDebounce = std::chrono::seconds(2);
  static constexpr base::Duration kMinInterval = std::chrono::seconds(20);

 private:
  Hooks hooks_;
  bool running_ = false;
  std::optional<base::DateTime> lastGood_;
  base::Timer debounce_;
  bool pendingPushOnly_ = false;
  bool pendingForce_ = false;
};

}  // namespace app
