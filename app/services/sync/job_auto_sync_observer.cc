/*
 * Turns app events into requests for a forced pass of the job sync. The state subscribes in
 * initState to the lifecycle, to the auth notifier and to the first frame, and these three go
 * through requestFullPass, which asks about sign-in first. The connectivity hook skips that check
 * and relies on the one the service makes when the pass starts. The hook is a single shared slot,
 * so an owner number records which state filled it last.
 */
#include "app/services/sync/job_auto_sync_observer.h"

#include <memory>

#include "app/custom_code/actions/init_connectivity_listener.h"
#include "app/services/identity/auth_service.h"
#include "engine/core/binding.h"

namespace app {

using namespace ui;

namespace {

// Which observer's request the connectivity listener makes, so that a disposed one clears only
// its own.
int& connectivityHookOwner() {
  static int owner = 0;
  return owner;
}

class JobAutoSyncObserverState : public State<JobAutoSyncObserverWidget> {
 public:
  void initState() override {
    const auto& p = widget().props;
    service_ = p.service ? p.service : &JobAutoSyncService::instance();
    auth_ = p.auth ? p.auth : &AuthService::instance();
    signedIn_ =
        p.signedIn ? p.signedIn : [] { return AuthService::instance().currentUser().has_value(); };
    lifecycle_ = Binding::instance().addLifecycleListener([this](AppLifecycleState s) {
      if (s == AppLifecycleState::resumed) requestFullPass();
    });
    authListener_ = auth_->addListener([this] { requestFullPass(); });
    // The network coming back asks for a forced pass too (from this window only).
    static int observers = 0;
    hookId_ = ++observers;
    connectivityHookOwner() = hookId_;
    // The lambda copies the service pointer and does not capture this, so a call through the hook
    // does not touch the state.
    connectivityOnlineWork().requestForcedJobSync = [service = service_] {
      service->requestSync(true);
    };
    // dispose does not withdraw this callback, so it keeps its own reference to the flag and reads
    // it before touching this. A state disposed before the frame would otherwise be used after its
    // end.
    Binding::instance().addPostFrameCallback([alive = alive_, this] {
      if (*alive) requestFullPass();
    });
  }

  void dispose() override {
    *alive_ = false;
    // If observer 2 took the hook from observer 1, disposing 1 finds owner 2 here and leaves the
    // hook in place.
    if (connectivityHookOwner() == hookId_) {
      connectivityOnlineWork().requestForcedJobSync = nullptr;
      connectivityHookOwner() = 0;
    }
    auth_->removeListener(authListener_);
    Binding::instance().removeLifecycleListener(lifecycle_);
  }

  Widget build(BuildContext&) override { return widget().props.child; }

 private:
  void requestFullPass() {
    if (signedIn_()) service_->requestSync(true);
  }

  JobAutoSyncService* service_ = nullptr;
  base::Listenable* auth_ = nullptr;
  std::function<bool()> signedIn_;
  base::Listenable::ListenerId lifecycle_ = 0;
  base::Listenable::ListenerId authListener_ = 0;
  int hookId_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::shared_ptr<StateBase> JobAutoSyncObserverWidget::createState() const {
  return std::make_shared<JobAutoSyncObserverState>();
}

Widget JobAutoSyncObserver(JobAutoSyncObserverProps props) {
  return make<JobAutoSyncObserverWidget>(std::move(props));
}

}  // namespace app
