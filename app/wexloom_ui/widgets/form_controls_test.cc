/*
 * Drives the drop-down and the count row through a widget tester. Picks are made by calling the
 * field's onChanged with an item's value, which skips the menu and tests the path from item to
 * controller to report. The count row is tapped through its button keys, and the views it is given
 * record how they were called.
 */
#include "app/wexloom_ui/widgets/form_controls.h"

#include <gtest/gtest.h>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/input.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

namespace find = ui::find;

const std::vector<std::string> kOptions = {"clientAddress", "clientContactAddress1"};

TEST(WexloomDropDownTest, ReportsEveryControllerChangeAndShowsOnlyKnownValues) {
  ui::WidgetTester tester;
  // Starts on a value that is not an option, which must leave the field empty and not fail.
  auto controller = std::make_shared<FormFieldController<std::string>>("somewhere else");
  std::vector<std::optional<std::string>> reported;
  tester.pumpWidget(WexloomDropDown<std::string>(
      {.controller = controller,
       .options = kOptions,
       .onValueChanged = [&](const std::optional<std::string>& v) { reported.push_back(v); },
       .hint = "Job Location",
       .label = "Job Location:"}));
  // A copy of the props as first built. Its handler stays usable because the options do not
  // change, but the selected value has to be read afresh after a rebuild.
  const auto field = tester.props<ui::DropdownProps>(find::byKind("Dropdown"));
  EXPECT_FALSE(field.value) << "a value outside the options shows the hint";
  EXPECT_TRUE(tester.exists(find::text("Job Location")));
  EXPECT_EQ(field.decoration.labelText, "Job Location:");
  ASSERT_EQ(field.items.size(), 2u);

  field.onChanged(field.items[0].value);
  tester.pump();
  // One pick gives exactly one report, although it passes through both the controller and its
  // listener.
  EXPECT_EQ(reported, (std::vector<std::optional<std::string>>{"clientAddress"}));
  EXPECT_EQ(tester.props<ui::DropdownProps>(find::byKind("Dropdown")).value, field.items[0].value);

  controller->setValue(std::string("clientContactAddress1"));
  tester.pump();
  EXPECT_EQ(reported.size(), 2u) << "a value set from outside is reported too";
  EXPECT_EQ(reported.back(), "clientContactAddress1");

  // Replacing the tree disposes the drop-down. The test still owns the controller, so a listener
  // left behind would add a third report.
  tester.pumpWidget(ui::Text("gone"));
  controller->setValue(std::string("clientAddress"));
  EXPECT_EQ(reported.size(), 2u) << "the listener leaves with the drop-down";
}

// Not convertible to a string, so its label must come from the stream operator; the equality is
// what finds the current option.
struct Bay {
  int number;
  bool operator==(const Bay&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Bay& b) {
  return out << "Bay " << b.number;
}

TEST(WexloomDropDownTest, AnyOptionTypeShowsItsTextForm) {
  EXPECT_EQ(optionText(Bay{3}), "Bay 3");
  EXPECT_EQ(optionText(std::string("north")), "north");
  ui::WidgetTester tester;
  auto controller = std::make_shared<FormFieldController<Bay>>(Bay{2});
  std::optional<Bay> reported;
  tester.pumpWidget(
      WexloomDropDown<Bay>({.controller = controller,
                            .options = {Bay{1}, Bay{2}},
                            .onValueChanged = [&](const std::optional<Bay>& b) { reported = b; },
                            .hint = "Bay"}));
  const auto field = tester.props<ui::DropdownProps>(find::byKind("Dropdown"));
  // Bay{2} is the second option, so the field must carry the second item's value. The match is by
  // equality, as the controller holds its own Bay.
  EXPECT_EQ(field.value, field.items[1].value) << "the controller's option is shown";
  field.onChanged(field.items[0].value);
  tester.pump();
  EXPECT_EQ(controller->value(), Bay{1});
  EXPECT_EQ(reported, Bay{1});
}

TEST(WexloomCountControllerTest, ReportsOneStepWithoutBounds) {
  struct Case {
    int count;
    const char* button;
    int reported;
  };
  // The cases cross zero downwards, go on below it and end at the largest int, showing that no
  // limit is applied on the way.
  for (const auto& c : std::vector<Case>{{0, "count-minus", -1},
                                         {-1, "count-minus", -2},
                                         {5, "count-plus", 6},
                                         {2147483646, "count-plus", 2147483647}}) {
    ui::WidgetTester tester;
    std::vector<int> reported;
    std::vector<bool> enabled;
    tester.pumpWidget(
        WexloomCountController({.count = c.count,
                                .onCountChanged = [&](int v) { reported.push_back(v); },
                                .countView = [](int n) { return ui::Text(std::to_string(n)); },
                                .minusView =
                                    [&](bool on) {
                                      enabled.push_back(on);
                                      return ui::Text("-");
                                    },
                                .plusView =
                                    [&](bool on) {
                                      enabled.push_back(on);
                                      return ui::Text("+");
                                    }}));
    EXPECT_TRUE(tester.exists(find::text(std::to_string(c.count))));
    tester.tap(find::byKey(ui::ValueKey(c.button)));
    // The tap gives one report, and it is the new count and not the step.
    EXPECT_EQ(reported, std::vector<int>{c.reported});
    // Two entries mean each button view was built once: the tap alone does not rebuild the row.
    // Both get true, even at a count of 0 or below.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true}));
  }
}

}  // namespace
}  // namespace app
