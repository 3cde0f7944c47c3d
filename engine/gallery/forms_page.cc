// The gallery's forms page: a form that validates on save, with the text field's options.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/text_input.h"
#include "engine/core/theme.h"
#include "engine/gallery/gallery_pages.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace {

using namespace ui;

// A validator returns a message when the value is wrong and nullopt when it is fine. The search
// finds no character other than a space in both "" and "   ", so both are refused.
std::optional<std::string> required(const std::string& v) {
  if (v.find_first_not_of(' ') == std::string::npos) return std::string("Required");
  return std::nullopt;
}

class FormsPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Form fields keep their own values and are reached together through form_. The plain fields, the
// checkbox tile and the switch tile sit among them, but their values live in this state's
// controllers and flags.
class FormsPageState : public State<FormsPage> {
 public:
  // Only fields whose text this page sets, at the start or later, get a controller here.
  void initState() override {
    date_ = TextEditingController::create();
    search_ = TextEditingController::create("Boiler service");
    busyText_ = TextEditingController::create("PN-40021");
  }
  Widget build(BuildContext&) override {
    // The form is centred and at most 560 wide, so its lines do not stretch across a wide window;
    // the scroll view takes care of a short one.
    return Scaffold({
        .appBar = AppBar({.title = Text("Forms")}),
        .body = SingleChildScrollView(
            {.child = Center(ConstrainedBox({
                 .constraints = {.maxWidth = 560},
                 .child =
                     Padding({.padding = EdgeInsets::all(16),
                              .child = Form({.key = form_,
                                             .invalidBannerText = "Some fields need your attention",
                                             .child = fields()})}),
             }))}),
    });
  }

 private:
  // Save and Reset look up form_.currentState() when pressed, not while building, because the
  // form's state exists only once the form has been put in the tree.
  Widget fields() {
    return Column({
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .spacing = 12,
        .children =
            {
                Row({.spacing = 12,
                     .children =
                         {FilledButton({.onPressed = [this] { save(); }, .child = Text("Save")}),
                          OutlinedButton({.onPressed = [this] { form_.currentState()->reset(); },
                                          .child = Text("Reset")})}}),
                FormBanner(),
                TextFormField({.decoration = {.labelText = "Name"}, .validator = required}),
                TextFormField({.decoration = {.labelText = "Email", .hintText = "name@example.com"},
                               .validator = [](const std::string& v) -> std::optional<std::string> {
                                 // A light check: "a@b" passes, and so does any other text with an
                                 // @. An empty field has none, so the email is required too.
                                 if (v.find('@') == std::string::npos)
                                   return std::string("Enter an email");
                                 return std::nullopt;
                               }}),
                TextFormField({.decoration = {.labelText = "Phone", .hintText = "(###) ###-####"},
                               .inputFormatters = {formatters::mask("(###) ###-####")},
                               .validator = [](const std::string& v) -> std::optional<std::string> {
                                 // The mask's punctuation is part of the value: "(555) 123-4567"
                                 // has ten digits and four other characters, 14 in all. A change
                                 // to the mask must change this number as well. An empty phone
                                 // field fails too.
                                 if (v.size() != 14) return std::string("Ten digits");
                                 return std::nullopt;
                               }}),
                TextFormField({.controller = date_,
                               .decoration = {.labelText = "Visit date",
                                              .suffixIcon = Icon(Icons::calendar_today)},
                               .readOnly = true,
                               .onTap = [this] { date_->setText("2026-12-16"); }}),
                TextFormField({.decoration = {.labelText = "Notes",
                                              .helperText = "Grows from two to five lines"},
                               .maxLines = 5,
                               .minLines = 2}),
                TextField(
                    {.controller = search_,
                     .decoration = {.labelText = "Search parts", .prefixIcon = Icon(Icons::search)},
                     .clearButton = true}),
                TextField({.controller = busyText_,
                           .decoration = {.labelText = "Part number"},
                           .busy = true}),
                TextField({.decoration = {.labelText = "Rate", .suffixText = "%"}}),
                CheckboxListTile({.value = taxParts_,
                                  .onChanged =
                                      [this](std::optional<bool> v) {
                                        // The checkbox reports an optional because it can have a
                                        // third, undecided state; that is stored as unticked.
                                        setState([&] { taxParts_ = v.value_or(false); });
                                      },
                                  .title = Text("Parts / materials"),
                                  .subtitle = Text("A tap anywhere on the row flips the box"),
                                  .controlAffinity = ListTileControlAffinity::leading}),
                SwitchListTile({.value = reminders_,
                                .onChanged = [this](bool v) { setState([&] { reminders_ = v; }); },
                                .title = Text("Visit reminders"),
                                .subtitle = Text("Sent the day before"),
                                .secondary = Icon(Icons::notifications)}),
                FormField<bool>(
                    {.validator = [](const bool& v) -> std::optional<std::string> {
                       // Only true passes, so the form cannot be saved until the box is ticked.
                       if (!v) return std::string("Accept the terms to go on");
                       return std::nullopt;
                     },
                     .builder =
                         [](FormFieldState<bool>& s) {
                           // A custom field has to draw its own error. The message appears under
                           // the checkbox when errorText() holds one; otherwise a nullptr takes
                           // its place.
                           return Column(
                               {.crossAxisAlignment = CrossAxisAlignment::start,
                                .children = {
                                    Row({.children = {Checkbox({.value = s.value(),
                                                                .onChanged =
                                                                    [&s](std::optional<bool> v) {
                                                                      // The value goes to the field's state and not to a
                                                                      // member of the page, since that is where the form's
                                                                      // validation reads it. The callback holds s by
                                                                      // reference and so relies on the field's state
                                                                      // living as long as the checkbox.
                                                                      s.didChange(
                                                                          v.value_or(false));
                                                                    }}),
                                                      Text("I accept the terms")}}),
                                    s.errorText()
                                        ? Text(
                                              *s.errorText(),
                                              {.style = TextStyle{.color = Theme::of(s.context())
                                                                               .colorScheme.error}})
                                        : nullptr,
                                }});
                         }}),
            },
    });
  }
  // Runs the form in two stages: every validator first, then the save.
  void save() {
    // A failed validation stops here, so the fields are not saved and the "Saved" message does not
    // appear.
    if (!form_.currentState()->validate()) return;
    form_.currentState()->save();
    (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text("Saved")}));
  }

  // Ties this state to the form built in build(). The save and reset actions depend on the same
  // key being passed to the Form there.
  GlobalKey<FormState> form_;
  // The visit date field is read-only, so its text comes from the tap handler, which writes a
  // fixed date through this controller.
  std::shared_ptr<TextEditingController> date_;
  std::shared_ptr<TextEditingController> search_;
  std::shared_ptr<TextEditingController> busyText_;
  // The two tiles are controlled: they show what these flags say, and a tap shows only because its
  // callback stores the new value in setState.
  bool taxParts_ = true;
  bool reminders_ = false;
};

std::shared_ptr<StateBase> FormsPage::createState() const {
  return std::make_shared<FormsPageState>();
}

const gallery::RegisterPage page("Forms", [] { return make<FormsPage>(); });

}  // namespace
