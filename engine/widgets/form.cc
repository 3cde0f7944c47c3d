/*
 * Implements the form's state, the inherited scope that leads fields to it, the banner and the
 * text field. A field looks up the nearest FormState in initState and registers there; validate,
 * save and reset then walk the registered fields in tree order. The banner message lives in
 * FormState and is copied into a new Form scope on each build, which is how a change reaches the
 * banner widget. A text field keeps its value in step with a controller: edits arrive through
 * onChanged, text set by code through a listener.
 */
#include "engine/widgets/form.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/localizations.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"

namespace ui {

std::shared_ptr<StateBase> FormWidget::createState() const {
  return std::make_shared<FormState>();
}

Widget Form(FormProps p) {
  return make<FormWidget>(std::move(p));
}

// Uses findInherited, which creates no dependency, because fields call this from initState, where
// depending on an inherited widget is not allowed.
FormState* Form::maybeOf(BuildContext& context) {
  const Form* scope = context.findInherited<Form>();
  return scope ? scope->state_ : nullptr;
}

FormState& Form::of(BuildContext& context) {
  FormState* state = maybeOf(context);
  if (!state) throw std::logic_error("Form::of: no Form above this context");
  return *state;
}

// The scope gets its own copy of banner_, so updateShouldNotify can compare the old message with
// the new one.
Widget FormState::build(BuildContext&) {
  return std::make_shared<const class Form>(this, banner_, widget().props.child);
}

// Registering the same field twice keeps one entry. The pointers are not owned, so a field must
// unregister in its dispose.
void FormState::registerField(FormFieldStateBase* field) {
  if (std::find(fields_.begin(), fields_.end(), field) == fields_.end()) fields_.push_back(field);
}

void FormState::unregisterField(FormFieldStateBase* field) {
  fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
}

void FormState::fieldDidChange() {
  if (widget().props.onChanged) widget().props.onChanged();
}

// Fields register as they mount, so a field shown later registers after the ones below it:
// the tree gives the order the user sees.
std::vector<FormFieldStateBase*> FormState::fieldsInTreeOrder() const {
  // Fields that are not mounted return a null element and are left out of the result.
  std::unordered_map<const Element*, FormFieldStateBase*> byElement;
  for (auto* f : fields_)
    if (const Element* e = f->fieldElement()) byElement[e] = f;
  std::vector<FormFieldStateBase*> ordered;
  // Visits parents before children and goes on below a matched field. Fields of a nested form are
  // not in the map, since they registered with that nearer form.
  std::function<void(Element&)> walk = [&](Element& e) {
    if (auto it = byElement.find(&e); it != byElement.end()) ordered.push_back(it->second);
    e.visitChildren(walk);
  };
  context().element().visitChildren(walk);
  return ordered;
}

bool FormState::validate() {
  auto self = shared_from_this();  // a validator may rebuild the parent
  FormFieldStateBase* firstInvalid = nullptr;
  // f->validate() stands first in the condition so that it runs for every field; with the operands
  // swapped, fields after the first invalid one would show no error.
  for (auto* f : fieldsInTreeOrder())
    if (!f->validate() && !firstInvalid) firstInvalid = f;
  // A validator may have taken the form out of the tree; the answer still holds, but there is no
  // banner or focus left to update.
  if (!mounted()) return !firstInvalid;
  const std::string& text = widget().props.invalidBannerText;
  // Stays empty when all fields are valid or no banner text is given, so a message from showBanner
  // is removed by the next validate too.
  std::optional<std::string> banner;
  if (firstInvalid && !text.empty()) banner = text;
  if (banner != banner_) setState([&] { banner_ = std::move(banner); });
  if (firstInvalid)
    if (auto node = firstInvalid->fieldFocusNode()) node->requestFocus();
  return !firstInvalid;
}

void FormState::save() {
  for (auto* f : fieldsInTreeOrder()) f->save();
}

bool FormState::validateAndSave() {
  auto self = shared_from_this();  // an onSaved may close the page
  if (!validate()) return false;
  save();
  return true;
}

void FormState::reset() {
  for (auto* f : fieldsInTreeOrder()) f->reset();
  clearBanner();
}

void FormState::showBanner(std::string message) {
  setState([&] { banner_ = std::move(message); });
}

void FormState::clearBanner() {
  if (banner_) setState([&] { banner_.reset(); });
}

namespace {

class FormBannerWidget : public StatelessWidget {
 public:
  explicit FormBannerWidget(FormBannerProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  FormBannerProps props;
  Widget build(BuildContext& c) const override {
    // Depending on the scope, rather than just finding it, rebuilds this widget when the message
    // changes.
    const class Form* scope = c.dependOnInherited<class Form>();
    if (!scope || !scope->banner()) return SizedBoxShrink();
    const ColorScheme& cs = Theme::of(c).colorScheme;
    return Container(
        {.padding = EdgeInsets::symmetric(16, 12),
         .decoration = BoxDecoration{.color = cs.error.withOpacity(0.12),
                                     .border = Border::all({cs.error, 1}),
                                     .borderRadius = BorderRadius::circular(8)},
         .child = Row(
             {.spacing = 12,
              .children = {
                  Icon(props.icon.value_or(Icons::error_outline), {.size = 20, .color = cs.error}),
                  Expanded({.child = Text(*scope->banner(),
                                          {.style = TextStyle{.color = cs.error}})})}})});
  }
};

class TextFormFieldWidget : public FormFieldWidget<std::string> {
 public:
  // The base is initialised before the field member, so p is copied from first and moved last.
  explicit TextFormFieldWidget(TextFormFieldProps p)
      : FormFieldWidget<std::string>({.key = p.key,
                                      .initialValue = p.initialValue,
                                      .validator = p.validator,
                                      .onSaved = p.onSaved,
                                      .autovalidateMode = p.autovalidateMode,
                                      .enabled = p.enabled,
                                      .focusNode = p.focusNode}),
        field(std::move(p)) {}
  TextFormFieldProps field;
  std::shared_ptr<StateBase> createState() const override;
};

class TextFormFieldState : public FormFieldState<std::string> {
 public:
  // The order matters: the base initState calls initialValue() and may validate at once, so
  // initial_ and requiredText_ must be set before it.
  void initState() override {
    const auto& f = textWidget().field;
    controller_ = f.controller ? f.controller : TextEditingController::create(f.initialValue);
    focus_ = f.focusNode ? f.focusNode : FocusNode::create();
    // Read from the controller, so reset returns to a given controller's text at mount, not to the
    // initialValue property.
    initial_ = controller_->text();
    requiredText_ = engineTextsAt(context()).requiredFieldText;
    FormFieldState<std::string>::initState();
    listen();
  }
  // A new widget without a controller or focus node keeps the ones in use. On a swap the listener
  // moves along, and the value takes the new text if it differs.
  void didUpdateWidget(const FormFieldWidget<std::string>& old) override {
    FormFieldState<std::string>::didUpdateWidget(old);
    const auto& f = textWidget().field;
    if (f.controller && f.controller != controller_) {
      controller_->removeListener(listener_);
      controller_ = f.controller;
      listen();
      if (controller_->text() != value()) setValue(controller_->text());
    }
    if (f.focusNode && f.focusNode != focus_) focus_ = f.focusNode;
  }
  void dispose() override {
    // A caller's controller can outlive this state, and the listener captures this, so it has to
    // go.
    controller_->removeListener(listener_);
    FormFieldState<std::string>::dispose();
  }
  std::shared_ptr<FocusNode> fieldFocusNode() const override { return focus_; }

  Widget build(BuildContext& c) override {
    // Read again here, where depending is allowed, so the text follows a change of locale. It
    // precedes the base build, which may ask ownProblem for it.
    requiredText_ = EngineLocalizations::of(c).requiredFieldText;
    (void)FormFieldState<std::string>::build(c);  // keeps an autovalidated error current
    const auto& f = textWidget().field;
    InputDecoration decoration = f.decoration;
    // The field's own error replaces one given in the decoration; without one, the caller's stays.
    if (errorText()) decoration.errorText = errorText();
    return TextField({.controller = controller_,
                      .focusNode = focus_,
                      .decoration = std::move(decoration),
                      .style = f.style,
                      .obscureText = f.obscureText,
                      .readOnly = f.readOnly,
                      .enabled = f.enabled,
                      .autofocus = f.autofocus,
                      .maxLines = f.maxLines,
                      .minLines = f.minLines,
                      .maxLength = f.maxLength,
                      .inputFormatters = f.inputFormatters,
                      .textInputAction = f.textInputAction,
                      .keyboardType = f.keyboardType,
                      .clearButton = f.clearButton,
                      .busy = f.busy,
                      .onChanged =
                          [this](const std::string& text) {
                            // The value is updated first, so the caller's onChanged sees a form
                            // that already holds the text. The form's onChanged runs inside
                            // didChange and may remove this field, hence the mounted check.
                            didChange(text);
                            if (mounted() && textWidget().field.onChanged)
                              textWidget().field.onChanged(text);
                          },
                      .onSubmitted = f.onSubmitted,
                      .onEditingComplete = f.onEditingComplete,
                      .onTap = f.onTap,
                      .autofillHints = f.autofillHints});
  }

 protected:
  std::string initialValue() const override { return initial_; }
  std::optional<std::string> ownProblem(const std::string& text) const override {
    // Empty text and "  " contain no other character and give the required text; " a " passes.
    if (textWidget().field.required && text.find_first_not_of(" \t\r\n") == std::string::npos)
      return requiredText_;
    return std::nullopt;
  }
  void didReset() override {
    // The base has already set the value to initial_, so the listener finds both equal and does
    // nothing more.
    if (controller_->text() != initial_) controller_->setText(initial_);
  }

 private:
  const TextFormFieldWidget& textWidget() const {
    // The cast holds because this state is created by TextFormFieldWidget::createState alone.
    return static_cast<const TextFormFieldWidget&>(widget());
  }
  void listen() {
    listener_ = controller_->addListener([this] {
      // Text set by code is the field's value too (the user's edits arrive through onChanged).
      if (mounted() && controller_->text() != value()) setValue(controller_->text());
    });
  }
  // The engine's texts without depending on them: initState may not depend on inherited widgets.
  static const EngineLocalizations& engineTextsAt(BuildContext& c) {
    // With no Localizations above, the texts fall back to English.
    const auto* scope = c.findInherited<class Localizations>();
    return EngineLocalizations::forLocale(scope ? scope->value().locale : Locale{"en", ""});
  }
  std::shared_ptr<TextEditingController> controller_;
  std::shared_ptr<FocusNode> focus_;
  base::Listenable::ListenerId listener_ = 0;
  std::string initial_;
  std::string requiredText_;
};

std::shared_ptr<StateBase> TextFormFieldWidget::createState() const {
  return std::make_shared<TextFormFieldState>();
}

}  // namespace

Widget FormBanner(FormBannerProps p) {
  return make<FormBannerWidget>(std::move(p));
}

Widget TextFormField(TextFormFieldProps p) {
  return make<TextFormFieldWidget>(std::move(p));
}

}  // namespace ui
