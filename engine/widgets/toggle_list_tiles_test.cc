// List rows with a check box, a switch or a radio: wherever the row is tapped the control flips
// once, a row without a callback is inert, and the affinity puts the control on its side.
#include "engine/widgets/toggle_list_tiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/toggles.h"

namespace ui {
namespace {

// Keeps none apart from off, so a tristate step can't pass for an unchecked one. A plain bool
// converts to the optional, so the switch callbacks use it too.
std::string show(std::optional<bool> v) {
  return v ? (*v ? "on" : "off") : "none";
}

// Check box, switch and radio are all found under the one kind "Toggle", so the search is narrowed
// to the row's key; otherwise a page with several rows would give several matches.
Finder toggleIn(const char* row) {
  return find::descendant(find::byKey(ValueKey(row)), find::byKind("Toggle"));
}

// Row and control both hold the callback, so a tap on the control could fire twice. Comparing the
// whole list of calls, and not just the last one, is what catches that.
TEST(ToggleListTiles, ATapAnywhereOnTheRowFlipsTheControlOnce) {
  struct Case {
    const char* where;
    Finder target;
  };
  const std::vector<Case> cases = {
      {"title", find::text("Box title")},
      {"subtitle", find::text("Box subtitle")},
      {"box", toggleIn("box")},
      {"switch title", find::text("Switch title")},
      {"switch subtitle", find::text("Switch subtitle")},
      {"switch", toggleIn("switch")},
  };
  // A fresh tester and list for each case: got then holds only what this one tap caused.
  for (const auto& c : cases) {
    WidgetTester t;
    std::vector<std::string> got;
    // Both rows are on the page in every case and prefix their reports, so a tap that reached the
    // wrong row would show up in got as well.
    t.pumpWidget(InApp(Column(
        {.children = {
             CheckboxListTile(
                 {.key = ValueKey("box"),
                  .value = false,
                  .onChanged = [&](std::optional<bool> v) { got.push_back("box " + show(v)); },
                  .title = Text("Box title"),
                  .subtitle = Text("Box subtitle")}),
             SwitchListTile({.key = ValueKey("switch"),
                             .value = true,
                             .onChanged = [&](bool v) { got.push_back("switch " + show(v)); },
                             .title = Text("Switch title"),
                             .subtitle = Text("Switch subtitle")}),
         }})));
    t.tap(c.target);
    // The case's name picks the expectation, so a new switch case must start with "switch". The
    // switch starts on and must report off; the box starts false and must report on.
    std::string want = std::string(c.where).starts_with("switch") ? "switch off" : "box on";
    EXPECT_EQ(got, std::vector<std::string>{want}) << "tapping the " << c.where;
  }
}

// Together the three cases close the cycle false, true, none, false. Each builds its own row at
// the starting value, because a row reports the next value without moving to it by itself.
TEST(ToggleListTiles, ATristateRowStepsThroughNone) {
  // The first pair spells out its type so that the braced ones after it can take it.
  for (auto [from, to] : {std::pair<std::optional<bool>, std::optional<bool>>{false, true},
                          {true, std::nullopt},
                          {std::nullopt, false}}) {
    WidgetTester t;
    std::vector<std::string> got;
    t.pumpWidget(
        InApp(CheckboxListTile({.value = from,
                                .onChanged = [&](std::optional<bool> v) { got.push_back(show(v)); },
                                .tristate = true,
                                .title = Text("Row")})));
    t.tap(find::text("Row"));
    EXPECT_EQ(got, std::vector<std::string>{show(to)}) << "from " << show(from);
  }
}

// A row can be inert for two reasons, a callback that was never given or enabled set to false, and
// both are covered. The disabled rows do have callbacks, so a stray tap would be counted.
TEST(ToggleListTiles, WithoutACallbackOrDisabledTheRowAndItsControlAreInert) {
  int changes = 0;
  WidgetTester t;
  t.pumpWidget(InApp(Column(
      {.children = {
           CheckboxListTile({.key = ValueKey("no-callback"), .value = true, .title = Text("A")}),
           CheckboxListTile({.key = ValueKey("disabled-box"),
                             .value = true,
                             .onChanged = [&](std::optional<bool>) { ++changes; },
                             .title = Text("B"),
                             .enabled = false}),
           SwitchListTile({.key = ValueKey("disabled-switch"),
                           .value = false,
                           .onChanged = [&](bool) { ++changes; },
                           .title = Text("C"),
                           .enabled = false}),
       }})));
  // The control and the tile carry separate enabled flags, so each is checked: a row could look
  // disabled while its control still looked live.
  for (const char* row : {"no-callback", "disabled-box", "disabled-switch"}) {
    EXPECT_FALSE(t.props<ToggleProps>(toggleIn(row)).enabled) << row;
    EXPECT_FALSE(t.props<ListTilePrimitiveProps>(find::byKey(ValueKey(row))).enabled) << row;
  }
  // Row "no-callback" is not tapped, as it has nothing that could count. The first two taps land
  // on row titles, the third on the control itself, which has its own handler.
  t.tap(find::text("B"));
  t.tap(find::text("C"));
  t.tap(toggleIn("disabled-box"));
  EXPECT_EQ(changes, 0);
}

TEST(ToggleListTiles, TheControlSitsOnItsAffinitysSideAndTheSecondaryOnTheOther) {
  struct Case {
    ListTileControlAffinity affinity;
    bool controlLeft;
  };
  // The platform case pins down that it behaves as trailing does.
  for (Case c : {Case{ListTileControlAffinity::leading, true},
                 Case{ListTileControlAffinity::trailing, false},
                 Case{ListTileControlAffinity::platform, false}}) {
    WidgetTester t({.size = {600, 400}});
    t.pumpWidget(InApp(Column({.children = {
                                   SwitchListTile({.key = ValueKey("row"),
                                                   .value = true,
                                                   .onChanged = [](bool) {},
                                                   .title = Text("Row"),
                                                   .secondary = Icon(Icons::search),
                                                   .controlAffinity = c.affinity}),
                               }})));
    auto control = laidOutRect(t.findOne(toggleIn("row")));
    auto title = laidOutRect(t.findOne(find::text("Row")));
    auto icon = laidOutRect(t.findOne(find::icon(Icons::search.codePoint)));
    // A rectangle may be absent, and the comparisons below dereference all three, so the test
    // stops here instead of reading an empty one.
    ASSERT_TRUE(control && title && icon);
    // The title is the fixed point between the two sides. With leading, the control's left edge
    // must come before the title's and the icon's must not; with the other two affinities both
    // results swap.
    EXPECT_EQ(control->left < title->left, c.controlLeft);
    EXPECT_EQ(icon->left < title->left, !c.controlLeft);
  }
}

// An empty want means the tap must report nothing at all, from either row.
TEST(RadioListTile, TheRowChoosesItselfItsButtonActsAloneAndADisabledRowIsInert) {
  struct Case {
    const char* tap;
    std::vector<std::string> want;
  } cases[] = {
      {"title", {"picked"}}, {"subtitle", {"picked"}}, {"radio", {"picked"}},
      {"button", {"edit"}},  {"off title", {}},        {"off radio", {}},
  };
  for (const auto& c : cases) {
    WidgetTester t({.size = {600, 400}});
    std::vector<std::string> got;
    // The second row is selected and has a callback, so only enabled = false can make it inert,
    // and its "off picked" would reveal a leak. The first row is left unselected, so the two
    // radios must show different values.
    t.pumpWidget(InApp(Column(
        {.children = {
             RadioListTile({.key = ValueKey("row"),
                            .onSelected = [&] { got.push_back("picked"); },
                            .title = Text("Title"),
                            .subtitle = Text("Subtitle"),
                            .trailing = IconButton({.key = ValueKey("edit"),
                                                    .onPressed = [&] { got.push_back("edit"); },
                                                    .child = Icon(Icons::edit)})}),
             RadioListTile({.key = ValueKey("off"),
                            .selected = true,
                            .onSelected = [&] { got.push_back("off picked"); },
                            .title = Text("Off title"),
                            .enabled = false})}})));
    // A std::string, so the comparisons below test the characters and not the pointers.
    const std::string where = c.tap;
    // The last branch takes whatever the others don't name, so a new case needs its own branch or
    // it will tap the disabled row's title.
    Finder target = where == "radio"       ? toggleIn("row")
                    : where == "off radio" ? toggleIn("off")
                    : where == "button"    ? find::byKey(ValueKey("edit"))
                    : where == "title"     ? find::text("Title")
                    : where == "subtitle"  ? find::text("Subtitle")
                                           : find::text("Off title");
    t.tap(target);
    // For the button this wants "edit" alone: the tap must not also reach the row around it and
    // add "picked".
    EXPECT_EQ(got, c.want) << "tapping the " << where;
    // The radio shows the row's choice and whether it can be chosen.
    const auto& off = t.props<ToggleProps>(toggleIn("off"));
    // Checked after the tap in every case. The first row still shows false even when it has just
    // reported "picked", since its selected value comes from the caller and nothing here builds it
    // again.
    EXPECT_EQ(off.value, true);
    EXPECT_FALSE(off.enabled);
    EXPECT_EQ(t.props<ToggleProps>(toggleIn("row")).value, false);
  }
}

}  // namespace
}  // namespace ui
