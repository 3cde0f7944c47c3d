/*
 * Asks a question in a modal dialog and turns the answer into a plain bool. The buttons pop the
 * dialog with true or false, which completes the awaited showDialog; closing it any other way
 * leaves no value, and that counts as false. Callers can therefore act on true alone.
 */
#include "app/widgets/confirm_dialog.h"

#include <utility>

#include "engine/core/navigator.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

base::Future<bool> confirmDialog(BuildContext& context, ConfirmDialogProps props) {
  // The builder captures a copy of props, so it can run again on a rebuild without depending on
  // the caller's strings.
  auto yes = co_await showDialog<bool>(
      context, {.builder = [props](BuildContext& c) {
        // The dialog's own context, not the caller's, so that the pop is made from inside the
        // route being closed.
        BuildContext* dialog = &c;
        // Built once for both button styles. Just one branch of the conditional below runs, so the
        // arguments are moved from a single time.
        ButtonArgs confirm{.key = ValueKey(props.keyPrefix + "-confirm"),
                           .onPressed = [dialog] { Navigator::pop(*dialog, true); },
                           .child = Text(props.confirmLabel)};
        return AlertDialog({
            .title = Text(props.title),
            .content = props.message.empty() ? Widget() : Text(props.message),
            .actions = {TextButton({.key = ValueKey(props.keyPrefix + "-cancel"),
                                    .onPressed = [dialog] { Navigator::pop(*dialog, false); },
                                    .child = Text(props.cancelLabel)}),
                        props.filledConfirm ? FilledButton(std::move(confirm))
                                            : TextButton(std::move(confirm))},
        });
      }});
  co_return yes.value_or(false);
}

// Has fixed wording and gives its buttons no keys, so they can be found by their labels alone.
base::Future<bool> confirmSignOut(BuildContext& context) {
  const auto answer = co_await showDialog<bool>(
      context, {.builder = [](BuildContext& dialog) {
        BuildContext* d = &dialog;
        return AlertDialog({
            .title = Text("Sign out?"),
            .content = Text("You will need to sign in again to access the app."),
            .actions = {TextButton({.onPressed = [d] { Navigator::pop(*d, false); },
                                    .child = Text("Cancel")}),
                        FilledButton({.onPressed = [d] { Navigator::pop(*d, true); },
                                      .child = Text("Sign out")})},
        });
      }});
  co_return answer.value_or(false);
}

}  // namespace app
