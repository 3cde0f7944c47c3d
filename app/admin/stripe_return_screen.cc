/*
 * Waits for the refresh that a returning payment flow calls for, then leaves for another page with
 * a notice. The first frame shows a progress indicator; a post-frame callback then starts
 * complete(), which awaits the refresher picked by refreshFor and asks DeepLinkConfig where to go
 * and what to say. A failed refresh is logged and does not stop the navigation. The refreshers sit
 * in one process-wide object handed out by reference, so a caller can replace them.
 */
#include "app/admin/stripe_return_screen.h"

#include <exception>

#include "app/config/deep_link_config.h"
#include "app/services/identity/auth_service.h"
#include "app/services/payments/stripe_connect_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/binding.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

StripeReturnRefresh& stripeReturnRefresh() {
  // Built on the first call and never deleted, so the returned reference stays valid until the
  // process ends.
  static auto* refresh = new StripeReturnRefresh{
      .accountStatus = []() -> base::Future<void> {
        // The page reads the new status itself; a failed refresh only leaves the old one.
        co_await StripeConnectService::instance().refreshAccountStatus();
      },
      .organizationContext = [] { return AuthService::instance().refreshOrganizationContext(); }};
  return *refresh;
}

namespace {

class StripeReturnScreenWidget : public StatefulWidget {
 public:
  // The base class reads p.key first; p is moved into props after that, since bases are
  // initialized before members.
  explicit StripeReturnScreenWidget(StripeReturnScreenProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<StateBase> createState() const override;
  StripeReturnScreenProps props;
};

class StripeReturnScreenState : public State<StripeReturnScreenWidget> {
 public:
  void initState() override {
    // A weak pointer keeps the pending callback from holding the page alive, and the mounted()
    // check skips a page removed before its first frame ended.
    std::weak_ptr<StripeReturnScreenState> weak = selfAs<StripeReturnScreenState>();
    Binding::instance().addPostFrameCallback([weak] {
      if (auto self = weak.lock(); self && self->mounted()) self->complete();
    });
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    return Scaffold({
        .body = Center(Column({.mainAxisSize = MainAxisSize::min,
                               .children = {CircularProgressIndicator(), SizedBox({.height = 16}),
                                            Text(kReturningText, {.style = theme.bodyMedium()})}})),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  // An action that matches no case, such as "invoice-cancel", and a refresher left empty both give
  // a ready future, so complete() goes straight on.
  static base::Future<void> refreshFor(const std::string& action) {
    const StripeReturnRefresh& refresh = stripeReturnRefresh();
    if (action == StripeReturnAction::kConnectReturn ||
        action == StripeReturnAction::kConnectRefresh) {
      if (refresh.accountStatus) return refresh.accountStatus();
    } else if (action == StripeReturnAction::kInvoicePaid) {
      if (refresh.organizationContext) return refresh.organizationContext();
    }
    return base::readyFuture();
  }

  Task<> complete() {
    // A copy, because the action is still needed after the wait and for the lines around the
    // navigation.
    const std::string action = widget().props.action;
    std::exception_ptr failure;
    try {
      co_await refreshFor(action);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      try {
        // Rethrown so that the handlers can tell an exception with a what() text from one of
        // another type.
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        base::debugConsole(std::string("StripeReturnScreen: ") + e.what());
      } catch (...) {
        base::debugConsole("StripeReturnScreen: unknown error");
      }
    }
    // Found before the page goes, for the notice that follows it.
    auto* messenger = context().findAncestorState<ScaffoldMessengerState>();
    const auto message = DeepLinkConfig::messageForStripeAction(action);
    Router::of(context()).go(DeepLinkConfig::destinationForStripeAction(action));
    // An action without a message, or a page with no messenger above it, moves on silently.
    if (message && messenger)
      base::unawaited(messenger->showSnackBar(SnackBar({.content = Text(*message)})));
  }
};

std::shared_ptr<StateBase> StripeReturnScreenWidget::createState() const {
  return std::make_shared<StripeReturnScreenState>();
}

}  // namespace

Widget StripeReturnScreen(StripeReturnScreenProps props) {
  return make<StripeReturnScreenWidget>(std::move(props));
}

}  // namespace app
