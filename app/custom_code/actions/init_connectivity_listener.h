// Follows the machine's internet reachability for the rest of the run: keeps the app state's
// online flag current and, whenever the network is there (at the first check and each time it
// comes back), starts the offline-first data's push and pull and the due reminders.
#pragma once

#include <functional>
#include <memory>

#include "base/future.h"
#include "platform/net/reachability.h"

namespace app {

// Only the first call subscribes and only the first makes the first check; it completes once
// that check's answer is applied. Later calls return at once.
base::Future<void> initConnectivityListener();

// What starts each time the network is there, in this order, none waited for; each handles its
// own failures. The sync, reminder and job-sync services install theirs; an unset one is skipped.
struct OnlineWork {
  std::function<void()> syncLocalClientsToSupabase;
  std::function<void()> syncLocalPartsToSupabase;
  std::function<void()> pullClientsFromSupabase;
  std::function<void()> pullPartsFromSupabase;
  std::function<void()> processAllReminders;
  std::function<void()> requestForcedJobSync;
};
OnlineWork& connectivityOnlineWork();

// GIO's network monitor unless another checker is set before the first start.
void setConnectivityChecker(std::shared_ptr<net::ReachabilityChecker> checker);
// Forgets the subscription, both flags and the checker.
void resetConnectivityListenerForTesting();

}  // namespace app
