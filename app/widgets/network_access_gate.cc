/*
 * Holds back a child page until a network check has answered, and puts a blocked page in its place
 * when the answer is no. The state starts out as checking and runs check() at once; check() asks
 * the shared NetworkAccessService, stores the answer and rebuilds, and build() picks spinner,
 * child or blocked page from checking_ and result_. A return to the foreground and the button of
 * the blocked page run the same check() again. With bypass set the child is shown and the service
 * is not asked.
 */
#include "app/widgets/network_access_gate.h"

#include <exception>
#include <optional>

#include "app/services/foundation/network_access_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/binding.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// The gate's test compares the icon colour with this same value, so a change here needs one there.
constexpr Color kBrandGreen{0xff4b986c};

class NetworkAccessGateWidget : public StatefulWidget {
 public:
  explicit NetworkAccessGateWidget(NetworkAccessGateProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<StateBase> createState() const override;
  NetworkAccessGateProps props;
};

class NetworkAccessGateState : public State<NetworkAccessGateWidget> {
 public:
  void initState() override {
    // The callback captures this, so dispose() has to remove it by the id kept here; otherwise a
    // later lifecycle change would call into a state that is gone.
    lifecycle_ = Binding::instance().addLifecycleListener([this](AppLifecycleState s) {
      if (s == AppLifecycleState::resumed) check();
    });
    check();
  }

  void dispose() override { Binding::instance().removeLifecycleListener(lifecycle_); }

  Widget build(BuildContext& context) override {
    if (widget().props.bypass) return widget().props.child;
    // Having no result yet counts as not allowed, so the first check shows the spinner. A blocked
    // page gives way to the spinner too while it is checked again.
    const bool allowed = result_ && result_->allowed;
    // A page already let in stays while it is checked again (every return to the foreground),
    // so what it holds is not lost.
    if (checking_ && !allowed) return Scaffold({.body = Center(CircularProgressIndicator())});
    // No result after a finished check means that no check has succeeded so far. The child is
    // shown then; only an answer that refuses leads on to blockedPage().
    if (!result_ || allowed) return widget().props.child;
    return blockedPage(context);
  }

 private:
  Task<> check() {
    if (widget().props.bypass) {
      setState([&] {
        result_ = NetworkAccessResult{};
        checking_ = false;
      });
      co_return;
    }
    setState([&] { checking_ = true; });
    std::optional<NetworkAccessResult> result;
    std::exception_ptr failure;
    try {
      result = co_await NetworkAccessService::instance().evaluate();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // The last answer stands; a check that cannot be made must not leave a spinner for good.
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        base::debugConsole(std::string("NetworkAccessGate._check: ") + e.what());
      } catch (...) {
        base::debugConsole("NetworkAccessGate._check: unknown error");
      }
    }
    setState([&] {
      // Only a check that answered replaces result_. After a failed one a refused page stays
      // refused and an admitted page stays open.
      if (result) result_ = result;
      checking_ = false;
    });
  }

  // Needs result_ to be set, which build() ensures by handling the empty case before it calls
  // this.
  Widget blockedPage(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const EdgeInsets safeArea = MediaQuery::of(context).padding;
    const std::string message = result_->message.value_or(kCompanyNetworkDefaultMessage);
    const TextStyle messageStyle = TextStyleHelper::override(
        theme.bodyMedium(),
        {.color = theme.secondaryText(), .font = appFont(WexloomTheme::kBodyFamily)});
    Widget checkAgain =
        FilledButton({.onPressed = [this] { check(); },
                      .child = Row({.mainAxisSize = MainAxisSize::min,
                                    .spacing = 8,
                                    .children = {Icon(Icons::refresh), Text(kCheckAgain)}})});
    Widget lines =
        Column({.mainAxisSize = MainAxisSize::min,
                .children = {
                    Icon(Icons::wifi_off, {.size = 56, .color = kBrandGreen}),
                    SizedBox({.height = 16}),
                    Text(kCompanyNetworkRequired,
                         {.style = theme.headlineSmall(), .textAlign = TextAlign::center}),
                    SizedBox({.height = 12}),
                    Text(message, {.style = messageStyle, .textAlign = TextAlign::center}),
                    SizedBox({.height = 24}),
                    std::move(checkAgain),
                }});
    return Scaffold({
        .body = Padding({.padding = safeArea,
                         .child = Center(Padding(
                             {.padding = EdgeInsets::all(24), .child = std::move(lines)}))}),
        .backgroundColor = theme.primaryBackground(),
    });
  }

  // Starts true so that a build before the first answer shows the spinner; with false it would
  // fall through to the child.
  bool checking_ = true;
  std::optional<NetworkAccessResult> result_;
  base::Listenable::ListenerId lifecycle_ = 0;
};

std::shared_ptr<StateBase> NetworkAccessGateWidget::createState() const {
  return std::make_shared<NetworkAccessGateState>();
}

}  // namespace

Widget NetworkAccessGate(NetworkAccessGateProps props) {
  return make<NetworkAccessGateWidget>(std::move(props));
}

}  // namespace app
