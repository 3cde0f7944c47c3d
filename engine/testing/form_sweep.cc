/*
 * Types a fixed set of texts into each listed number field, saves, and compares what the screen
 * shows and stores with the field's own rules. sweepNumberFields opens the screen and gathers a
 * case per text, judge turns each case into a problem or an empty string, and sweepProblems makes
 * readable lines of the failures.
 */
#include "engine/testing/form_sweep.h"

#include "engine/core/localizations.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"

namespace ui::testing {

namespace {

Finder numberFieldLabelled(const std::string& label) {
  return find::byPredicate(
      [label](Element& e) {
        const auto* w = dynamic_cast<const NumberFormFieldWidget*>(e.widget().get());
        return w && w->props.decoration.labelText == label;
      },
      "number field \"" + label + "\"");
}

std::string written(const std::optional<SavedNumber>& saved) {
  if (!saved) return "nothing";
  // A saved entry without a value is a stored blank, which differs from nothing having been saved.
  if (!saved->value) return "blank";
  std::string text = std::to_string(*saved->value);
  return text;
}

// A refused value must show an error, stay in the field and not be stored; an allowed one must
// show no error and be stored as typed. The first broken rule is returned, and an empty string
// means none was.
std::string judge(const SweepCase& c, const NumberRules& rules) {
  // Judged by the rules alone: the texts only change the wording.
  const bool allowed =
      !numberProblem(c.typed, rules, EngineLocalizations::forLocale({"en", ""})).has_value();
  if (!allowed) {
    if (!c.error) return "refused value shows no error under the field (saved: " + written(c.saved) + ")";
    if (c.heldText != c.typed) return "field no longer holds what was typed: \"" + c.heldText + "\"";
    if (c.saved) return "refused value was stored anyway: " + written(c.saved);
    return "";
  }
  if (c.error) return "allowed value shows the error \"" + *c.error + "\"";
  if (!c.saved) return "allowed value was not stored and nothing says why";
  const auto typed = readNumber(c.typed, rules);
  if (c.saved->value != typed) return "stored " + written(c.saved) + ", not what was typed";
  return "";
}

}  // namespace

const std::vector<std::string>& sweepTexts() {
  static const std::vector<std::string> texts{"ten", "-1", "0", ""};
  return texts;
}

std::vector<SweepCase> sweepNumberFields(const SweepScreen& screen) {
  std::vector<SweepCase> cases;
  for (const auto& label : screen.fields) {
    for (const auto& typed : sweepTexts()) {
      SweepCase c{.screen = screen.name, .field = label, .typed = typed};
      // Opened again for every text, before the field is looked up.
      WidgetTester& t = screen.open();
      const Finder field = numberFieldLabelled(label);
      if (!t.exists(field)) {
        c.problem = "no number field with this label";
        cases.push_back(std::move(c));
        // The other texts would fail the same way, so a missing field is reported once.
        break;
      }
      // Copied before saving, because the save may close the form and take the widget with it.
      const NumberRules rules = t.widget<NumberFormFieldWidget>(field).props.rules;
      const Finder editable = find::descendant(field, find::byKind("EditableText"));
      t.enterText(editable, typed);
      screen.save(t);
      if (t.exists(editable)) {
        const auto& shown = t.props<EditableTextProps>(editable);
        c.error = shown.decoration.errorText;
        c.heldText = shown.text;
      } else {
        // With the field gone no error can be read, so a refused value that closes the form is
        // reported as showing none.
        c.heldText = typed;  // the form closed with its save
      }
      c.saved = screen.saved(label);
      c.problem = judge(c, rules);
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

std::vector<std::string> sweepProblems(const std::vector<SweepCase>& cases) {
  std::vector<std::string> lines;
  // Cases without a problem are left out, so an empty result means that every case passed.
  for (const auto& c : cases)
    if (!c.problem.empty())
      lines.push_back(c.screen + " · " + c.field + " · \"" + c.typed + "\": " + c.problem);
  return lines;
}

}  // namespace ui::testing
