/*
 * Shows a spinner until the auth service reports that it is initialized, then the child it was
 * given. One listener on the shared service drives both jobs: a notification rebuilds the mounted
 * view and checks whether a signed-in user now allows the connectivity callback to run.
 */
#include "app/auth/auth_wrapper.h"

#include "app/services/identity/auth_service.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"

namespace app {

using namespace ui;

namespace {

class AuthWrapperWidget : public StatefulWidget {
 public:
  // The base is initialized before props, so the key is read before p is moved from.
  explicit AuthWrapperWidget(AuthWrapperProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  AuthWrapperProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class AuthWrapperState : public State<AuthWrapperWidget> {
 public:
  void initState() override {
    listener_ = auth_.addListener([this] { onAuthChanged(); });
    // The service may already be ready with a user signed in, so this does not wait for a
    // notification.
    maybeStartConnectivity();
  }
  void dispose() override { auth_.removeListener(listener_); }

  Widget build(BuildContext&) override {
    if (!auth_.isInitialized()) {
      return App({.home = Scaffold({.body = Center(CircularProgressIndicator(
                                        {.key = ValueKey("auth-wrapper-spinner")}))})});
    }
    return widget().props.child;
  }

 private:
  void onAuthChanged() {
    maybeStartConnectivity();
    if (mounted()) setState([] {});
  }
  void maybeStartConnectivity() {
    if (started_ || !auth_.isInitialized() || !auth_.currentUser()) return;
    // Set before the callback runs, so a notification raised from inside it cannot start it twice.
    // It is not reset, so signing out and in again does not run the callback a second time.
    started_ = true;
    if (widget().props.startConnectivity) widget().props.startConnectivity();
  }

  AuthService& auth_ = AuthService::instance();
  base::Listenable::ListenerId listener_{};
  bool started_ = false;
};

std::shared_ptr<StateBase> AuthWrapperWidget::createState() const {
  return std::make_shared<AuthWrapperState>();
}

}  // namespace

Widget AuthWrapper(AuthWrapperProps p) { return make<AuthWrapperWidget>(std::move(p)); }

}  // namespace app
