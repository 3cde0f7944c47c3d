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
  FormFieldController<std::string> controller("somewhere else");
  std::vector<std::optional<std::string>> reported;
  tester.pumpWidget(WexloomDropDown(
      {.controller = &controller,
       .options = kOptions,
       .onValueChanged = [&](const std::optional<std::string>& v) { reported.push_back(v); },
       .hint = "Job Location",
       .label = "Job Location:"}));
  const auto& field = tester.props<ui::DropdownProps>(find::byKind("Dropdown"));
  EXPECT_FALSE(field.value) << "a value outside the options shows the hint";
  EXPECT_TRUE(tester.exists(find::text("Job Location")));
  EXPECT_EQ(field.decoration.labelText, "Job Location:");
  ASSERT_EQ(field.items.size(), 2u);
  EXPECT_EQ(field.items[1].value, "clientContactAddress1");

  field.onChanged(std::string("clientAddress"));
  tester.pump();
  EXPECT_EQ(reported, (std::vector<std::optional<std::string>>{"clientAddress"}));
  EXPECT_EQ(tester.props<ui::DropdownProps>(find::byKind("Dropdown")).value, "clientAddress");

  controller.setValue(std::string("clientContactAddress1"));
  tester.pump();
  EXPECT_EQ(reported.size(), 2u) << "a value set from outside is reported too";
  EXPECT_EQ(reported.back(), "clientContactAddress1");

  tester.pumpWidget(ui::Text("gone"));
  controller.setValue(std::string("clientAddress"));
  EXPECT_EQ(reported.size(), 2u) << "the listener leaves with the drop-down";
}

TEST(WexloomCountControllerTest, ReportsOneStepWithoutBounds) {
  struct Case {
    int count;
    const char* button;
    int reported;
  };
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
    EXPECT_EQ(reported, std::vector<int>{c.reported});
    EXPECT_EQ(enabled, (std::vector<bool>{true, true}));
  }
}

}  // namespace
}  // namespace app
