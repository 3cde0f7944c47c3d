// Number fields of forms: a text field that reads an integer, a decimal, money, a quantity, a
// percent or hours, keeps what was typed, and says under itself why it cannot be saved.
//
// A field never drops or rewrites what the user types (no input formatter): "ten", "-1" or "2,5"
// stay in it, and its error says why they are refused, while it holds them. Reading does not
// depend on the process locale: the decimal point is ".", and money takes "$" and thousands commas
// ("$1,250.50"); a field of another kind takes thousands commas when its rules say `thousands`
// ("10,000", "1,234.5"). "2,5" is refused, never read as 25.
//
// Texts (EngineLocalizations, English / Spanish), unless the field gives its own `refusedText`:
//   "Enter a number."                    / "Ingresa un número."                 cannot be read
//   "Enter a whole number."              / "Ingresa un número entero."          integer with a fraction
//   "Negative numbers are not allowed."  / "No se permiten números negativos."  a minus sign typed
//   "Zero is not allowed."               / "No se permite el cero."
//   "This field is required."            / "Este campo es obligatorio."         blank and required
//
// In a Form, the save runs `FormState::validateAndSave()`: while any field is in error nothing is
// saved, each error shows under its field and the first such field takes the focus. A dialog
// keeps itself open when that returns false.
//
//   NumberFormField({.controller = quantity_,
//                    .decoration = {.labelText = "Stock qty"},
//                    .rules = {.kind = NumberKind::quantity, .required = true},
//                    .onSaved = [this](std::optional<double> v) { quantity = *v; }}),
//   NumberFormField({.controller = cost_,
//                    .decoration = {.labelText = "Cost", .prefixText = "$ "},
//                    .rules = {.kind = NumberKind::money}}),   // blank: saved as none
//
// Tests sweep a screen's number fields with ui::testing::sweepNumberFields (form_sweep.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/localizations.h"
#include "engine/widgets/form.h"

namespace ui {

enum class NumberKind { integer, decimal, money, quantity, percent, hours };

// What a number field takes. By default: any number of its kind but negatives; blank allowed.
struct NumberRules {
  NumberKind kind = NumberKind::decimal;
  bool negative = false;  // takes numbers below zero
  bool zero = true;       // takes zero
  bool required = false;  // refuses blank text
  // Takes commas between groups of three digits before the point ("10,000"), as money always
  // does; a comma anywhere else is refused.
  bool thousands = false;
  // The caller's own text for every refusal of this field (unreadable, negative, zero, blank when
  // required), where the screen has one; none: the engine's texts above.
  std::optional<std::string> refusedText;
  // A further check of a number that passed the rules above (a range), with its own text.
  std::function<std::optional<std::string>(double)> check;
};

// The number text holds as kind reads it (blanks around it allowed): none when it is no finite
// number of that kind ("ten", "1e5", "2,5", "" too; for an integer "2.5" and anything past 2^53,
// so that it converts to std::int64_t exactly).
std::optional<double> readNumber(std::string_view text, NumberKind kind);
// The same with the rules' own reading (thousands commas); what the field's onSaved gets.
std::optional<double> readNumber(std::string_view text, const NumberRules& rules);

// Why text cannot be saved under rules, in texts' language; none when it can (blank text that is
// not required can: it is saved as none).
std::optional<std::string> numberProblem(std::string_view text, const NumberRules& rules,
                                         const EngineLocalizations& texts);

struct NumberFormFieldProps {
  Key key;
  std::shared_ptr<TextEditingController> controller;
  std::string initialValue;
  std::shared_ptr<FocusNode> focusNode;
  InputDecoration decoration;
  NumberRules rules;
  bool readOnly = false;
  bool enabled = true;
  bool autofocus = false;
  std::optional<TextInputAction> textInputAction;
  // A problem shows as soon as the user typed it (a required field emptied too); every field is
  // checked at the save whatever this says.
  AutovalidateMode autovalidateMode = AutovalidateMode::onUserInteraction;
  // The number read at save; none for blank text. Runs only when the field is valid.
  std::function<void(std::optional<double>)> onSaved;
  std::function<void(const std::string&)> onChanged;
  std::function<void(const std::string&)> onSubmitted;
};
Widget NumberFormField(NumberFormFieldProps p);

// The widget NumberFormField makes; testers find number fields by this type.
class NumberFormFieldWidget : public StatelessWidget {
 public:
  explicit NumberFormFieldWidget(NumberFormFieldProps p)
      : StatelessWidget(p.key), props(std::move(p)) {}
  NumberFormFieldProps props;
  Widget build(BuildContext& context) const override;
};

}  // namespace ui
