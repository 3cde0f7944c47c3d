/*
 * Draws a client form, keeps what is typed and picked, and saves it as one client. On opening, the
 * fields are filled from a stored client or from a typed name; texts then live in the controllers
 * and the other choices in members changed through setState, so that the form redraws. Saving
 * passes a running-save check, a permission gate and the validators before the values go to
 * saveClientSheet, and the row it yields becomes the result of the route being closed. The same
 * state serves the bottom sheet and the full page, which differ in their frame and in whether
 * closing is possible.
 */
#include "app/client_info/create_client/create_client_sheet.h"

#include <exception>
#include <vector>

#include "app/client_info/create_client/client_sheet_save.h"
#include "app/client_info/create_client/client_sheet_values.h"
#include "app/jobs/job_sheet_header.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/app_area.h"
#include "app/utils/field_checks.h"
#include "app/utils/text_format.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"
#include "platform/images/image_pick.h"

namespace app {

using namespace ui;

namespace {

constexpr char kTag[] = "CreateClientSheet";
constexpr char kRequired[] = "Required";
constexpr char kPhotoDeferred[] = "Client will be saved, but the photo could not upload yet.";
const IconData kCameraIcon{0xe412};    // photo_camera
const IconData kBusinessIcon{0xe0af};  // business
const IconData kGalleryIcon{0xe413};   // photo_library

// Installed by initState when the widget brings no pickPhoto of its own, so a test can put its own
// picker in this place.
base::Future<std::optional<images::EncodedImage>> pickFromFiles(PhotoSource) {
  // The desktop has neither a photo library nor a camera of its own: both are the file chooser.
  return images::pickImage({.title = "Choose a client photo", .maxSide = 1024, .jpegQuality = 85});
}

// Looks at the trimmed text, so three spaces count as empty. No value means the field is accepted;
// the text in the controller is left as typed.
std::optional<std::string> required(const std::string& text) {
  if (trimmedText(text).empty()) return std::string(kRequired);
  return std::nullopt;
}

// Lives from the opening of the form to its closing. The widget's arguments are read through
// widget(), while whatever the user can change is kept here.
class CreateClientSheetState : public State<CreateClientSheet> {
 public:
  // A stored client wins over a typed name: prefillName is looked at only when existingClient is
  // empty. With neither, the fields stay empty and the type stays individual.
  void initState() override {
    // The controllers are null pointers until here, so this has to come before the setText calls
    // below.
    for (auto* c :
         {&company_, &first_, &last_, &phone_, &email_, &street_, &city_, &state_, &zip_, &notes_})
      *c = TextEditingController::create();
    // One node per value of Field, since field() looks its node up by that number.
    for (auto& f : focus_) f = FocusNode::create();
    // A copy, so the missing picker can be filled in without changing the widget's own actions.
    actions_ = widget().actions;
    if (!actions_.pickPhoto) actions_.pickPhoto = pickFromFiles;
    if (const auto& row = widget().existingClient) {
      // The opening type comes from the stored type and the company name together: a "residential"
      // row with the company "Lee Homes" opens as a business.
      kind_ = clientKindOnOpening(row->clientType(), row->companyName());
      first_->setText(row->firstName());
      last_->setText(row->lastName().value_or(""));
      company_->setText(row->companyName().value_or(""));
      // Shown in the shape the field's formatter gives to typing: a stored "5551234567" appears as
      // "(555) 123-4567".
      phone_->setText(formatPhoneUs(row->phone()));
      email_->setText(row->email().value_or(""));
      street_->setText(row->street().value_or(""));
      city_->setText(row->city().value_or(""));
      state_->setText(row->state().value_or(""));
      zip_->setText(row->zip().value_or(""));
      notes_->setText(row->notes().value_or(""));
      // Kept even though no field shows it: input() hands it back on saving, so an edit without a
      // new picture does not lose the stored one.
      imageUrl_ = row->imageUrl();
      // Not awaited: the form opens with the switch on, and the stored choice is put in when it
      // arrives. A row without an id has nothing to look up by.
      if (row->id()) _loadMarketingOptOut(*row->id());
    } else if (widget().prefillName) {
      // The name also picks the type: "acme" opens as a business with that company name, while
      // "ann de la" opens as a person with first name "ann" and last name "de la".
      const ClientPrefill p = clientPrefillFromName(*widget().prefillName);
      kind_ = p.kind;
      company_->setText(p.companyName);
      first_->setText(p.firstName);
      last_->setText(p.lastName);
    }
  }

  // Flips the shared flag instead of releasing it. A save still running holds its own pointer to
  // the flag and can read false there after this state is gone.
  void dispose() override { *alive_ = false; }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // On the page, CreateClientWidget's Scaffold already paints the background, so the handle and
    // the rounded container below are for the bottom sheet alone.
    const bool page = widget().fullPage;
    std::vector<Widget> top;
    if (page) {
      top.push_back(SizedBox({.height = 8}));
    } else {
      top.push_back(
          Center(Container({.decoration = BoxDecoration{.color = theme.alternate(),
                                                        .borderRadius = BorderRadius::circular(2)},
                            .width = 40,
                            .height = 4,
                            .margin = EdgeInsets::symmetric(0, 10)})));
    }
    // The header stands outside the scrolling form, so Save and Close stay within reach however
    // far the fields are scrolled.
    top.push_back(make<JobSheetHeader>(
        _isEditing() ? "Edit Client" : "New Client", [this] { _close(); }, [this] { _save(); },
        saving_, _isEditing() ? "Save Changes" : "Save Client"));
    top.push_back(Divider({.height = 1}));
    // Takes the height left under the header, which gives the scroll view inside a bounded space
    // to scroll in.
    top.push_back(Expanded({.child = form(context)}));
    Widget body =
        Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(top)});
    if (page) return body;
    // show() makes the route's own background transparent, so the colour and the round top corners
    // come from here. The clip keeps the children from painting over the corners.
    return Container({
        .decoration = BoxDecoration{.color = theme.primaryBackground(),
                                    .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
        .clipBehavior = Clip::antiAlias,
        .child = std::move(body),
    });
  }

 private:
  bool _isEditing() const { return widget().existingClient.has_value(); }

  InputDecoration _dec(BuildContext& context, std::string hint) const {
    const auto& theme = WexloomTheme::of(context);
    return {.hintText = std::move(hint),
            .filled = true,
            .fillColor = theme.secondaryBackground(),
            .borderRadius = BorderRadius::circular(10),
            .isDense = true};
  }

  Widget _label(BuildContext& context, const std::string& text) const {
    const auto& theme = WexloomTheme::of(context);
    return Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 6),
                    .child = Text(text, {.style = theme.bodyMedium().merge({.fontWeight = 600})})});
  }

  // The order is the order in which the Next key walks the fields, and each value is an index into
  // focus_. A new entry needs a larger focus_ array, and kNotes must stay last because field()
  // treats it as the end of the walk.
  enum Field { kCompany, kFirst, kLast, kPhone, kEmail, kStreet, kCity, kState, kZip, kNotes };

  // Builds one text input and ties it to its controller and focus node. The key is what the tests
  // find it by, and an empty validator accepts any text.
  Widget field(BuildContext& context, Field which, const char* key,
               const std::shared_ptr<TextEditingController>& controller, std::string hint,
               std::function<std::optional<std::string>(const std::string&)> validator = {},
               std::vector<TextInputFormatter> formatters = {},
               TextInputType keyboard = TextInputType::text) {
    // Notes ends the form: it is two lines high and its keyboard action is Done, where the others
    // are one line high and offer Next.
    const bool last = which == kNotes;
    return TextFormField({
        .key = ValueKey(key),
        .controller = controller,
        .focusNode = focus_[which],
        .decoration = _dec(context, std::move(hint)),
        .maxLines = last ? 2 : 1,
        .minLines = last ? std::optional<int>(2) : std::nullopt,
        .inputFormatters = std::move(formatters),
        .textInputAction = last ? TextInputAction::done : TextInputAction::next,
        .keyboardType = keyboard,
        .validator = std::move(validator),
        .onEditingComplete =
            [this, which] {
              // Without this return the step below would ask for focus_[10], one past the end of
              // the array.
              if (which == kNotes) {
                focus_[kNotes]->unfocus();
                return;
              }
              // For example, the phone field (3) passes the focus to focus_[4], the email field.
              // The walk only goes forward and kCompany is first, so it never lands on the company
              // field while that is hidden.
              focus_[which + 1]->requestFocus();
            },
    });
  }

  // Runs again after every setState and builds the inputs anew. Typed text survives because the
  // controllers are members, not part of the built widgets.
  Widget form(BuildContext& context) {
    const bool business = kind_ == ClientKind::business;
    const auto* strings = Localizations::of<AppLocalizations>(context);
    // When no localizations are found, strings is null and the checks are asked for their
    // non-Spanish messages.
    const bool spanish = strings && strings->isSpanish();
    std::vector<Widget> children;
    children.push_back(_photoSection(context));
    children.push_back(_label(context, "Client type"));
    children.push_back(_clientTypeToggle(context));
    // For a person the company field is not built, so its "Required" cannot block a save. Its text
    // stays in company_ and returns when the type is switched back.
    if (business) {
      children.push_back(_label(context, "Company name *"));
      children.push_back(field(context, kCompany, "company-field", company_,
                               "e.g. Downtown Builders LLC", required));
    }
    auto column = [](std::vector<Widget> parts) {
      return Column(
          {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(parts)});
    };
    // A person must have a first name; for a business it names a contact and may stay empty. The
    // nullptr becomes an empty validator, so a "Required" shown there goes away when the type is
    // switched to business.
    children.push_back(Row({
        .crossAxisAlignment = CrossAxisAlignment::start,
        .spacing = 12,
        .children = {Expanded(
                         {.child = column(
                              {_label(context, business ? "Contact first name" : "First name *"),
                               field(context, kFirst, "first-name-field", first_, "First name",
                                     business ? nullptr : required)})}),
                     Expanded({.child = column({_label(context, "Last name"),
                                                field(context, kLast, "last-name-field", last_,
                                                      "Last name")})})},
    }));
    // The phone formatter rewrites the text while it is typed and the check sees the result: "555"
    // becomes "(555" and is refused on saving. Both fields may be left empty.
    children.push_back(Row({
        .crossAxisAlignment = CrossAxisAlignment::start,
        .spacing = 12,
        .children = {Expanded(
                         {.child = column({_label(context, "Phone"),
                                           field(context, kPhone, "phone-field", phone_,
                                                 "(555) 000-0000 or +1 \u2026", phoneCheck(spanish),
                                                 {UsPhoneInputFormatter{}}, TextInputType::phone)})}),
                     Expanded({.child = column({_label(context, "Email"),
                                                field(context, kEmail, "email-field", email_,
                                                      "name@example.com", emailCheck(spanish), {},
                                                      TextInputType::email)})})},
    }));
    children.push_back(_label(context, "Street address"));
    children.push_back(field(context, kStreet, "street-field", street_, "123 Main St"));
    // City gets a larger share of the width than the two short fields. State is put in capitals
    // while typed, so "tx" turns into "TX". ZIP asks for a number keyboard but has no formatter,
    // so a longer code such as "75201-4410" can be entered.
    children.push_back(Row({
        .crossAxisAlignment = CrossAxisAlignment::start,
        .spacing = 12,
        .children = {Expanded(
                         {.flex = 3,
                          .child = column({_label(context, "City"),
                                           field(context, kCity, "city-field", city_, "City")})}),
                     Expanded({.child = column({_label(context, "State"),
                                                field(context, kState, "state-field", state_,
                                                      "State", {}, {formatters::upperCase()})})}),
                     Expanded({.child = column({_label(context, "ZIP"),
                                                field(context, kZip, "zip-field", zip_, "ZIP",
                                                      postalCodeCheck(spanish), {},
                                                      TextInputType::number)})})},
    }));
    children.push_back(_label(context, "Notes"));
    children.push_back(
        field(context, kNotes, "notes-field", notes_, "Any notes about this client\u2026"));
    children.push_back(_marketingSwitch(context));
    children.push_back(SizedBox({.height = 24}));
    // One Form holds the inputs, and its key is how _save() reaches them to validate them
    // together.
    return SingleChildScrollView({
        .key = ValueKey("client-form"),
        .padding = EdgeInsets::fromLTRB(16, 12, 16, 16),
        .child = Form({.key = formKey_,
                       .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .children = std::move(children)})}),
    });
  }

  // A picture picked in this session comes before the stored one, so a replacement is seen at
  // once, before anything is saved. No value leaves the avatar without an image.
  std::optional<ImageSource> _avatarProvider() const {
    if (photo_)
      return ImageSource{.kind = ImageSource::Kind::memory,
                         .bytes = std::make_shared<const std::vector<std::uint8_t>>(
                             photo_->bytes.begin(), photo_->bytes.end())};
    // The dereference relies on isBlankDisplayValue being true for an unset address as well as for
    // a blank one.
    if (!isBlankDisplayValue(imageUrl_))
      return ImageSource{.kind = ImageSource::Kind::network, .path = *imageUrl_};
    return std::nullopt;
  }

  Widget _photoSection(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Must test the same two sources as _avatarProvider(); otherwise the texts could offer to add
    // a photo while one is showing.
    const bool hasPicture = photo_ || !isBlankDisplayValue(imageUrl_);
    // The small round mark on the avatar: a camera normally, a spinner while a picture is being
    // chosen or loaded.
    Widget badge = Container({
        .alignment = Alignments::center,
        .decoration =
            BoxDecoration{.color = theme.primary(),
                          .border = Border::all({.color = theme.secondaryBackground(), .width = 2}),
                          .borderRadius = BorderRadius::circular(13)},
        .width = 26,
        .height = 26,
        .child =
            picking_
                ? SizedBox({.width = 12,
                            .height = 12,
                            .child = CircularProgressIndicator({.key = ValueKey("photo-picking"),
                                                                .color = Colors::white,
                                                                .strokeWidth = 2})})
                : Icon(kCameraIcon, {.size = 14, .color = Colors::white}),
    });
    // Shared by the avatar and the button, so both stop reacting while a pick is under way: an
    // empty function leaves them nothing to call.
    const auto pick =
        picking_ ? std::function<void()>() : std::function<void()>([this] { _pickPhoto(); });
    return Padding({
        .padding = EdgeInsets::fromLTRB(0, 4, 0, 4),
        .child = Row({
            .spacing = 16,
            .children =
                {InkWell({.key = ValueKey("photo-avatar"),
                          .onTap = pick,
                          .borderRadius = BorderRadius::circular(36),
                          .child = CircleAvatar({.radius = 36,
                                                 .backgroundImage = _avatarProvider(),
                                                 .badge = std::move(badge)})}),
                 Expanded(
                     {.child = Column({
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children =
                              {Text("Profile picture",
                                    {.style = theme.titleSmall().merge({.fontWeight = 600})}),
                               Text(hasPicture
                                        ? "Tap the photo to replace it."
                                        : "Add a photo so your team recognizes this client.",
                                    {.style = theme.bodySmall().merge(
                                         {.color = theme.secondaryText()})}),
                               TextButton(
                                   {.key = ValueKey("photo-button"),
                                    .onPressed =
                                        pick,
                                    .child =
                                        Text(hasPicture ? "Change photo" : "Add photo")})},
                      })})},
        }),
    });
  }

  // One of the two cards of the type switch. A tap changes kind_ and nothing else, and the redraw
  // then moves the highlight and swaps the fields. The chosen card carries a check mark under its
  // own key with "-check" added, such as "type-business-check"; the other keeps an empty box of
  // the same 18 width, so the text does not shift.
  Widget typeChoice(BuildContext& context, ClientKind kind, const char* key, IconData icon,
                    const char* title, const char* subtitle) {
    const auto& theme = WexloomTheme::of(context);
    const bool chosen = kind_ == kind;
    const Color fg = chosen ? Colors::white : theme.primaryText();
    return Expanded(
        {.child = InkWell({
             .key = ValueKey(key),
             .onTap = [this, kind] { setState([&] { kind_ = kind; }); },
             .borderRadius = BorderRadius::circular(12),
             .child = Container({
                 .padding = EdgeInsets::all(12),
                 .decoration =
                     BoxDecoration{.color = chosen ? theme.primary() : theme.secondaryBackground(),
                                   .border = Border::all(
                                       {.color = chosen ? theme.primary() : theme.alternate()}),
                                   .borderRadius = BorderRadius::circular(12)},
                 .child = Row({
                     .spacing = 10,
                     .children =
                         {Icon(icon, {.size = 22, .color = fg}),
                          Expanded(
                              {.child = Column(
                                   {.crossAxisAlignment = CrossAxisAlignment::start,
                                    .children =
                                        {Text(title,
                                              {.style = theme.bodyMedium().merge(
                                                   {.color = fg, .fontWeight = 600})}),
                                         Text(subtitle,
                                              {.style = theme.bodySmall().merge(
                                                   {.color = chosen ? Colors::white : theme.secondaryText()})})}})}),
                          chosen ? Icon(Icons::check_circle,
                                        {.key = ValueKey(std::string(key) + "-check"),
                                         .size = 18,
                                         .color = Colors::white})
                                 : SizedBox({.width = 18})},
                 }),
             }),
         })});
  }

  Widget _clientTypeToggle(BuildContext& context) {
    return Row({.spacing = 12,
                .children = {typeChoice(context, ClientKind::individual, "type-individual",
                                        Icons::person, "Individual", "Homeowner / person"),
                             typeChoice(context, ClientKind::business, "type-business",
                                        kBusinessIcon, "Business", "Company / org")}});
  }

  // The switch reports its new value, while a tap on the rest of the row turns the current one
  // over. Either way only the member changes; it is handed over with the rest on saving.
  Widget _marketingSwitch(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return Padding({
        .padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
        .child = ListTile({
            .title = Text("Allow marketing emails"),
            .subtitle = Text("Campaigns and review emails. SMS still follows contact preference.",
                             {.style = theme.bodySmall()}),
            .trailing =
                Switch({.key = ValueKey("marketing-switch"),
                        .value = allowMarketing_,
                        .onChanged = [this](bool v) { setState([&] { allowMarketing_ = v; }); },
                        .activeColor = theme.primary()}),
            .onTap = [this] { setState([&] { allowMarketing_ = !allowMarketing_; }); },
        }),
    });
  }

  // Looks the messenger up through this state's context, so it may only be called while the form
  // is still on screen.
  void showSnack(const std::string& message) {
    (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(message)}));
  }

  // Without an answer the switch is left as it stands instead of being turned off.
  Task<> _loadMarketingOptOut(std::int64_t id) {
    auto allows = co_await loadClientAllowsMarketing(ClientSheetContext::current(), id);
    if (allows) setState([&] { allowMarketing_ = *allows; });
  }

  // Asks for the source, then for the picture. picking_ covers both waits, and a chosen picture
  // stays in memory until the form is saved.
  Task<> _pickPhoto() {
    // The handlers are already emptied by a redraw; this also stops a second tap that arrives
    // before that redraw.
    if (picking_) co_return;
    setState([&] { picking_ = true; });
    // Completes with the tapped source, or with nothing when the choice is dismissed.
    auto source = co_await showModalBottomSheet<PhotoSource>(
        context(), {.builder = [](BuildContext& c) -> Widget {
          return Padding(
              {.padding = EdgeInsets::symmetric(0, 8),
               .child = Column({
                   .mainAxisSize = MainAxisSize::min,
                   .children =
                       {ListTile({.key = ValueKey("pick-gallery"),
                                  .leading = Icon(kGalleryIcon),
                                  .title = Text("Choose from gallery"),
                                  .onTap = [&c] { Navigator::pop(c, PhotoSource::gallery); }}),
                        ListTile({.key = ValueKey("pick-camera"),
                                  .leading = Icon(kCameraIcon),
                                  .title = Text("Take a photo"),
                                  .onTap = [&c] { Navigator::pop(c, PhotoSource::camera); }})},
               })});
        }});
    // A dismissed choice skips straight to clearing the flag, and the picker is never called.
    if (source) {
      std::exception_ptr failure;
      try {
        auto picked = co_await actions_.pickPhoto(*source);
        // No picture means the picker was cancelled; the one already shown is then kept.
        if (picked) setState([&] { photo_ = std::move(*picked); });
      } catch (...) {
        failure = std::current_exception();
      }
      // The earlier picture, if there was one, is untouched by a failed pick and stays on the
      // avatar.
      if (failure) showSnack("Could not pick photo: " + base::describeError(failure));
    }
    // Reached after a dismissal, a pick and a failure alike, since the picker's exceptions are
    // caught above. Were it skipped, the avatar and the button would stay dead.
    setState([&] { picking_ = false; });
  }

  // Gathers the form as it stands, with the texts exactly as the fields hold them. The company
  // name is included even for a person, so the save must go by kind. imageUrl is the address the
  // client had on opening; a newly picked picture travels separately.
  ClientFormInput input() const {
    ClientFormInput in;
    in.kind = kind_;
    in.companyName = company_->text();
    in.firstName = first_->text();
    in.lastName = last_->text();
    in.phone = phone_->text();
    in.email = email_->text();
    in.street = street_->text();
    in.city = city_->text();
    in.state = state_->text();
    in.zip = zip_->text();
    in.notes = notes_->text();
    in.imageUrl = imageUrl_;
    return in;
  }

  // Checks from the cheapest to the most visible, then saves and closes. Every refusal returns
  // before saving_ is set, so the form stays usable.
  Task<> _save() {
    // A second tap during a running save would otherwise create the client twice.
    if (saving_) co_return;
    // Asked before validation, so a user without the right is told that and not sent to fill in a
    // missing field first. It applies to new clients as well as to edits.
    if (!RecordEditGate::allow(context(), AppArea::navClients, "clients")) co_return;
    // Shows each refused field's message beside it; the typing is kept.
    if (!formKey_.currentState()->validate()) co_return;
    setState([&] { saving_ = true; });
    std::optional<GetClientsRow> saved;
    std::exception_ptr failure;
    // The save runs to its end even when the sheet closes meanwhile; only then the message would
    // have nowhere to go.
    auto alive = alive_;
    try {
      // The values are copied at this moment, so typing during the save does not alter what is
      // written. The opening row goes along, so an edit is written back to the same client and not
      // as a second one.
      saved = co_await saveClientSheet(ClientSheetContext::current(),
                                       {.input = input(),
                                        .existing = widget().existingClient,
                                        .photo = photo_,
                                        .allowMarketingEmails = allowMarketing_},
                                       {.onPhotoDeferred = [this, alive] {
                                         // The state may be gone by the time this is called. The
                                         // copied flag is read first, because showSnack needs a
                                         // live context.
                                         if (*alive) showSnack(kPhotoDeferred);
                                       }});
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // The failure is logged and shown, and then saving_ is cleared so that the user can try
      // again with the typing still in place.
      AppLogger::error(kTag, "Save failed", failure);
      showSnack("Failed to save: " + base::describeError(failure));
      setState([&] { saving_ = false; });
      co_return;
    }
    // saving_ stays true on success: nothing can start another save while the route is closing.
    // closeWith() clears it only where the page stays open.
    closeWith(std::move(saved));
  }

  // Ends a successful save by handing the row to whoever opened the form.
  void closeWith(std::optional<GetClientsRow> row) {
    // A page opened as the first screen has nowhere to go back to: it stays, ready again.
    if (widget().fullPage && !Navigator::canPop(context())) {
      setState([&] { saving_ = false; });
      return;
    }
    // Left empty when there is no row, which reaches the caller as "none", the same as closing
    // without saving.
    std::any result;
    if (row) result = std::move(*row);
    // A save can finish while something else, such as the photo choice, lies on top. A pop would
    // close that route and give it the client, so this form's own route is taken out from beneath
    // it instead.
    auto* route = ModalRoute::of(context());
    if (!route || route->isCurrent()) {
      Navigator::pop(context(), std::move(result));
      return;
    }
    Navigator::of(context()).removeRoute(route, std::move(result));
  }

  // Leaves without a result, so the caller receives none. Typed text is dropped, but a save that
  // is already running is not stopped.
  void _close() {
    if (widget().fullPage) {
      if (Navigator::canPop(context())) Navigator::pop(context());
      return;
    }
    Navigator::pop(context());
  }

  CreateClientSheetActions actions_;
  ClientKind kind_ = ClientKind::individual;
  // True from a passed validation until the save fails, or until it succeeds on a page that cannot
  // close.
  bool saving_ = false;
  bool picking_ = false;
  // A new client starts with marketing emails allowed; for a stored one this holds until the
  // lookup answers.
  bool allowMarketing_ = true;
  // The stored picture's address, set on opening and not changed afterwards, not even by picking a
  // new picture.
  OptText imageUrl_;
  // The picture picked in this session, not yet stored anywhere; empty when none was picked.
  std::optional<images::EncodedImage> photo_;
  GlobalKey<FormState> formKey_;
  std::shared_ptr<TextEditingController> company_, first_, last_, phone_, email_, street_, city_,
      state_, zip_, notes_;
  // Indexed by Field, whose ten values this size must match.
  std::shared_ptr<FocusNode> focus_[10];
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

CreateClientSheet::CreateClientSheet(std::optional<GetClientRow> existingClient,
                                     std::optional<std::string> prefillName, bool fullPage,
                                     CreateClientSheetActions actions, Key key)
    : StatefulWidget(std::move(key)),
      existingClient(std::move(existingClient)),
      prefillName(std::move(prefillName)),
      fullPage(fullPage),
      actions(std::move(actions)) {}

std::shared_ptr<StateBase> CreateClientSheet::createState() const {
  return std::make_shared<CreateClientSheetState>();
}

// Completes when the sheet closes, by whichever way. The sheet is opened with fullPage false, so
// it draws its own background and handle.
base::Future<std::optional<GetClientsRow>> CreateClientSheet::show(
    BuildContext& context, std::optional<GetClientRow> existingClient,
    std::optional<std::string> prefillName) {
  return showModalBottomSheet<GetClientsRow>(
      context, {.builder =
                    [existingClient, prefillName](BuildContext&) {
                      // The client and the name are captured by value above because the builder
                      // can run after show() has returned, when its arguments no longer exist.
                      return makeModalSheetSafeArea(
                          {.child = make<CreateClientSheet>(existingClient, prefillName),
                           .heightFactor = 0.92,
                           .fixedHeight = true});
                    },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent});
}

CreateClientWidget::CreateClientWidget(CreateClientSheetActions actions, Key key)
    : StatelessWidget(std::move(key)), actions(std::move(actions)) {}

// Passes neither a client nor a name, so the page always creates and starts empty. The true
// argument selects the page layout and its cautious closing.
Widget CreateClientWidget::build(BuildContext& context) const {
  const auto& theme = WexloomTheme::of(context);
  return Scaffold({.body = make<CreateClientSheet>(std::nullopt, std::nullopt, true, actions),
                   .backgroundColor = theme.primaryBackground()});
}

}  // namespace app
