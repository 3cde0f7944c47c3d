// Forms: fields that validate on save, show their error under them, and a banner for the form.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/focus.h"
#include "engine/core/widget.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace ui {

// When a field runs its validator by itself (save always runs it).
enum class AutovalidateMode { disabled, always, onUserInteraction };

class FormState;

// What a form asks of its fields. A field registers with the nearest form above it.
class FormFieldStateBase {
 public:
  // Runs the validator and shows its error (or none); true when the value is valid.
  virtual bool validate() = 0;
  virtual void save() = 0;
  // Back to the initial value, with no error shown.
  virtual void reset() = 0;
  virtual bool hasError() const = 0;
  // Where focus goes when this is the first invalid field; null when the field takes none.
  virtual std::shared_ptr<FocusNode> fieldFocusNode() const = 0;

 protected:
  ~FormFieldStateBase() = default;
  friend class FormState;
  virtual const Element* fieldElement() const = 0;
};

struct FormProps {
  Key key;  // a GlobalKey<FormState> reaches the state from outside the form
  AutovalidateMode autovalidateMode = AutovalidateMode::disabled;
  // Shown by the form's banner while a validate() found invalid fields; empty: no banner then.
  std::string invalidBannerText;
  // A field's value changed by the user.
  std::function<void()> onChanged;
  Widget child;
};
Widget Form(FormProps p);

class FormWidget : public StatefulWidget {
 public:
  explicit FormWidget(FormProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  FormProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class FormState : public State<FormWidget> {
 public:
  // Validates every field, in the order they stand in the tree, shows their errors and moves
  // focus to the first invalid one. True when all are valid.
  bool validate();
  // Hands each field's value to its onSaved.
  void save();
  // The form's save: validate(), then save() only when every field is valid. A refused save keeps
  // every field as typed, shows each one's error under it and focuses the first of them.
  bool validateAndSave();
  // Every field back to its initial value; errors and the banner cleared.
  void reset();
  // A message above or below the fields (a failed save, say), until cleared or the next validate.
  void showBanner(std::string message);
  void clearBanner();
  const std::optional<std::string>& bannerText() const { return banner_; }

  void registerField(FormFieldStateBase* field);
  void unregisterField(FormFieldStateBase* field);
  // A field's value was changed by the user.
  void fieldDidChange();
  AutovalidateMode autovalidateMode() const { return widget().props.autovalidateMode; }

  Widget build(BuildContext& context) override;

 private:
  std::vector<FormFieldStateBase*> fieldsInTreeOrder() const;
  std::vector<FormFieldStateBase*> fields_;
  std::optional<std::string> banner_;
};

// The scope a form puts above its fields: `Form::of(context)` finds the form's state.
class Form : public InheritedWidget {
 public:
  Form(FormState* state, std::optional<std::string> banner, Widget child)
      : InheritedWidget(std::move(child)), state_(state), banner_(std::move(banner)) {}
  // The nearest form's state, or null outside a form.
  static FormState* maybeOf(BuildContext& context);
  // The nearest form's state; throws std::logic_error outside a form.
  static FormState& of(BuildContext& context);
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const Form&>(old).banner_ != banner_;
  }
  const std::optional<std::string>& banner() const { return banner_; }

 private:
  FormState* state_;
  std::optional<std::string> banner_;
};

// The form's banner: its message in the error colours, or nothing while there is none.
struct FormBannerProps {
  Key key;
  std::optional<IconData> icon;  // none: the error icon
};
Widget FormBanner(FormBannerProps p = {});

template <typename T>
class FormFieldState;

template <typename T>
struct FormFieldProps {
  Key key;
  T initialValue{};
  // An error text for an invalid value, none for a valid one.
  std::function<std::optional<std::string>(const T&)> validator;
  std::function<void(const T&)> onSaved;
  AutovalidateMode autovalidateMode = AutovalidateMode::disabled;
  bool enabled = true;
  // Focused when this is the first invalid field of a validate().
  std::shared_ptr<FocusNode> focusNode;
  // Builds the field from its state (value(), errorText(), didChange()).
  std::function<Widget(FormFieldState<T>&)> builder;
};

template <typename T>
class FormFieldWidget : public StatefulWidget {
 public:
  explicit FormFieldWidget(FormFieldProps<T> p) : StatefulWidget(p.key), props(std::move(p)) {}
  FormFieldProps<T> props;
  std::shared_ptr<StateBase> createState() const override {
    return std::make_shared<FormFieldState<T>>();
  }
};

template <typename T>
class FormFieldState : public State<FormFieldWidget<T>>, public FormFieldStateBase {
 public:
  const T& value() const { return value_; }
  const std::optional<std::string>& errorText() const { return error_; }
  bool hasError() const override { return error_.has_value(); }
  // Whether the validator accepts the value, without showing anything.
  bool isValid() const { return !validatorError(); }
  // The user changed the value: the form hears of it and an autovalidating field checks it.
  void didChange(T value) {
    this->setState([&] {
      value_ = std::move(value);
      interacted_ = true;
    });
    if (form_) form_->fieldDidChange();
    if (autovalidates()) runValidator();
  }
  // Sets the value without it counting as the user's change.
  void setValue(T value) {
    this->setState([&] { value_ = std::move(value); });
  }

  bool validate() override {
    runValidator();
    return !error_;
  }
  void save() override {
    if (props().onSaved) props().onSaved(value_);
  }
  void reset() override {
    this->setState([&] {
      value_ = initialValue();
      error_.reset();
      interacted_ = false;
    });
    didReset();
  }
  std::shared_ptr<FocusNode> fieldFocusNode() const override { return props().focusNode; }

  void initState() override {
    value_ = initialValue();
    form_ = Form::maybeOf(this->context());
    if (form_) form_->registerField(this);
    if (autovalidates()) error_ = validatorError();
  }
  void dispose() override {
    if (form_) form_->unregisterField(this);
  }
  Widget build(BuildContext&) override {
    // An always-validating field follows its value as the parent rebuilds it.
    if (autovalidates() && (interacted_ || mode() == AutovalidateMode::always))
      error_ = validatorError();
    // A shown error follows the value and the validator (a field filled, one no longer
    // required) and goes once they agree; a new error still waits for the next validate().
    else if (error_)
      error_ = validatorError();
    return props().builder ? props().builder(*this) : Widget();
  }

 protected:
  const FormFieldProps<T>& props() const { return this->widget().props; }
  virtual T initialValue() const { return props().initialValue; }
  // A problem the field itself finds (a required field left blank), before the validator's.
  virtual std::optional<std::string> ownProblem(const T&) const { return std::nullopt; }
  // After reset(): a field that mirrors its value elsewhere (a controller) catches up here.
  virtual void didReset() {}
  const Element* fieldElement() const override {
    return this->mounted() ? &this->context().element() : nullptr;
  }

 private:
  AutovalidateMode mode() const {
    AutovalidateMode own = props().autovalidateMode;
    if (own != AutovalidateMode::disabled || !form_) return own;
    return form_->autovalidateMode();
  }
  bool autovalidates() const {
    AutovalidateMode m = mode();
    return props().enabled && (m == AutovalidateMode::always ||
                               (m == AutovalidateMode::onUserInteraction && interacted_));
  }
  std::optional<std::string> validatorError() const {
    if (!props().enabled) return std::nullopt;
    if (auto own = ownProblem(value_)) return own;
    const auto& v = props().validator;
    return v ? v(value_) : std::nullopt;
  }
  void runValidator() {
    auto error = validatorError();
    if (error != error_) this->setState([&] { error_ = std::move(error); });
  }

  T value_{};
  std::optional<std::string> error_;
  bool interacted_ = false;
  FormState* form_ = nullptr;
};

template <typename T>
Widget FormField(FormFieldProps<T> p) {
  return make<FormFieldWidget<T>>(std::move(p));
}

// A text field in a form: its controller's text is the field's value, its validator's error is
// shown under it. Without a controller, initialValue fills the field's own one. What the user
// typed stays in the field whatever the validator says; nothing is dropped or rewritten.
//
// Checks: `required` refuses blank text (white space only) with the engine's "This field is
// required." (Spanish: "Este campo es obligatorio."); `validator` is the hook for everything else:
// an app passes its own checks there (an e-mail, a phone, a postal code) with their own wording,
// since those rules and texts are the app's. Numbers: NumberFormField (number_field.h).
struct TextFormFieldProps {
  Key key;
  std::shared_ptr<TextEditingController> controller;
  std::string initialValue;
  std::shared_ptr<FocusNode> focusNode;
  InputDecoration decoration;
  std::optional<TextStyle> style;
  bool obscureText = false;
  bool readOnly = false;
  bool enabled = true;
  bool autofocus = false;
  int maxLines = 1;
  std::optional<int> minLines;
  std::optional<int> maxLength;
  std::vector<TextInputFormatter> inputFormatters;
  std::optional<TextInputAction> textInputAction;
  TextInputType keyboardType = TextInputType::text;
  bool clearButton = false;
  bool busy = false;
  bool required = false;
  std::function<std::optional<std::string>(const std::string&)> validator;
  std::function<void(const std::string&)> onSaved;
  AutovalidateMode autovalidateMode = AutovalidateMode::disabled;
  std::function<void(const std::string&)> onChanged;
  std::function<void(const std::string&)> onSubmitted;
  std::function<void()> onEditingComplete;
  std::function<void()> onTap;
  std::vector<std::string> autofillHints;
};
Widget TextFormField(TextFormFieldProps p);

}  // namespace ui
