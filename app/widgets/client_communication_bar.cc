/*
 * Draws a card with a client's preferred contact channel, their phone number and buttons to text
 * or call them. The channel is read from the preference service when the state is created, and
 * three fields (the channel, loading and failed) decide whether the picker, a progress bar or a
 * retry row is shown. A picked channel is written first and shown after the write succeeds. The
 * buttons hand the name and number to the message composer or to the dialer that logs calls, and
 * do not depend on the channel having loaded.
 */
#include "app/widgets/client_communication_bar.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/l10n/inline_texts.h"
#include "app/services/clients/communication_preference_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/post_call_log_sheet.h"
#include "app/widgets/sms_composer_launcher.h"
#include "engine/core/framework_errors.h"
#include "engine/core/task.h"
#include "engine/widgets/material.h"

namespace app {

using namespace ui;

namespace {

struct Channel {
  // The text stored for the client and compared with channel_. Changing one would make values
  // already stored show up as unknown.
  const char* value;
  const char* english;
  const char* spanish;
};
constexpr Channel kChannels[] = {
    {"any", "Any (email + SMS)", "Cualquiera (correo + SMS)"},
    {"email", "Email", "Correo electrónico"},
    {"sms", "Text / SMS", "Mensaje / SMS"},
    {"phone", "Phone calls", "Llamadas"},
};

class ClientCommunicationBarWidget : public StatefulWidget {
 public:
  // The base class is initialised before props, so p.key is read before p is moved from.
  explicit ClientCommunicationBarWidget(ClientCommunicationBarProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  ClientCommunicationBarProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class ClientCommunicationBarState : public State<ClientCommunicationBarWidget> {
 public:
  // The task is not awaited; the first build goes ahead and shows the progress bar until it
  // finishes.
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& l10n = AppLocalizations::of(context);
    const auto& phone = widget().props.phone;
    const std::string formatted = formatPhoneUs(phone);
    // Both tests are needed: a number can have text and still not format as a US number. It is
    // then shown but can't be texted or called.
    const bool callable = !isBlankDisplayValue(phone) && !formatted.empty();
    // Falls through three cases: the formatted number, the trimmed original when it can't be
    // formatted, and the "no phone" text when it is blank.
    std::string shown = formatted;
    if (shown.empty())
      shown = isBlankDisplayValue(phone) ? l10n.noPhoneOnFile() : trimmedText(phone);
    TextStyle hint = theme.bodySmall();
    hint.color = theme.secondaryText();
    // Follows the same condition as the handlers, so an icon looks inactive exactly when its
    // button has an empty function and can't be pressed.
    const Color iconColor = callable ? theme.primaryText() : theme.alternate();

    std::vector<Widget> rows;
    rows.push_back(Text(l10n.communication(), {.style = theme.titleMedium()}));
    rows.push_back(channelPicker(context));
    rows.push_back(
        Row({.children = {
                 Expanded({.child = Text(shown, {.key = ValueKey("communication-phone"),
                                                 .style = theme.bodyLarge()})}),
                 IconButton({.key = ValueKey("communication-text"),
                             .onPressed = callable ? std::function<void()>([this] {
                               // The props are read when the button is pressed, not when it was
                               // built.
                               base::unawaited(SmsComposerLauncher::composeAndOpen(
                                   *this, widget().props.clientName, widget().props.phone));
                             })
                                                   : std::function<void()>(),
                             .tooltip = tr(context, "Text client", "Enviar mensaje"),
                             .child = Icon(Icons::chat_bubble_outline, {.color = iconColor})}),
                 IconButton({.key = ValueKey("communication-call"),
                             .onPressed = callable ? std::function<void()>([this] { _call(); })
                                                   : std::function<void()>(),
                             .tooltip = l10n.callClient(),
                             .child = Icon(Icons::phone, {.color = iconColor})}),
             }}));
    if (callable)
      rows.push_back(
          Text(l10n.callTextHelper(), {.key = ValueKey("communication-hint"), .style = hint}));
    return Card(
        {.child = Padding({.padding = EdgeInsets::all(16),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .spacing = 8,
                                            .children = std::move(rows)})})});
  }

 private:
  Widget channelPicker(BuildContext& context) {
    // Must be tested before loading_. A failed load leaves loading_ true, so with the order
    // reversed the progress bar would stay and the retry button would never appear.
    if (loadFailed_) {
      return Row({.children = {
                      Expanded({.child = Text(tr(context, "Could not load the preferred channel.",
                                                 "No se pudo cargar el canal preferido."))}),
                      TextButton({.key = ValueKey("communication-retry"),
                                  .onPressed = [this] { _load(); },
                                  .child = Text(AppLocalizations::of(context).retry())}),
                  }});
    }
    if (loading_) return LinearProgressIndicator();
    std::vector<DropdownItem> items;
    bool known = false;
    for (const auto& c : kChannels) {
      // channel_ is a std::string, so this compares the text and not the pointers.
      known = known || channel_ == c.value;
      items.push_back({.value = c.value, .child = Text(tr(context, c.english, c.spanish))});
    }
    // A value written by something else is shown as it is stored, not offered.
    if (!known) items.push_back({.value = channel_, .child = Text(channel_), .enabled = false});
    return DropdownButton(DropdownProps{
        .key = ValueKey("communication-channel"),
        .value = channel_,
        .items = std::move(items),
        .onChanged =
            [this](std::optional<std::string> picked) {
              // An empty pick changes nothing and writes nothing.
              if (picked) _pick(*picked);
            },
        .decoration = {.labelText = AppLocalizations::of(context).preferredChannel(),
                       .borderRadius = BorderRadius::circular(8)},
        .isExpanded = true,
    });
  }

  Task<> _load() {
    // True only on a retry. The first run, started from initState, already has the right values
    // and goes straight to the request without calling setState.
    if (loadFailed_)
      setState([&] {
        loading_ = true;
        loadFailed_ = false;
      });
    try {
      const auto method =
          co_await CommunicationPreferenceService::instance().preferredMethodForClient(
              widget().props.clientId);
      // Both fields change in one setState, so the picker is not built with the old channel.
      setState([&] {
        channel_ = method;
        loading_ = false;
      });
    } catch (const std::exception&) {
      setState([&] { loadFailed_ = true; });
    }
  }

  // The channel is taken by value because the coroutine goes on after the dropdown's callback has
  // returned and its argument is gone.
  Task<> _pick(std::string channel) {
    try {
      co_await CommunicationPreferenceService::instance().updateClientPreference(
          widget().props.clientId, channel);
    } catch (...) {
      // On a failed write channel_ is left alone, so the card goes on showing the channel it had
      // before the pick.
      reportFrameworkError(std::current_exception());
      co_return;
    }
    setState([&] { channel_ = channel; });
  }

  void _call() {
    // Read again at the moment of the press and trimmed, so the dialer gets the number without
    // outer spaces but otherwise as stored, not in the formatted form shown on the card.
    const std::string number = trimmedText(widget().props.phone);
    if (number.empty()) {
      // Without a ScaffoldMessenger above the card there is nowhere to show the message, and the
      // call is dropped silently.
      if (auto* messenger = context().findAncestorState<ScaffoldMessengerState>())
        base::unawaited(messenger->showSnackBar(
            SnackBar({.content = Text(tr(context(), "No phone number on file.",
                                         "No hay un número de teléfono registrado."))})));
      return;
    }
    const auto id = widget().props.clientId;
    // An id of 0 or below stands for no client: the call is still dialled, but with nullopt in
    // place of the id.
    base::unawaited(dialClientWithLogging(*this, id > 0 ? std::optional(id) : std::nullopt,
                                          widget().props.clientName, number));
  }

  // Not visible before the first load ends, because the progress bar takes the picker's place
  // until then.
  std::string channel_ = "any";
  bool loading_ = true;
  bool loadFailed_ = false;
};

// Defined down here because make_shared needs the complete state class, which in turn names the
// widget class.
std::shared_ptr<StateBase> ClientCommunicationBarWidget::createState() const {
  return std::make_shared<ClientCommunicationBarState>();
}

}  // namespace

// Lets callers write the card like the other widgets, with a braced list of props, while its
// classes stay private to this file.
Widget ClientCommunicationBar(ClientCommunicationBarProps props) {
  return make<ClientCommunicationBarWidget>(std::move(props));
}

}  // namespace app
