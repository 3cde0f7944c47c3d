/*
 * Builds its child unchanged and turns the app's return to the foreground into a call of the
 * installed sheet opener. A resumed event with a call pending tries to take that call from
 * CallTrackingService. If it is not ready, a timer asks again, until the app is paused or
 * inactive. A call that was taken reaches the opener after the next frame.
 */
#include "app/widgets/call_resume_observer.h"

#include <optional>

#include "engine/core/binding.h"
#include "engine/widgets/snack_bar.h"

namespace app {

using namespace ui;

namespace {

PostCallSheetOpener& opener() {
  // Allocated once and not deleted, so no destructor runs at exit while a callback could still
  // read it.
  static auto* o = new PostCallSheetOpener();
  return *o;
}

class CallResumeObserverWidget : public StatefulWidget {
 public:
  explicit CallResumeObserverWidget(CallResumeObserverProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<StateBase> createState() const override;
  CallResumeObserverProps props;
};

class CallResumeObserverState : public State<CallResumeObserverWidget> {
 public:
  void initState() override {
    lifecycle_ = Binding::instance().addLifecycleListener(
        [this](AppLifecycleState s) { lifecycleChanged(s); });
  }

  void dispose() override {
    cancelRetry();
    Binding::instance().removeLifecycleListener(lifecycle_);
  }

  Widget build(BuildContext&) override { return widget().props.child; }

 private:
  void lifecycleChanged(AppLifecycleState state) {
    if (state == AppLifecycleState::resumed) {
      if (CallTrackingService::instance().pending()) tryShowLogSheet();
    } else if (state == AppLifecycleState::paused || state == AppLifecycleState::inactive) {
      cancelRetry();
    }
  }

  void tryShowLogSheet() {
    auto& calls = CallTrackingService::instance();
    if (!calls.pending() || !mounted()) return;
    // Comes before the call is consumed: without a messenger above, it stays pending for a later
    // resume.
    if (!context().findAncestorState<ScaffoldMessengerState>()) return;
    auto call = calls.consumePendingIfReady();
    // Ends a timer left by an earlier resume, so at most one retry is waiting.
    cancelRetry();
    if (!call) {
      retry_ = startTimer(kCallRetryDelay, [this] {
        retry_.reset();
        if (Binding::instance().lifecycleState() == AppLifecycleState::resumed) tryShowLogSheet();
      });
      return;
    }
    // dispose() does not cancel the frame callback, so it holds the state weakly; the timer above
    // may capture this because dispose() cancels it.
    std::weak_ptr<CallResumeObserverState> weak = selfAs<CallResumeObserverState>();
    Binding::instance().addPostFrameCallback([weak, call] {
      auto self = weak.lock();
      if (self && self->mounted() && opener()) opener()(self->context(), call);
    });
    // A post-frame callback waits for a frame, and an idle app may not draw one by itself.
    Binding::instance().scheduleFrame();
  }

  void cancelRetry() {
    if (retry_) cancelTimer(*retry_);
    retry_.reset();
  }

  base::Listenable::ListenerId lifecycle_ = 0;
  std::optional<TimerId> retry_;
};

std::shared_ptr<StateBase> CallResumeObserverWidget::createState() const {
  return std::make_shared<CallResumeObserverState>();
}

}  // namespace

void setPostCallSheetOpener(PostCallSheetOpener o) {
  opener() = std::move(o);
}

Widget CallResumeObserver(CallResumeObserverProps props) {
  return make<CallResumeObserverWidget>(std::move(props));
}

}  // namespace app
