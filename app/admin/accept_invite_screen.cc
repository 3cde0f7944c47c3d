/*
 * Runs the acceptance of an invitation as one coroutine that checks the token, checks the sign-in,
 * awaits the accept call, settles rows kept from an earlier organization and then moves to another
 * route. For a signed-in user it starts by itself after the first frame; the button starts it
 * again after a refusal. build() picks one control from the state the coroutine writes: the
 * sign-in button, a spinner while busy_ is set, or the accept button. Results reach the user
 * through message_, drawn above that control.
 */
#include "app/admin/accept_invite_screen.h"

#include "app/auth/unsynced_changes_dialog.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/organization_invite_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/async.h"
#include "base/run_loop.h"
#include "engine/core/binding.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

using namespace ui;

class AcceptInviteScreenState : public State<AcceptInviteScreen> {
 public:
  void initState() override {
    actions_ = widget().actions;
    // An empty member alone is filled, so a caller may replace one action and keep the service for
    // the other.
    if (!actions_.signedIn)
      actions_.signedIn = [] { return AuthService::instance().currentUser().has_value(); };
    if (!actions_.accept)
      actions_.accept = [](std::string token) {
        return OrganizationInviteService::instance().acceptInvite(std::move(token));
      };
    // The accept flow calls setState and later needs context(), so it waits until the first frame
    // is done instead of running inside initState.
    if (actions_.signedIn()) {
      std::weak_ptr<AcceptInviteScreenState> weak = selfAs<AcceptInviteScreenState>();
      // The weak pointer keeps the callback from prolonging the life of a screen that is removed
      // before the frame ends; mounted() covers a state that still exists but has left the tree.
      Binding::instance().addPostFrameCallback([weak] {
        if (auto self = weak.lock(); self && self->mounted()) self->_accept();
      });
    }
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    std::vector<Widget> children = {
        Text("Finish setting up your Baltrune account", {.style = theme.headlineSmall()})};
    if (message_)
      children.push_back(
          Text(*message_, {.key = ValueKey("invite-message"), .style = theme.bodyLarge()}));
    if (!actions_.signedIn()) {
      children.push_back(Text("Sign in with the email address that received the invite.",
                              {.style = theme.bodyMedium()}));
      // The whole location is encoded as one value, so its own ? and = do not split the outer
      // query. Token t1 gives /LoginPage?next=%2Faccept-invite%3Ftoken%3Dt1.
      const std::string next = "/accept-invite?token=" + widget().token.value_or("");
      children.push_back(FilledButton({.key = ValueKey("invite-sign-in"),
                                       .onPressed =
                                           [ctx, next] {
                                             (void)Router::of(*ctx).push(
                                                 "/LoginPage?next=" + http::encodeComponent(next));
                                           },
                                       .child = Text("Sign in")}));
    } else if (busy_) {
      // The spinner takes the button's place during the call, which leaves nothing to tap a second
      // time.
      children.push_back(Center(CircularProgressIndicator()));
    } else {
      children.push_back(FilledButton({.key = ValueKey("invite-accept"),
                                       .onPressed = [this] { _accept(); },
                                       .child = Text("Accept invitation")}));
    }
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Account invitation"}),
        .body = Align({
            .alignment = Alignments::topCenter,
            .child = ConstrainedBox({
                .constraints = BoxConstraints{.maxWidth = 560},
                .child =
                    Padding({.padding = EdgeInsets::all(24),
                             .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 16,
                                              .children = std::move(children)})}),
            }),
        }),
    });
  }

 private:
  Task<> _accept() {
    // A link without a token and one with an empty token both become "" here and get the same
    // message, with no call made.
    const std::string token = widget().token.value_or("");
    if (token.empty()) {
      setState([&] { message_ = "Invalid invitation link."; });
      co_return;
    }
    // Asked again because the sign-in may have ended since the button was drawn.
    if (!actions_.signedIn()) {
      setState([&] { message_ = "Sign in with the invited email, then return to this link."; });
      co_return;
    }
    // Dropping the old message keeps an earlier refusal from standing above the spinner on a
    // retry.
    setState([&] {
      busy_ = true;
      message_.reset();
    });
    const auto error = co_await actions_.accept(token);
    // Cleared before the answer is looked at, so a refusal brings the accept button back.
    setState([&] { busy_ = false; });
    if (error) {
      setState([&] { message_ = *error; });
      co_return;
    }
    // The organization before this one may still have rows here that never reached the
    // backend: they stay until the user agrees to drop them, and Cancel signs out.
    if (!co_await settleKeptWorkspace(context())) {
      // The wait for the user may outlast the screen, and finding the router needs a live
      // context(), so a screen that is gone just ends here.
      if (mounted())
        base::postTask([router = &Router::of(context())] { router->go("/LoginPage"); });
      co_return;
    }
    setState([&] { message_ = "Your account is ready. Redirecting…"; });
    // Keeps the success message readable for a second before the route changes.
    co_await base::delay(std::chrono::seconds(1));
    // Leaving disposes this screen, so it happens once this task is over. Paths match with their
    // case: "/dashboard" would be the page-not-found page.
    base::postTask([router = &Router::of(context())] { router->go("/Dashboard"); });
  }

  AcceptInviteActions actions_;
  bool busy_ = false;
  std::optional<std::string> message_;
};

}  // namespace

AcceptInviteScreen::AcceptInviteScreen(std::optional<std::string> token,
                                       AcceptInviteActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), token(std::move(token)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> AcceptInviteScreen::createState() const {
  return std::make_shared<AcceptInviteScreenState>();
}

}  // namespace app
