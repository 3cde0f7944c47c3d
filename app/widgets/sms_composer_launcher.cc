/*
 * Lets the user draft a text message and opens it through a link with a messaging scheme. The
 * compose step checks the number, shows the dialog and passes the result to the open step, which
 * tries each candidate link until one launches. Failures travel as English texts in an optional,
 * where none means success, and the compose step turns them into snack bars. Both steps are
 * coroutines, so the compose step keeps its view alive and checks that it is still mounted after
 * each wait.
 */
#include "app/widgets/sms_composer_launcher.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/l10n/inline_texts.h"
#include "app/services/clients/phone_call_launcher.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/snack_message.h"
#include "base/debug_log.h"
#include "engine/widgets/material.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

using namespace ui;

namespace {

// Doubles as a marker: composeAndOpen compares the result of open with this text to choose the
// localised message, so both must use this constant.
constexpr const char* kCouldNotOpenMessages = "Could not open Messages.";

struct Draft {
  const char* english;
  const char* spanish;
};
// Used only when the caller gives no list. Each entry needs both languages, because tr picks one
// of them when the dialog is prepared.
constexpr Draft kStandardDrafts[] = {
    {"On my way — be there shortly.", "Voy en camino — llego en un momento."},
    {"Running about 15 minutes late.", "Voy a llegar unos 15 minutos tarde."},
    {"Finished the work. Invoice is on the way.", "Terminé el trabajo. La factura va en camino."},
    {"Got your message — I will call you back shortly.",
     "Recibí tu mensaje — te llamo en un momento."},
};

// The draft dialog; pops with the message text, an empty text for a blank message, or nothing.
Widget draftDialog(BuildContext& context, const std::string& title,
                   std::shared_ptr<TextEditingController> message,
                   const std::vector<std::string>& drafts) {
  const auto& theme = WexloomTheme::of(context);
  const auto& l10n = AppLocalizations::of(context);
  // The buttons keep this pointer and use it when pressed, so the context must live as long as the
  // dialog does.
  BuildContext* ctx = &context;
  std::vector<Widget> chips;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    // A chip replaces the whole text of the field, including what was typed; it does not append or
    // send. The text is captured by value because the list of drafts may be gone by then.
    chips.push_back(Chip({.key = ValueKey("sms-draft-" + std::to_string(i)),
                          .label = Text(drafts[i], {.style = theme.bodySmall()}),
                          .onPressed = [message, text = drafts[i]] { message->setText(text); }}));
  }
  // The three buttons give three results: Cancel pops without a value, the blank button pops an
  // empty string, and the last one pops the trimmed text. A field with only spaces therefore acts
  // like the blank button.
  return AlertDialog({
      .title = Text(title),
      .content = ScrollableDialogContent(
          {.child = Column({
               .crossAxisAlignment = CrossAxisAlignment::stretch,
               .mainAxisSize = MainAxisSize::min,
               .spacing = 12,
               .children = {
                   Text(tr(context, "Opens your Messages app with this draft ready to send.",
                           "Abre tu app de Mensajes con este borrador listo para enviar."),
                        {.style = theme.bodySmall()}),
                   TextField({.key = ValueKey("sms-message"),
                              .controller = message,
                              .decoration = {.labelText = l10n.messageLabel(),
                                             .borderRadius = BorderRadius::circular(8)},
                              .maxLines = 5,
                              .minLines = 3}),
                   Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}),
               },
           }),
           .maxHeightFactor = 0.55}),
      .actions = {TextButton({.key = ValueKey("sms-cancel"),
                              .onPressed = [ctx] { Navigator::pop(*ctx); },
                              .child = Text(l10n.cancel())}),
                  TextButton({.key = ValueKey("sms-open-blank"),
                              .onPressed = [ctx] { Navigator::pop(*ctx, std::string()); },
                              .child = Text(l10n.openBlank())}),
                  FilledButton(
                      {.key = ValueKey("sms-open"),
                       .onPressed =
                           [ctx, message] { Navigator::pop(*ctx, trimmedText(message->text())); },
                       .child = Text(l10n.openMessages())})},
  });
}

}  // namespace

std::string SmsComposerLauncher::encodeUriComponent(std::string_view text) {
  // The qualifier is needed: without it the name would find this member first and the call would
  // recurse without end.
  return app::encodeUriComponent(text);
}

std::vector<std::string> SmsComposerLauncher::candidateLinks(
    const std::string& number, const std::optional<std::string>& body) {
  // A body that is missing or only blanks gives links without a query. With number 123 and body "
  // Hi there " the first link is "sms:123?body=Hi%20there". The number goes in as it is, so it
  // must be normalised already.
  const std::string text = trimmedText(body);
  if (text.empty()) return {"sms:" + number, "smsto:" + number};
  const std::string query = "?body=" + encodeUriComponent(text);
  return {"sms:" + number + query, "smsto:" + number + query};
}

base::Future<std::optional<std::string>> SmsComposerLauncher::open(
    std::optional<std::string> body, std::optional<std::string> phone) {
  // Normalises here too, because callers can reach this directly and not only through
  // composeAndOpen.
  const auto number = PhoneCallLauncher::_normalizePhone(phone);
  if (!number) co_return std::string(PhoneCallLauncher::kNoPhone);
  for (const auto& link : candidateLinks(*number, body)) {
    try {
      // The first link that launches ends the search, so the second is tried only after the first
      // has thrown.
      co_await plugins::launchUrl(link);
      co_return std::nullopt;
    } catch (const std::exception& e) {
      // A failed link is logged and the loop goes on; the caller hears of it only when no link is
      // left.
      base::debugConsole("SmsComposerLauncher.open: " + link + " -> " + e.what());
    }
  }
  co_return std::string(kCouldNotOpenMessages);
}

// The optional arguments are taken by value because a coroutine outlives the call: references to a
// caller's temporaries could dangle after the first wait.
base::Future<void> SmsComposerLauncher::composeAndOpen(
    StateBase& view, std::optional<std::string> clientName, std::optional<std::string> phone,
    std::optional<std::string> initialBody, std::optional<std::vector<std::string>> quickDrafts) {
  // The view comes in as a reference, so this shared pointer keeps the state alive across the
  // waits. Alive is not the same as on screen, hence the separate mounted checks below.
  auto keep = view.shared_from_this();
  const auto number = PhoneCallLauncher::_normalizePhone(phone);
  // Checked before the dialog, so nobody writes a message that has nowhere to go.
  if (!number) {
    snack(keep->context(), tr(keep->context(), "No phone number on file.",
                              "No hay un número de teléfono registrado."));
    co_return;
  }
  std::vector<std::string> drafts;
  // A list that is given but empty is respected: the dialog then shows no chips, and the standard
  // drafts are not used.
  if (quickDrafts) {
    drafts = std::move(*quickDrafts);
  } else {
    for (const auto& d : kStandardDrafts)
      drafts.push_back(tr(keep->context(), d.english, d.spanish));
  }
  const std::string name = trimmedText(clientName);
  const std::string title = name.empty() ? AppLocalizations::of(keep->context()).draftTextMessage()
                                         : tr(keep->context(), "Text ", "Mensaje a ") + name;
  // Shared with the dialog through its builder, so a rebuild of the dialog keeps what has been
  // typed.
  auto message = TextEditingController::create();
  message->setText(initialBody.value_or(""));
  const auto body = co_await showDialog<std::string>(
      keep->context(), {.builder = [title, message, drafts](BuildContext& c) {
        return draftDialog(c, title, message, drafts);
      }});
  // None means the dialog was cancelled, while an empty string means open a blank message, so only
  // the first stops here. The view may also have gone while the dialog was up.
  if (!body || !keep->mounted()) co_return;
  // An empty text becomes no body at all, which gives links without a query.
  const auto problem = co_await open(body->empty() ? std::nullopt : body, *number);
  if (!problem || !keep->mounted()) co_return;
  // Only the failure to open has a localised text here; any other problem is shown as open
  // returned it.
  snack(keep->context(), *problem == kCouldNotOpenMessages
                             ? AppLocalizations::of(keep->context()).couldNotOpenMessages()
                             : *problem);
}

}  // namespace app
