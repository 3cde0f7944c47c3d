/*
 * Dials a client's number, either plainly or through a flow that logs the call, and provides a
 * button that starts the logged kind. The button's state calls dialPhoneCall with itself as the
 * view, and that function turns local client and job ids into Supabase ids before handing over.
 * These steps can suspend, so the state is held by shared pointers and checked for being mounted
 * before it is used again.
 */
#include "app/widgets/phone_call_launcher_button.h"

#include <memory>
#include <utility>

#include "app/services/clients/phone_call_launcher.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/utils/text_format.h"
#include "app/widgets/post_call_log_sheet.h"
#include "engine/widgets/material.h"

namespace app {

using namespace ui;

base::Future<std::optional<std::string>> dialPhoneCall(std::optional<std::string> phone,
                                                       PhoneCallDialOptions options) {
  const auto number = PhoneCallLauncher::_normalizePhone(phone);
  // Without a usable number the sentence is returned before an id is looked up or a call is
  // started.
  if (!number) co_return std::string(PhoneCallLauncher::kNoPhone);
  if (!options.logCall) co_return co_await PhoneCallLauncher::dial(*number);

  // The options carry a raw pointer, so shared ownership is taken before the lookups suspend;
  // otherwise the state could be destroyed while they run.
  std::shared_ptr<StateBase> view = options.view ? options.view->shared_from_this() : nullptr;
  auto& ids = JobIdResolver::instance();
  const std::string localClient = trimmedText(options.localClientId);
  const std::string localJob = trimmedText(options.localJobId);
  // An id that trims to nothing skips its lookup and is passed on as none.
  const auto clientId = localClient.empty()
                            ? std::nullopt
                            : co_await ids.supabaseClientIdFromLocalClientId(localClient);
  const auto jobId =
      localJob.empty() ? std::nullopt : co_await ids.supabaseJobIdFromLocalJobId(localJob);
  // The user may have left the page during the lookups; then nothing is dialled and the result is
  // none.
  if (view && view->mounted())
    co_await dialClientWithLogging(*view, clientId, options.clientName, *number, jobId);
  co_return std::nullopt;
}

namespace {

class PhoneCallLauncherWidget : public StatefulWidget {
 public:
  explicit PhoneCallLauncherWidget(PhoneCallLauncherProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  PhoneCallLauncherProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class PhoneCallLauncherState : public State<PhoneCallLauncherWidget> {
 public:
  Widget build(BuildContext&) override {
    const auto number = PhoneCallLauncher::_normalizePhone(widget().props.phone);
    if (!number) return SizedBox({});
    return IconButton({.key = ValueKey("phone-call-launcher"),
                       .onPressed = [this, number = *number] { base::unawaited(_dial(number)); },
                       .tooltip = "Call",
                       .child = Icon(Icons::phone)});
  }

 private:
  base::Future<void> _dial(std::string number) {
    // Keeps this state alive until the coroutine ends, even if the button leaves the tree during
    // the call.
    auto keep = shared_from_this();
    const auto& p = widget().props;
    const auto problem = co_await dialPhoneCall(number, {.clientName = p.clientName,
                                                         .view = this,
                                                         .localClientId = p.localClientId,
                                                         .localJobId = p.localJobId,
                                                         .logCall = true});
    // With logging on, a sentence comes back just for an unusable number. The mounted check comes
    // first because context() is needed to find the messenger.
    if (problem && keep->mounted()) {
      if (auto* messenger = context().findAncestorState<ScaffoldMessengerState>())
        base::unawaited(messenger->showSnackBar(SnackBar({.content = Text(*problem)})));
    }
  }
};

std::shared_ptr<StateBase> PhoneCallLauncherWidget::createState() const {
  return std::make_shared<PhoneCallLauncherState>();
}

}  // namespace

Widget PhoneCallLauncherButton(PhoneCallLauncherProps props) {
  return make<PhoneCallLauncherWidget>(std::move(props));
}

}  // namespace app
