/*
 * Pumps the chip row inside a small app and checks its labels, its highlighted chip and the values
 * that taps report. A helper holds the tester and records each reported kind in order, so a test
 * calls `show` first, then taps and compares the record.
 */
#include "app/show/show_product_kind_tabs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;

struct Tabs {
  WidgetTester t;
  // An empty entry stands for a tap on "All".
  std::vector<std::optional<std::string>> picked;
  void show(std::optional<std::string> selected, bool includeAll, bool plural) {
    t.pumpWidget(App({.home = Scaffold({.body = ShowProductKindTabs(
                                            {.selectedKind = std::move(selected),
                                             .onSelected =
                                                 [this](std::optional<std::string> kind) {
                                                   picked.push_back(std::move(kind));
                                                 },
                                             .includeAll = includeAll,
                                             .pluralLabels = plural})})}));
    // Lets the frame settle so that lookups and taps meet a finished tree.
    t.pumpAndSettle();
  }
  bool selected(const std::string& key) {
    // Reads the flag from the built chip itself, found by its key, rather than from the props
    // passed in.
    return t.props<ChipPrimitiveProps>(find::byKey(ValueKey("kind-tab-" + key))).selected;
  }
};

TEST(ShowProductKindTabsTest, TheFilterStartsWithAllAndSaysThePlurals) {
  Tabs tabs;
  tabs.show(std::nullopt, true, true);
  for (const char* label : {"All", "Machines", "Assemblies", "Parts", "Kits", "Services"})
    EXPECT_TRUE(tabs.t.exists(find::text(label))) << label;
  EXPECT_TRUE(tabs.selected("all"));
  EXPECT_FALSE(tabs.selected("kit"));
  tabs.t.tap(find::text("Kits"));
  tabs.t.tap(find::text("All"));
  // The record doesn't feed back into `selectedKind`, so this checks reporting alone: the code
  // "kit" first, then no kind for "All".
  EXPECT_EQ(tabs.picked, (std::vector<std::optional<std::string>>{"kit", std::nullopt}));
}

TEST(ShowProductKindTabsTest, ThePickerHasNoAllAndATapOnTheChosenKindChoosesItAgain) {
  Tabs tabs;
  tabs.show("part", false, false);
  EXPECT_FALSE(tabs.t.exists(find::text("All")));
  for (const char* label : {"Machine", "Assembly", "Part", "Kit", "Service"})
    EXPECT_TRUE(tabs.t.exists(find::text(label))) << label;
  EXPECT_TRUE(tabs.selected("part"));
  EXPECT_FALSE(tabs.selected("machine"));
  // "Part" is already highlighted, and the tap must still be reported, not swallowed or turned
  // into a deselection.
  tabs.t.tap(find::text("Part"));
  EXPECT_EQ(tabs.picked, (std::vector<std::optional<std::string>>{"part"}));
}

}  // namespace
}  // namespace app
