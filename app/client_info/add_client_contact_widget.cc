/*
 * Builds a scrolling form for one new contact and hands its texts to the client service. The build
 * method lays out the fields through one helper, which ties each to a controller and focus node
 * kept in the state, so typed text outlives rebuilds. The controllers are created without the
 * route's values, which enter a field only when Enter is pressed in it. Submitting needs a client
 * id first, then a name, then a form that validates; after that the service is awaited and the
 * screen pops itself on success. A saving flag shared by the button and the submit task keeps a
 * second save from starting.
 */
#include "app/client_info/add_client_contact_widget.h"

#include <limits>
#include <string>
#include <utility>

#include "app/services/clients/client_service.h"
#include "app/utils/field_checks.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/future.h"
#include "engine/core/focus.h"
#include "engine/core/framework_errors.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/form.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

namespace {

using namespace ui;

constexpr const char* kPhonePattern = "(###) ###-####";

// What one text field needs across rebuilds. The default initializers run for each Field object,
// so no two fields share a controller or focus node.
struct Field {
  std::shared_ptr<TextEditingController> controller = TextEditingController::create();
  // The lambda is called on the spot, so the option is set on the node before any widget sees it.
  std::shared_ptr<FocusNode> focus = [] {
    auto node = FocusNode::create();
    node->unfocusOnTapOutside = true;
    return node;
  }();
};

// Lives longer than the widget values it is built from, so the controllers, the form key and the
// saving flag belong here and not in the widget.
class AddClientContactState : public State<AddClientContactWidget> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& a = widget().args;
    // The back button's lambda copies this pointer and uses it when pressed, long after build has
    // returned.
    BuildContext* ctx = &context;
    TextStyle title = theme.titleMedium();
    return Scaffold({
        .appBar = AppBar({.leading = IconButton({.key = ValueKey("add-contact-back"),
                                                 .onPressed = [ctx] { Navigator::pop(*ctx); },
                                                 .tooltip = "Back",
                                                 .child = Icon(Icons::arrow_back)}),
                          .automaticallyImplyLeading = false}),
        .body = SingleChildScrollView({
            .padding = EdgeInsets::all(16),
            .child = Form({.key = form_, .child = Column({
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .spacing = 16,
                .children =
                    {Card({.child = Padding({
                               .padding = EdgeInsets::all(16),
                               .child = Column({.spacing = 12,
                                                .children = {CircleAvatar(
                                                                 {.radius = 50,
                                                                  .child = Icon(Icons::person,
                                                                                {.size = 56})}),
                                                             Text("Client Name", {.style = title})}}),
                           })}),
                     field("add-contact-name", name_, "Name", "Enter contact's name",
                           a.clientContactNameTextField, {formatters::capitalizeWords()}),
                     field("add-contact-address", address_, "Address (Optional)",
                           "Enter contact's address", a.clientContactAddressTextField,
                           {formatters::capitalizeWords()}),
                     field("add-contact-email", email_, "Email (Optional)",
                           "Enter contact's email", a.clientContactEmailTextField, {}, false,
                           TextInputType::email, emailCheck(false)),
                     field("add-contact-phone", phone_, "Phone Number (Optional)",
                           "Enter contact's phone number", a.clientContactPhoneNumberTextField,
                           {formatters::mask(kPhonePattern)}, /*reformatOnEnter=*/true,
                           TextInputType::phone, phoneCheck(false)),
                     SizedBox({.width = std::numeric_limits<double>::infinity(),
                               .child = FilledButton({
                                   .key = ValueKey("add-contact-submit"),
                                   .onPressed = [this] {
                                     // The callback stays set while a save runs but then does
                                     // nothing; the spinner below replaces the label at the same
                                     // time.
                                     if (!saving_) _submit();
                                   },
                                   .child = saving_ ? SizedBox({.width = 20,
                                                                .height = 20,
                                                                .child = CircularProgressIndicator()})
                                                    : Text("Add Client Contact"),
                               })})},
            })}),
        }),
    });
  }

 private:
  // Looked up anew at each call: the widget's service if one was given, else the shared instance.
  ClientService& service() {
    return widget().service ? *widget().service : ClientService::instance();
  }

  // Enter brings back the route's value for the field as given; the phone is laid into its
  // pattern again.
  Widget field(const char* key, const Field& f, const char* label, const char* hint,
               const std::optional<std::string>& routeValue,
               std::vector<TextInputFormatter> formats, bool reformatOnEnter = false,
               TextInputType keyboard = TextInputType::text, FieldCheck check = {}) {
    // The submit lambda below copies this shared pointer, so it keeps the controller alive by
    // itself.
    auto controller = f.controller;
    // Empty unless asked for, so Enter puts back a name such as "acme ltd" without capitalizing
    // it. The phone keeps its mask here, so a route value of 5551234567 comes back as (555)
    // 123-4567.
    std::vector<TextInputFormatter> again = reformatOnEnter ? formats
                                                            : std::vector<TextInputFormatter>{};
    return TextFormField({.key = ValueKey(key),
                      .controller = controller,
                      .focusNode = f.focus,
                      .decoration = {.labelText = label,
                                     .hintText = hint,
                                     .borderRadius = BorderRadius::circular(8)},
                      .inputFormatters = formats,
                      .keyboardType = keyboard,
                      .validator = std::move(check),
                      .onSubmitted = [controller, routeValue, again](const std::string&) {
                        // Without a route value Enter leaves the typed text alone. An empty string
                        // still counts as a value and clears the field.
                        if (!routeValue) return;
                        TextEditingValue next{*routeValue, TextSelection::collapsed(
                                                               static_cast<int>(routeValue->size()))};
                        // The formatters get the field's present value as the old one and the
                        // route's value as the new one, just as if the user had replaced the text.
                        next = applyFormatters(again, controller->value(), next);
                        controller->setText(next.text);
                      }});
  }

  // The bar's future is dropped on purpose, so the caller goes on without waiting for the four
  // seconds to pass.
  void snack(const char* text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  // Checks from the cheapest to the fullest and returns at the first failure, leaving the typed
  // text in place. Nothing reaches the service until all the checks have passed.
  Task<> _submit() {
    // Copied into the coroutine, so the id used after the checks is the one tested here.
    const auto client = widget().args.clientContactID;
    if (!client) {
      snack("Missing client. Open this screen from a client.");
      co_return;
    }
    // Trimmed before the test, so a name of blanks alone counts as missing. The name field has no
    // validator of its own, which is why it is checked here and not by the form.
    const std::string name = trimmedText(name_.controller->text());
    if (name.empty()) {
      snack("Name is required.");
      co_return;
    }
    // An e-mail or phone no one could use stays on the screen with its reason.
    if (!form_.currentState() || !form_.currentState()->validate()) co_return;
    // Set before the wait begins, so a tap during the save finds the flag up. The early returns
    // above come before it and need no reset.
    setState([&] { saving_ = true; });
    try {
      // The order is name, e-mail, phone, address, which differs from the order on the screen; all
      // are strings, so a swap would compile unnoticed. A blank optional field goes out as an
      // empty string.
      co_await service().saveContact(*client, name, trimmedText(email_.controller->text()),
                                     trimmedText(phone_.controller->text()),
                                     trimmedText(address_.controller->text()));
    } catch (...) {
      // Clearing the flag brings the label back and lets the user submit again with the same text.
      // The screen stays open because the pop below is never reached.
      setState([&] { saving_ = false; });
      reportFrameworkError(std::current_exception());
      co_return;
    }
    // Done before the pop, while this state is still part of the screen.
    setState([&] { saving_ = false; });
    Navigator::pop(context());
  }

  // Text is read from these controllers at submit time; no other copy of the input is kept.
  Field name_, address_, email_, phone_;
  // Links the submit task to the Form that build creates. Its current state is null while no such
  // form is mounted, hence the null test before validating.
  GlobalKey<FormState> form_;
  // True from just before the service call until it returns or throws; it drives both the tap
  // guard and the spinner.
  bool saving_ = false;
};

}  // namespace

// In the initializers the inner names are the parameters and the outer ones the members. The
// service is kept as a plain pointer and not owned, so it has to outlive the widget and its state.
AddClientContactWidget::AddClientContactWidget(AddClientContactArgs args, ClientService* service,
                                               ui::Key key)
    : StatefulWidget(std::move(key)), args(std::move(args)), service(service) {}

std::shared_ptr<ui::StateBase> AddClientContactWidget::createState() const {
  return std::make_shared<AddClientContactState>();
}

}  // namespace app
