// The resource picker through its keys: the assigned list with its "Assign" dialog and the quick
// pick's catalog of toggle chips, editable and read-only.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_resource_picker.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {

// It stands in namespace app itself because gtest finds a PrintTo through the namespace of the
// argument's type, and that search does not look into the unnamed namespace below. With it a
// failed list comparison prints readable JSON.
void PrintTo(const AssignedResource& r, std::ostream* os) {
  *os << r.toJson().dump();
}

namespace {

using namespace ui;
using List = std::vector<AssignedResource>;

// "Bay 1" and "bay 2" differ in case on purpose: a plain byte comparison would sort "bay 2" after
// "Bay 9", and the catalog test expects it before. The type of kCrane is one the quick pick does
// not offer.
const AssignedResource kBay1{1, "Bay 1", "workstation"}, kBay2{2, "bay 2", "workstation"},
    kDrill{3, "Core drill", "specialty_tool"}, kBender{4, "Bender", "tool"},
    kTruck{7, "Unit 7", "truck"}, kAnn{5, "Ann", "technician"}, kCrane{8, "Crane", "crane"};

// Mounts the picker in one of two ways and records what it reports. The callbacks capture this, so
// a harness must stay where it is while its tree is mounted.
class PickerHarness {
 public:
  // Not editable: no callback, so the picker is read-only. Every reported list is kept.
  void show(List selected, List catalog, bool editable = true, bool quickPick = false) {
    JobResourcePickerProps p{.key = ValueKey("picker"),
                             .selected = std::move(selected),
                             .catalog = std::move(catalog),
                             .quickPickMode = quickPick,
                             .emptyText = kNoResourcesYet};
    // Reported lists are recorded and never handed back to the picker, so whatever a test sees
    // after a tap comes from the picker's own state.
    if (editable) p.onChanged = [this](List l) { reported.push_back(std::move(l)); };
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = Scaffold({.body = JobResourcePicker(std::move(p))})}));
  }
  // Gives "workstation-1" for kBay1. The name is left out, so a renamed entry is still found under
  // the same key.
  static std::string keyPart(const AssignedResource& r) {
    return r.type + "-" + std::to_string(r.id);
  }
  static Finder chip(const AssignedResource& r) {
    return find::byKey(ValueKey("job-resource-" + keyPart(r)));
  }
  // The search is limited to one chip; with several chips on screen, a search for the icon alone
  // would match all of their close icons.
  static Finder closeOf(const AssignedResource& r) {
    return find::descendant(chip(r), find::icon(Icons::close.codePoint));
  }
  static Finder catalogChip(const AssignedResource& r) {
    return find::byKey(ValueKey("quick-pick-resource-" + keyPart(r)));
  }
  static Finder choice(const AssignedResource& r) {
    return find::byKey(ValueKey("job-resource-choice-" + keyPart(r)));
  }
  // Reads the flag the chip was built with, so it checks what is displayed and not what was
  // reported.
  bool selectedInCatalog(const AssignedResource& r) {
    return t.props<ChipPrimitiveProps>(catalogChip(r)).selected;
  }

  // The picker under a parent that keeps its own list and rebuilds it with rebuildWith().
  void showUnderParent(List selected, List catalog) {
    // The list must be in place before the pump, since the builder reads parentList while it runs.
    parentList = std::move(selected);
    t.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .home = Scaffold({.body = StatefulBuilder(
                               {.builder = [this, catalog](BuildContext&, const StateSetter& set) {
                                 // Stored at each build so that rebuildWith() can trigger the
                                 // parent's next one; showUnderParent() therefore has to come
                                 // first.
                                 setParent = set;
                                 return JobResourcePicker(
                                     {.selected = parentList,
                                      .catalog = catalog,
                                      .onChanged = [this](List l) { reported.push_back(l); },
                                      .emptyText = kNoResourcesYet});
                               }})})}));
  }
  // The list is swapped inside the parent's setter and one pump runs the rebuild. What the picker
  // reported is ignored unless the test passes it in, which lets a test play a parent that did not
  // accept a change.
  void rebuildWith(List selected) {
    setParent([&] { parentList = std::move(selected); });
    t.pump();
  }

  WidgetTester t;
  std::vector<List> reported;
  List parentList;
  StateSetter setParent;
};

constexpr const char* kDialogTitle = "Assign work station, tool, truck, or technician";

// show() is called once here, so the chips that appear and vanish later prove that the picker
// applies its changes to its own list as well as reporting them.
TEST(JobResourcePicker, ListShowsTheAssignedEntriesAndAssignAddsFromTheCatalog) {
  PickerHarness h;
  // Two of the four catalog entries are assigned, which leaves the drill and the truck for the
  // dialog to offer.
  h.show({kBay1, kAnn}, {kBay1, kDrill, kTruck, kAnn});
  EXPECT_TRUE(h.t.exists(find::text("Work station, truck, and crew")));
  EXPECT_TRUE(h.t.exists(
      find::descendant(PickerHarness::chip(kBay1), find::text("Workstation \u00b7 Bay 1"))));
  EXPECT_TRUE(
      h.t.exists(find::descendant(PickerHarness::chip(kAnn), find::text("Technician \u00b7 Ann"))));

  h.t.tap(find::byKey(ValueKey("job-resource-add")));
  h.t.pumpAndSettle();
  ASSERT_TRUE(h.t.exists(find::text(kDialogTitle)));
  // Only what is not assigned yet is offered.
  EXPECT_FALSE(h.t.exists(PickerHarness::choice(kBay1)));
  EXPECT_FALSE(h.t.exists(PickerHarness::choice(kAnn)));
  EXPECT_TRUE(h.t.exists(find::descendant(PickerHarness::choice(kDrill),
                                          find::text("Specialty tool \u00b7 Core drill"))));
  h.t.tap(PickerHarness::choice(kTruck));
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.t.exists(find::text(kDialogTitle)));
  // An assertion and not an expectation, because back() on an empty vector is undefined.
  ASSERT_EQ(h.reported.size(), 1u);
  // The new entry goes to the end and the earlier ones keep their order.
  EXPECT_EQ(h.reported.back(), (List{kBay1, kAnn, kTruck}));
  EXPECT_TRUE(h.t.exists(PickerHarness::chip(kTruck)));

  // Closing the dialog otherwise adds nothing.
  h.t.tap(find::byKey(ValueKey("job-resource-add")));
  h.t.pumpAndSettle();
  h.t.tapBarrier();
  h.t.pumpAndSettle();
  EXPECT_EQ(h.reported.size(), 1u);

  h.t.tap(PickerHarness::closeOf(kBay1));
  ASSERT_EQ(h.reported.size(), 2u);
  EXPECT_EQ(h.reported.back(), (List{kAnn, kTruck}));
  EXPECT_FALSE(h.t.exists(PickerHarness::chip(kBay1)));
  h.t.tap(PickerHarness::closeOf(kAnn));
  h.t.tap(PickerHarness::closeOf(kTruck));
  // Removing the last entry is reported as an empty list, and the empty text takes the place of
  // the chips.
  EXPECT_TRUE(h.reported.back().empty());
  EXPECT_TRUE(h.t.exists(find::text(kNoResourcesYet)));
}

// Both cases leave the dialog nothing to offer, but for different reasons: with {kBay1} the single
// entry is already assigned, with {} there is no catalog at all. Each gets its own message in a
// snack bar and no dialog opens.
TEST(JobResourcePicker, AssignWithNothingLeftToOfferSaysWhy) {
  struct Case {
    List catalog;
    const char* says;
  } cases[] = {
      {{kBay1}, "Everything in the list is already assigned."},
      {{},
       "Add work stations under Dispatch \u2192 Capacity, company tools under Maintain \u2192 "
       "Tools, and trucks under Fleet."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    // A new harness for each case keeps the snack bar and reports of the first out of the second.
    PickerHarness h;
    h.show({kBay1}, c.catalog);
    h.t.tap(find::byKey(ValueKey("job-resource-add")));
    h.t.pump();
    EXPECT_EQ(h.t.snackBarText(), c.says);
    EXPECT_FALSE(h.t.exists(find::text(kDialogTitle)));
    EXPECT_TRUE(h.reported.empty());
  }
}

TEST(JobResourcePicker, ReadOnlyShowsChipsWithoutCloseIconsOrAssign) {
  PickerHarness h;
  // kAnn is in the catalog but not assigned, so there would be something to assign; the button is
  // missing only because there is no callback.
  h.show({kBay1, kTruck}, {kBay1, kTruck, kAnn}, /*editable=*/false);
  EXPECT_TRUE(h.t.exists(PickerHarness::chip(kBay1)));
  EXPECT_FALSE(h.t.exists(PickerHarness::closeOf(kBay1)));
  EXPECT_FALSE(h.t.exists(find::byKey(ValueKey("job-resource-add"))));

  h.show({kBay1}, {kBay1, kAnn}, /*editable=*/false, /*quickPick=*/true);
  // Without a callback the quick pick still draws its chips and marks the selected ones, but they
  // are disabled.
  EXPECT_FALSE(h.t.props<ChipPrimitiveProps>(PickerHarness::catalogChip(kAnn)).enabled);
  EXPECT_TRUE(h.selectedInCatalog(kBay1));
}

// The picker takes over a parent's list only when it differs from the one it was given before. So
// {kBay1} followed by {kBay1} leaves the removal standing, while {kTruck} replaces the picker's
// list.
TEST(JobResourcePicker, ARebuildWithAnEqualListKeepsThePickersChangeAndADifferentOneReplacesIt) {
  PickerHarness h;
  h.showUnderParent({kBay1}, {kBay1, kTruck});
  h.t.tap(PickerHarness::closeOf(kBay1));
  ASSERT_EQ(h.reported.size(), 1u);
  // The parent has not taken the change over and builds with the old list again.
  h.rebuildWith({kBay1});
  EXPECT_FALSE(h.t.exists(PickerHarness::chip(kBay1)));
  h.rebuildWith({kTruck});
  EXPECT_TRUE(h.t.exists(PickerHarness::chip(kTruck)));
  EXPECT_FALSE(h.t.exists(PickerHarness::chip(kBay1)));
  // The same type and id under another name is the same entry.
  h.rebuildWith({{1, "Bay one", "workstation"}});
  // The key is built from type and id, so kBay1 finds the chip now named "Bay one", and removing
  // it leaves nothing.
  h.t.tap(PickerHarness::closeOf(kBay1));
  EXPECT_TRUE(h.reported.back().empty());
}

TEST(JobResourcePicker, CatalogGroupsByTypeAndTogglesChips) {
  PickerHarness h;
  // Bay 9 was deleted from the catalog but is still selected.
  const AssignedResource bay9{9, "Bay 9", "workstation"};
  h.show({bay9, kTruck}, {kAnn, kTruck, kBender, kBay2, kDrill, kBay1, kCrane}, true, true);
  // All texts are collected in the order they are found, so one comparison checks the headings,
  // the order of the groups and the order inside each group. The catalog above is passed in mixed
  // order for this reason.
  std::vector<std::string> texts;
  for (Element* e :
       h.t.findAll(find::descendant(find::byKey(ValueKey("picker")), find::byKind("Text"))))
    texts.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
  // Work stations by name in lower case, then the other types; the crane is not offered.
  EXPECT_EQ(texts, (std::vector<std::string>{"Workstation", "Bay 1", "bay 2", "Bay 9",
                                             "Specialty tool", "Core drill", "Tool", "Bender",
                                             "Truck", "Unit 7", "Technician", "Ann"}));
  // An entry missing from the catalog gets a selected chip too; otherwise the user would have no
  // way to take it off.
  EXPECT_TRUE(h.selectedInCatalog(bay9));
  EXPECT_TRUE(h.selectedInCatalog(kTruck));
  EXPECT_FALSE(h.selectedInCatalog(kBay1));

  h.t.tap(PickerHarness::catalogChip(kAnn));
  // A chip switched on is appended to the list, whatever its place on the screen.
  EXPECT_EQ(h.reported.back(), (List{bay9, kTruck, kAnn}));
  EXPECT_TRUE(h.selectedInCatalog(kAnn));
  h.t.tap(PickerHarness::catalogChip(bay9));
  EXPECT_EQ(h.reported.back(), (List{kTruck, kAnn}));

  // With nothing selected and an empty catalog a hint replaces the chips. It has one sentence more
  // than the snack bar of the assigned list, the one about technicians.
  h.show({}, {}, true, true);
  EXPECT_TRUE(
      h.t.exists(find::text("Add work stations under Dispatch \u2192 Capacity, company tools under "
                            "Maintain \u2192 Tools, "
                            "and trucks under Fleet. Technicians come from the crew list.")));
}

}  // namespace
}  // namespace app
