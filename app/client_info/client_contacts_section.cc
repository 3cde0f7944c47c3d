/*
 * Shows a client's contacts as cards inside a larger page, with adding and removing unless the
 * section is read-only. The state loads the list once when created and again after each successful
 * change, so what is shown comes from the service and is never patched locally. Adding opens a
 * dialog whose controllers are shared with the waiting task, which reads them once the dialog has
 * closed with yes. Removing asks first and then archives the contact. Load and save failures
 * appear as snack bars.
 */
#include "app/client_info/client_contacts_section.h"

#include <string>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/clients/client_service.h"
#include "app/utils/field_checks.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/future.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

// Turns a text of blanks alone into no value and trims the rest: "   " gives nothing, " Ann "
// gives "Ann". This lets the service tell a field left blank from one with content.
std::optional<std::string> blankIsNone(const std::string& text) {
  std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

std::string detailLine(const ClientContactsRow& row) {
  std::string line;
  for (const auto& part : {row.role(), row.phone(), row.email()}) {
    if (!part || part->empty()) continue;
    if (!line.empty()) line += " · ";
    line += *part;
  }
  return line;
}

// Copies share the same controllers, because the members are shared pointers. The copy captured by
// the dialog's builder and the one held by the adding task therefore see the same text.
struct NewContact {
  std::shared_ptr<TextEditingController> name = TextEditingController::create(),
                                         role = TextEditingController::create(),
                                         phone = TextEditingController::create(),
                                         email = TextEditingController::create();
  // Checks the phone and the e-mail before the dialog closes with them.
  GlobalKey<FormState> form;
};

// Closes with true only through the save button and leaves the typed text in the controllers for
// the caller. It talks to no service.
Widget addContactDialog(BuildContext& context, const NewContact& c) {
  BuildContext* ctx = &context;
  const auto& l10n = AppLocalizations::of(context);
  // Picks the wording for labels that are written out here, and is passed to the phone and e-mail
  // checks as well.
  const bool es = l10n.isSpanish();
  // The defaults give a plain field without a check. The name field uses no check, since the save
  // button is disabled while the name is blank.
  auto field = [](const char* key, const std::shared_ptr<TextEditingController>& controller,
                  const std::string& label, bool autofocus = false, FieldCheck check = {}) {
    return TextFormField({.key = ValueKey(key),
                          .controller = controller,
                          .decoration = {.labelText = label},
                          .autofocus = autofocus,
                          .validator = std::move(check)});
  };
  return AlertDialog({
      .title = Text(l10n.addContact()),
      .content = Form(
          {.key = c.form,
           .child = Column(
               {.mainAxisSize = MainAxisSize::min,
                .spacing = 8,
                .children = {field("client-contact-name", c.name, es ? "Nombre *" : "Name *", true),
                             field("client-contact-role", c.role, l10n.role()),
                             field("client-contact-phone", c.phone, l10n.phone(), false,
                                   phoneCheck(es)),
                             field("client-contact-email", c.email,
                                   es ? "Correo electrónico" : "Email", false, emailCheck(es))}})}),
      .actions = {TextButton({.key = ValueKey("client-contact-cancel"),
                              .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                              .child = Text(l10n.cancel())}),
                  // Enabled while the name holds more than blanks; it follows every edit.
                  ListenableBuilder({.listenable = c.name,
                                     .builder =
                                         [ctx, name = c.name, form = c.form, save = l10n.save()](
                                             BuildContext&, const Widget&) {
                                           const bool named = !trimmedText(name->text()).empty();
                                           // An empty function as the handler disables the button.
                                           // Both branches are spelled out as std::function
                                           // because the conditional operator needs a common type,
                                           // which a lambda and an empty function would not make
                                           // clear.
                                           return FilledButton(
                                               {.key = ValueKey("client-contact-save"),
                                                .onPressed =
                                                    named ? std::function<void()>([ctx, form] {
                                                      // Validation runs only on a press. If the phone or
                                                      // the e-mail fails, the dialog stays open with the
                                                      // input kept; the form's state exists here because
                                                      // the form is in the same dialog as this button.
                                                      if (form.currentState()->validate())
                                                        Navigator::pop(*ctx, true);
                                                    })
                                                          : std::function<void()>(),
                                                .child = Text(save)});
                                         }})},
  });
}

// Holds the loaded contacts and the loading flag; the client id and the read-only flag are read
// from the widget when needed.
class ClientContactsSectionState : public State<ClientContactsSection> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    // Each load, also one after an add or a removal, replaces the whole section including its
    // heading, so the add button cannot be pressed meanwhile.
    if (loading_) return Center(CircularProgressIndicator());
    const auto& theme = WexloomTheme::of(context);
    const auto& l10n = AppLocalizations::of(context);
    const bool readOnly = widget().readOnly;
    std::vector<Widget> heading = {
        Expanded({.child = Text(l10n.contacts(), {.style = theme.titleMedium()})})};
    // A read-only section has no add button here and no remove buttons below, so neither changing
    // task can be started from it.
    if (!readOnly) {
      heading.push_back(TextButton({.key = ValueKey("client-contacts-add"),
                                    .onPressed = [this] { _add(); },
                                    .child = Row({.mainAxisSize = MainAxisSize::min,
                                                  .spacing = 6,
                                                  .children = {Icon(Icons::person_add, {.size = 18}),
                                                               Text(l10n.add())}})}));
    }
    std::vector<Widget> children = {Row({.children = std::move(heading)})};
    // Also reached when the first load has failed, since the list is then still empty; the snack
    // bar tells of the failure.
    if (contacts_.empty()) {
      children.push_back(Card(
          {.child = Padding({.padding = EdgeInsets::all(16),
                             .child = Text(l10n.isSpanish()
                                               ? "Aún no hay contactos. Agrega encargados de sitio, "
                                                 "contactos de facturación, etc."
                                               : "No contacts yet. Add site managers, billing "
                                                 "contacts, etc.")})}));
    }
    for (const auto& row : contacts_) {
      const std::string id = std::to_string(row.id());
      // Stays an empty widget in read-only mode, so the tile gets nothing at its end.
      Widget remove;
      if (!readOnly) {
        // The row is captured by copy, since the contacts vector may be replaced while the
        // question is open.
        remove = IconButton({.key = ValueKey("client-contact-remove-" + id),
                             .onPressed = [this, row] { _remove(row); },
                             .tooltip = l10n.removeContactTooltip(),
                             .child = Icon(Icons::delete_outline)});
      }
      children.push_back(Card({.key = ValueKey("client-contact-" + id),
                               .child = ListTile({.title = Text(row.name()),
                                                  .subtitle = Text(detailLine(row)),
                                                  .trailing = std::move(remove)})}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 8,
                   .children = std::move(children)});
  }

 private:
  ClientService& service() {
    return widget().service ? *widget().service : ClientService::instance();
  }

  // Does not wait for the bar to go away, so a task can return right after calling it.
  void snack(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Replaces the list on success. On failure it keeps the contacts from the last good load and
  // only reports the error, so a failed reload does not empty the section.
  Task<> _load() {
    setState([&] { loading_ = true; });
    try {
      auto rows = co_await service().getContactsForClient(widget().clientId);
      // The new list and the cleared flag arrive in one rebuild.
      setState([&] {
        contacts_ = std::move(rows);
        loading_ = false;
      });
    } catch (...) {
      const std::string error = base::describeError(std::current_exception());
      // Clears the flag first, so the section returns from the spinner even though no new rows
      // came.
      setState([&] { loading_ = false; });
      snack(AppLocalizations::of(context()).couldNotLoadContacts(error));
    }
  }

  Task<> _add() {
    // Lives in the coroutine's frame and so outlasts the dialog; each add starts with new, blank
    // controllers.
    NewContact typed;
    auto yes = co_await showDialog<bool>(
        context(), {.builder = [typed](BuildContext& c) { return addContactDialog(c, typed); }});
    // Cancelling, or closing the dialog without a button, discards what was typed.
    if (!yes.value_or(false)) co_return;
    try {
      // The name is passed as plain trimmed text, because the dialog cannot be saved without one.
      // The fifth argument is the address, for which this dialog has no field; the role follows
      // it. Mind the order, e-mail before phone, which is the reverse of the dialog's.
      co_await service().saveContact(widget().clientId, trimmedText(typed.name->text()),
                                     blankIsNone(typed.email->text()),
                                     blankIsNone(typed.phone->text()), std::nullopt,
                                     blankIsNone(typed.role->text()));
    } catch (...) {
      snack(AppLocalizations::of(context()).couldNotSaveContact(
          base::describeError(std::current_exception())));
      co_return;
    }
    // Reached only after a successful save; the new contact appears through this reload.
    co_await _load();
  }

  // The row is taken by value, so its id is still valid after the wait for the answer.
  Task<> _remove(ClientContactsRow row) {
    const auto& l10n = AppLocalizations::of(context());
    // The translated strings are made now and moved into the builder's captures, so the builder
    // depends on neither the row nor the localization object.
    auto yes = co_await showDialog<bool>(
        context(), {.builder = [title = l10n.removeContactQuestion(),
                                body = l10n.removeContactBody(row.name()), cancel = l10n.cancel(),
                                remove = l10n.remove()](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text(title),
              .content = Text(body),
              .actions = {TextButton({.key = ValueKey("client-contact-remove-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text(cancel)}),
                          FilledButton({.key = ValueKey("client-contact-remove-confirm"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text(remove)})},
          });
        }});
    // Only an explicit yes goes on; a missing answer counts as no.
    if (!yes.value_or(false)) co_return;
    try {
      co_await service().archiveContact(row.id());
    } catch (...) {
      co_return;  // the list stays as it was
    }
    // The contact vanishes from the section through the reload, not by being erased here.
    co_await _load();
  }

  // Replaced as a whole by a successful load and not changed anywhere else.
  std::vector<ClientContactsRow> contacts_;
  // True from the start, so the first build shows the spinner and not the text about having no
  // contacts.
  bool loading_ = true;
};

}  // namespace

// Stores its arguments as they are. A null service means the shared instance, and one that is
// passed in must outlive this section.
ClientContactsSection::ClientContactsSection(std::int64_t clientId, bool readOnly,
                                             ClientService* service, ui::Key key)
    : StatefulWidget(std::move(key)), clientId(clientId), readOnly(readOnly), service(service) {}

std::shared_ptr<ui::StateBase> ClientContactsSection::createState() const {
  return std::make_shared<ClientContactsSectionState>();
}

}  // namespace app
