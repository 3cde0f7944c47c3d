#include "app/services/sync/job_auto_sync_observer.h"

#include <memory>

#include "app/services/identity/auth_service.h"
#include "engine/core/binding.h"

namespace app {

using namespace ui;

namespace {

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
    Binding::instance().addPostFrameCallback([alive = alive_, this] {
      if (*alive) requestFullPass();
    });
  }

  void dispose() override {
    *alive_ = false;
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
