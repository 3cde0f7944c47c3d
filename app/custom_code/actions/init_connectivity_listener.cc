/*
 * Turns reachability answers into the app's online flag and, when the answer is yes, into one run
 * of the installed hooks. The first check and the later status changes both end in apply, which
 * sets the flag before it starts the hooks, so a hook that reads it sees the new state. One
 * process-wide record holds the subscription, the checker and the two flags that keep a second
 * start from subscribing or checking again.
 */
#include "app/custom_code/actions/init_connectivity_listener.h"

#include "app/services/foundation/app_state.h"
#include "base/stream.h"

namespace app {
namespace {

struct Listener {
  bool listening = false;
  bool firstCheckMade = false;
  std::shared_ptr<net::ReachabilityChecker> checker;
  base::Subscription statusChanges;
};

Listener& listener() {
  static auto* l = new Listener();
  return *l;
}

void syncWhenOnline() {
  const OnlineWork work = connectivityOnlineWork();  // copied: a step may replace the hooks
  for (const auto* step : {&work.syncLocalClientsToSupabase, &work.syncLocalPartsToSupabase,
                           &work.pullClientsFromSupabase, &work.pullPartsFromSupabase,
                           &work.processAllReminders, &work.requestForcedJobSync}) {
    if (*step) (*step)();
  }
}

void apply(bool connected) {
  WxAppState::instance().update([connected](WxAppState& s) { s.isOnline = connected; });
  if (connected) syncWhenOnline();
}

}  // namespace

OnlineWork& connectivityOnlineWork() {
  static auto* work = new OnlineWork();
  return *work;
}

void setConnectivityChecker(std::shared_ptr<net::ReachabilityChecker> checker) {
  listener().checker = std::move(checker);
}

void resetConnectivityListenerForTesting() {
  auto& l = listener();
  l.statusChanges.cancel();
  l = Listener();
}

base::Future<void> initConnectivityListener() {
  auto& l = listener();
  if (!l.checker) l.checker = std::make_shared<net::NetworkMonitorReachability>();
  // This reference keeps the checker alive through the wait below, even if the record is reset or
  // given another checker meanwhile.
  auto checker = l.checker;
  // Both flags are set before the first wait, so a call made meanwhile does nothing.
  if (!l.listening) {
    l.listening = true;
    l.statusChanges = checker->onStatusChange().listen(apply);
  }
  if (l.firstCheckMade) co_return;
  l.firstCheckMade = true;
  apply(co_await checker->hasConnection());
}

}  // namespace app
