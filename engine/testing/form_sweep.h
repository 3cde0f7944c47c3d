// The number-field sweep: on a form, each number field gets "ten", "-1", "0" and nothing typed
// into it, then the form's save is pressed. Each case must either show an error under that field
// (the field still holding what was typed, nothing stored for it) or be a value the field's rules
// allow, stored as typed: never replaced by another number, never dropped without a word.
//
// An area's test runs it as a table over the area's forms:
//
//   TEST(InventoryForms, NumberFieldsSayWhatTheyRefuse) {
//     ui::WidgetTester t;
//     Recorder saves;  // whatever the test's fakes or backend show was stored
//     std::vector<ui::testing::SweepScreen> forms = {
//         {.name = "part form", .fields = {"Stock qty", "Cost"},
//          .open = [&]() -> ui::WidgetTester& { saves.clear(); t.pumpWidget(partForm()); return t; },
//          .save = [](ui::WidgetTester& t) { t.tap(ui::find::text("Save part")); t.pumpAndSettle(); },
//          .saved = [&](const std::string& label) { return saves.numberOf(label); }},
//         /* ...the area's other forms... */};
//     for (const auto& form : forms)
//       EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(form)),
//                 std::vector<std::string>{}) << form.name;
//   }
//
// The sweep finds number fields by type (NumberFormField, engine/widgets/number_field.h) and their
// label; the rules it judges by are the field's own, so a form states what it takes once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/testing/widget_tester.h"

namespace ui::testing {

// What a save stored for one field: a number, or none for a blank stored as such.
struct SavedNumber {
  std::optional<double> value;
};

struct SweepScreen {
  std::string name;
  // The labels of the form's number fields: each must be there as a NumberFormField.
  std::vector<std::string> fields;
  // Shows the form afresh, its other fields valid and nothing stored yet, and gives the tester it
  // shows in (the same one each time or a new one). Runs before each case.
  std::function<WidgetTester&()> open;
  // Presses the form's save and lets it finish.
  std::function<void(WidgetTester&)> save;
  // What the save stored for the field of that label since open; none when it stored nothing.
  std::function<std::optional<SavedNumber>(const std::string& label)> saved;
};

// The texts typed into each field.
const std::vector<std::string>& sweepTexts();

struct SweepCase {
  std::string screen, field, typed;
  std::optional<std::string> error;  // under the field after the save
  std::string heldText;              // what the field holds after the save
  std::optional<SavedNumber> saved;
  std::string problem;  // empty when the case holds
};

std::vector<SweepCase> sweepNumberFields(const SweepScreen& screen);

// One line per case that did not hold: screen, field, typed text and what went wrong.
std::vector<std::string> sweepProblems(const std::vector<SweepCase>& cases);

}  // namespace ui::testing
