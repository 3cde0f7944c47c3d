/*
 * Draws one outlined button and runs the whole archiving dialogue behind it. A press first asks
 * the service what is still attached to the client, and the answer picks the question shown and
 * whether the archive call is forced. Only a confirmed question leads to that call, which may
 * throw, return a refusal text or succeed; success alone closes the page. The state has no fields
 * of its own, so everything a run needs lives in its coroutine.
 */
#include "app/client_info/client_archive_actions.h"

#include <string>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/services/clients/client_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/future.h"
#include "engine/core/framework_errors.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

const IconData kArchiveIcon{0xe149};

// The blocker summary in the user's language: the set flags' phrases in their fixed order.
std::string blockerSummary(const AppLocalizations& l10n, const ClientArchiveBlockers& b) {
  // With open invoices and jobs on file set but no active quotes, this becomes the invoice phrase,
  // a comma and the jobs phrase. The comma is added before a phrase and only when one precedes it,
  // so skipped flags leave no gap.
  std::string phrases;
  for (const auto& [set, phrase] :
       {std::pair{b.openInvoices, l10n.openInvoicesPhrase()},
        std::pair{b.activeQuotes, l10n.activeQuotes()}, std::pair{b.jobsOnFile, l10n.jobsOnFile()}}) {
    if (!set) continue;
    if (!phrases.empty()) phrases += ", ";
    phrases += phrase;
  }
  return l10n.archiveClientHasRecords(phrases);
}

// A question with "Cancel" and a confirming button; yes only from the latter.
base::Future<std::optional<bool>> ask(BuildContext& context, std::string title, std::string body,
                                      std::string confirm) {
  // Looked up from the caller's context now, so the builder needs only plain strings.
  const std::string cancel = AppLocalizations::of(context).cancel();
  // This function is no coroutine and returns the future at once, so its parameters are gone while
  // the dialog is still open. The builder therefore captures the strings by value; references
  // would dangle.
  return showDialog<bool>(context, {.builder = [title, body, confirm, cancel](BuildContext& c) {
                            BuildContext* ctx = &c;
                            return AlertDialog({
                                .title = Text(title),
                                .content = Text(body),
                                .actions = {TextButton({.key = ValueKey("client-archive-cancel"),
                                                        .onPressed = [ctx] {
                                                          Navigator::pop(*ctx, false);
                                                        },
                                                        .child = Text(cancel)}),
                                            FilledButton({.key = ValueKey("client-archive-confirm"),
                                                          .onPressed = [ctx] {
                                                            Navigator::pop(*ctx, true);
                                                          },
                                                          .child = Text(confirm)})},
                            });
                          }});
}

// Holds no progress flag; each press starts its own run.
class ClientArchiveActionsState : public State<ClientArchiveActions> {
 public:
  Widget build(BuildContext& context) override {
    const Color red = WexloomTheme::of(context).error();
    ButtonStyle style;
    // The style wants a function of the widget states; this one ignores them and gives the same
    // red whether pressed, hovered or idle.
    style.foregroundColor = [red](const WidgetStates&) { return red; };
    style.side = BorderSide{.color = red};
    return OutlinedButton({.key = ValueKey("client-archive"),
                           .onPressed = [this] { _archive(); },
                           .style = style,
                           .child = Row({.mainAxisSize = MainAxisSize::min,
                                         .spacing = 8,
                                         .children = {Icon(kArchiveIcon, {.size = 18, .color = red}),
                                                      Text(AppLocalizations::of(context)
                                                               .archiveClient())}})});
  }

 private:
  ClientService& service() {
    return widget().service ? *widget().service : ClientService::instance();
  }

  // Runs check, question, archive and closing in that order, and leaves at the first step that
  // fails or is declined.
  Task<> _archive() {
    // Both values are copied before the first wait, so the whole run concerns the client that was
    // shown when the button was pressed.
    const std::int64_t id = widget().clientId;
    const std::optional<std::string> businessId = widget().businessId;
    ClientArchiveBlockers blockers;
    try {
      blockers = co_await service().checkArchiveBlockers(id);
    } catch (...) {
      // Without an answer to the check the right question is unknown, so no dialog opens.
      reportFrameworkError(std::current_exception());
      co_return;
    }
    const auto& l10n = AppLocalizations::of(context());
    // Used twice, for the wording and for the service call, so the archive is forced only when the
    // user has seen the list of blockers.
    const bool force = blockers.any();
    // Only the chosen branch is evaluated, so just one dialog opens. With blockers it names them
    // and offers to archive anyway; without them it shows the plain text and button.
    std::optional<bool> yes =
        force ? co_await ask(context(), l10n.archiveClientQuestion(), blockerSummary(l10n, blockers),
                             l10n.archiveAnyway())
              : co_await ask(context(), l10n.archiveClientQuestion(), l10n.archiveClientBody(),
                             l10n.archive());
    // Closing the dialog without a choice gives no value and stops here like a cancel.
    if (!yes.value_or(false)) co_return;
    // An empty optional after the call means the client was archived; a text is the reason it was
    // not. Exceptions take the separate path below.
    std::optional<std::string> refusal;
    try {
      refusal = co_await service().archiveClient(id, businessId, force);
    } catch (...) {
      reportFrameworkError(std::current_exception());
      co_return;
    }
    auto& messenger = ScaffoldMessenger::of(context());
    // The refusal is shown as the service worded it, and the page stays open.
    if (refusal) {
      base::unawaited(messenger.showSnackBar(SnackBar({.content = Text(*refusal)})));
      co_return;
    }
    // Asked for before the pop, while this state's context is still in place to find the messenger
    // and the translation.
    base::unawaited(messenger.showSnackBar(
        SnackBar({.content = Text(AppLocalizations::of(context()).clientArchived())})));
    // The dialog has already closed itself, so this pop closes the page that holds the button.
    Navigator::pop(context());
  }
};

}  // namespace

// The id and business id go to the service unchanged; the service pointer is not owned.
ClientArchiveActions::ClientArchiveActions(std::int64_t clientId,
                                           std::optional<std::string> businessId,
                                           ClientService* service, ui::Key key)
    : StatefulWidget(std::move(key)),
      clientId(clientId),
      businessId(std::move(businessId)),
      service(service) {}

std::shared_ptr<ui::StateBase> ClientArchiveActions::createState() const {
  return std::make_shared<ClientArchiveActionsState>();
}

}  // namespace app
