// Drop-downs of typed values, context menus at the pointer and suggestions under a field,
// headless with laid-out frames.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/layout/control_boxes.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/autocomplete.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

// Throws when there is no layout, so a test stops with the finder's description and not at some
// later comparison of numbers.
Rect rectOf(WidgetTester& t, const Finder& f) {
  auto r = laidOutRect(t.findOne(f));
  if (!r) throw std::logic_error("not laid out: " + f.description);
  return *r;
}

// The menu's card in window coordinates.
Rect menuSurface(WidgetTester& t) {
  // The cast gives null for a missing box and for a box of another type, and both end in the same
  // error.
  auto* box = dynamic_cast<RenderMenu*>(EngineLayout::of(t.binding())->boxOf(t.findOne(find::byKind("Menu"))));
  if (!box) throw std::logic_error("no menu box");
  Rect s = box->surface(), frame = box->globalRect();
  // surface() is relative to the menu's box, so the box's own window offset is added: a box at top
  // 44 with its card at 78 gives 122.
  return {frame.left + s.left, frame.top + s.top, s.width, s.height};
}

enum class Priority { low, normal, urgent };

TEST(Menus, AContextMenuOpensAtTheWindowPointAboveANavigatorPlacedLower) {
  WidgetTester t;
  // Gives the test the navigator's own context, so it can call showMenu without a button to press.
  GlobalKey<NavigatorState> nav;
  t.pumpWidget(App({.navigatorKey = nav,
                    .home = Text("page"),
                    .builder = [](BuildContext&, Widget navigator) {
                      // The fixed box of 44 pixels pushes the navigator's top to y 44, so window
                      // and navigator coordinates differ by that much.
                      return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children = {SizedBox({.height = 44}),
                                                  Expanded({.child = navigator})}});
                    }}));
  // The first point is 122 - 44 = 78 in the navigator and comes back as 122 in the window. The
  // second is 22 - 44 = -22, above the navigator, so the card is held 8 pixels inside its top
  // edge: 44 + 8 = 52.
  const struct {
    Offset at;
    Offset menu;
  } cases[] = {
      {{150, 122}, {150, 122}},  // at the pointer, not the bar's height below it
      {{150, 22}, {150, 52}},    // over the bar: just below it, where the navigator begins
  };
  for (const auto& c : cases) {
    // The position is passed in window coordinates, as a pointer event would report it.
    auto chosen = showMenu(*nav.currentContext(), {.items = {{"a", Text("First")}}, .position = c.at});
    t.pump();
    Rect menu = menuSurface(t);
    EXPECT_NEAR(menu.left, c.menu.dx, 0.01);
    EXPECT_NEAR(menu.top, c.menu.dy, 0.01);
    // Dismisses this menu before the next case, so that menuSurface finds a single one.
    t.tapBarrier();
    t.pump();
  }
}

TEST(Dropdowns, ReportTypedValuesAndTheNoValueEntryClearsTheChoice) {
  WidgetTester t({.size = {800, 600}});
  // Lives outside the widget tree: onChanged writes it and the builder reads it, as an app's own
  // state would.
  std::optional<Priority> value = Priority::normal;
  std::vector<std::string> reported;
  StateSetter set;
  t.pumpWidget(App({.home = Scaffold({.body = Padding(
                                          {.padding = EdgeInsets::fromLTRB(120, 80, 0, 0),
                                           .child = Align({.alignment = Alignments::topLeft,
                                                           .child = StatefulBuilder({.builder = [&](BuildContext&,
                                                                                                    const StateSetter& s) {
    // The setter is handed out by the builder, so it is stored where onChanged can use it to
    // rebuild the field with the new value.
    set = s;
    return DropdownButton<Priority>(
        {.key = ValueKey("priority"),
         .value = value,
         .items = {{Priority::low, Text("Low")},
                   {Priority::normal, Text("Normal")},
                   {.value = Priority::urgent, .child = Text("Urgent"), .enabled = false}},
         .onChanged =
             [&](std::optional<Priority> v) {
               // Reports are kept as text so that a cleared choice fits in the same list: low
               // becomes "0", and an empty optional "none".
               reported.push_back(v ? std::to_string(static_cast<int>(*v)) : "none");
               set([&] { value = v; });
             },
         .hint = Text("Priority"),
         .noValue = Text("No priority")});
  }})})})})}));
  EXPECT_TRUE(t.exists(find::text("Normal")));

  // Measured before the tap, to compare the menu with the field as it stood when it was pressed.
  Rect field = rectOf(t, find::byKind("Dropdown"));
  t.tap(find::text("Normal"));
  Rect menu = menuSurface(t);
  EXPECT_NEAR(menu.left, field.left, 0.01) << "the menu opens under its field";
  EXPECT_NEAR(menu.top, field.top + field.height, 0.01);
  // The search is limited to the menu, so the match is an entry and not a text of the field.
  t.tap(find::descendant(find::byKind("Menu"), find::text("Low")));
  // The entry has set the value, and the rebuilt field shows it.
  EXPECT_TRUE(t.exists(find::text("Low")));

  // Low is now the field's own text, so a tap on it opens the menu a second time.
  t.tap(find::text("Low"));
  t.tap(find::text("Urgent"));  // disabled: the menu stays open and nothing is reported
  EXPECT_TRUE(t.exists(find::byKind("Menu")));
  t.tap(find::text("No priority"));
  EXPECT_FALSE(t.exists(find::byKind("Menu")));
  // The entry for no value reports an empty optional, which onChanged stores as it is.
  EXPECT_EQ(value, std::nullopt);
  EXPECT_TRUE(t.exists(find::text("Priority"))) << "no value: the hint shows";

  // The hint is what the field shows now, so the tap on it opens the menu a third time.
  t.tap(find::text("Priority"));
  t.tapBarrier();  // dismissed: no change is reported
  // Three openings give two reports: low, then the cleared choice. The disabled entry and the
  // dismissal add nothing.
  EXPECT_EQ(reported, (std::vector<std::string>{"0", "none"}));
}

TEST(Dropdowns, AValueOutsideTheItemsShowsTheNoValueEntryWithoutAHint) {
  // Has an id and equality but no ordering or text form, so the dropdown has to manage with == for
  // its values.
  struct Client {
    int id;
    bool operator==(const Client&) const = default;
  };
  WidgetTester t;
  std::optional<Client> got;
  // Client 99 equals neither item and there is no hint, so the noValue entry is what is left for
  // the field to show.
  t.pumpWidget(App({.home = Scaffold({.body = DropdownButton<Client>(
                                          {.value = Client{99},
                                           .items = {{Client{1}, Text("Acme")}, {Client{2}, Text("Brill")}},
                                           .onChanged = [&](std::optional<Client> c) { got = c; },
                                           .noValue = Text("Walk-in")})})}));
  EXPECT_TRUE(t.exists(find::text("Walk-in")));
  // The field can be opened by the fallback text, although its value is in none of the items.
  t.tap(find::text("Walk-in"));
  t.tap(find::text("Brill"));
  // Asserted because the next line reads through got, which is empty until a choice is reported.
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->id, 2);
}

TEST(Dropdowns, TheLabelStandsAboveTheFieldAndATapOnItOpensTheMenu) {
  WidgetTester t({.size = {800, 600}});
  std::optional<int> from;
  t.pumpWidget(App({.home = Scaffold({.body = Align(
                                          {.alignment = Alignments::topLeft,
                                           .child = DropdownButton<int>(
                                               {.value = 1,
                                                .items = {{1, Text("Warehouse")}, {2, Text("Service Truck")}},
                                                .onChanged = [&](std::optional<int> v) { from = v; },
                                                .decoration = {.labelText = "From"}})})})}));
  // All three are measured before a tap, while the menu is closed and each text occurs once on the
  // page.
  Rect field = rectOf(t, find::byKind("Dropdown"));
  Rect label = rectOf(t, find::text("From"));
  Rect value = rectOf(t, find::text("Warehouse"));
  EXPECT_GE(field.width, label.width) << "a label wider than the value widens the field";
  EXPECT_LE(label.top + label.height, value.top) << "the label stands above the shown value";
  // The field's box includes the label, so the value starts at least the label's height plus 4
  // pixels below the box's top. A label 16 high puts it at 20 or lower.
  EXPECT_GE(value.top - field.top, label.height + 4) << "the frame starts below the label";

  // The label belongs to the control, so pressing it must open the menu just as pressing the value
  // does.
  t.tap(find::text("From"));
  Rect menu = menuSurface(t);
  EXPECT_NEAR(menu.top, field.top + field.height, 0.01) << "the menu opens under the whole field";
  t.tap(find::descendant(find::byKind("Menu"), find::text("Service Truck")));
  // An optional equals 2 only when it holds that value, so this also fails if nothing was
  // reported.
  EXPECT_EQ(from, 2);
}

TEST(Dropdowns, WithoutAValueOrHintTheLabelStillStandsAboveAndTheArrowAtTheEnd) {
  WidgetTester t({.size = {800, 600}});
  // There is no value, hint or noValue entry, so the field has no text of its own. The label and
  // the arrow must find their places without one.
  t.pumpWidget(App({.home = Scaffold({.body = Align(
                                          {.alignment = Alignments::topLeft,
                                           .child = SizedBox(
                                               {.width = 300,
                                                .child = DropdownButton<int>(
                                                    {.items = {{1, Text("Warehouse")}},
                                                     .onChanged = [](std::optional<int>) {},
                                                     .decoration = {.labelText = "From"},
                                                     .isExpanded = true})})})})}));
  Rect field = rectOf(t, find::byKind("Dropdown"));
  Rect label = rectOf(t, find::text("From"));
  // Searched inside the dropdown, so an icon elsewhere on the page could not be measured by
  // mistake.
  Rect arrow = rectOf(t, find::descendant(find::byKind("Dropdown"), find::byKind("Icon")));
  // The label starts 4 pixels in from the left edge and the arrow ends 12 short of the right one.
  // For a field from 0 to 300 that is 4 and 288.
  EXPECT_NEAR(label.left, field.left + 4, 0.01);
  EXPECT_LE(label.top + label.height, arrow.top) << "the label stands above the frame";
  EXPECT_NEAR(arrow.left + arrow.width, field.left + field.width - 12, 0.01);
}

TEST(Dropdowns, TheMenuIsAtLeastAsWideAsItsFieldWithinTheWindow) {
  // Long enough to press against the card's right edge, which the last check of each case
  // measures.
  const std::string longEntry = "Drywall compound, all purpose, premixed, 4.5 gallon pail, scrub resistant";
  // The window is 800 wide. A field of 700 at 40 leaves room for a menu of the same width, while
  // one of 800 does not: 8 pixels are kept free on each side, which leaves 784.
  const struct {
    const char* name;
    double left, width;  // the field's
    double menuWidth;    // none below zero: at least the field's
  } cases[] = {
      {"a field across the page", 40, 700, 700},
      {"a field as wide as the window: the menu keeps its margins", 0, 800, 784},
      {"a narrow field: the menu keeps its own width", 40, 90, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tester for each case, so no field or menu of the case before is still there.
    WidgetTester t({.size = {800, 600}});
    t.pumpWidget(App({.home = Scaffold({.body = Padding(
                                            {.padding = EdgeInsets::fromLTRB(c.left, 40, 0, 0),
                                             .child = Align({.alignment = Alignments::topLeft,
                                                             .child = SizedBox(
                                                                 {.width = c.width,
                                                                  .child = DropdownButton<int>(
                                                                      {.value = 1,
                                                                       .items = {{1, Text("Tile")},
                                                                                 {2, Text(longEntry)}},
                                                                       .onChanged = [](std::optional<int>) {},
                                                                       .isExpanded = true})})})})})}));
    Rect field = rectOf(t, find::byKind("Dropdown"));
    // The expected menu widths rest on the field having the width asked for, so the case stops
    // here if it has not.
    ASSERT_NEAR(field.width, c.width, 0.01);
    t.tap(find::text("Tile"));
    Rect menu = menuSurface(t);
    if (c.menuWidth >= 0) {
      EXPECT_NEAR(menu.width, c.menuWidth, 0.01);
      // A field at 40 keeps its menu at 40, and a field at 0 has its menu moved in to the margin
      // at 8.
      EXPECT_NEAR(menu.left, std::max(8.0, c.left), 0.01);
    } else {
      // The field is 90 wide, so here the entries decide: the menu is wider than the field but at
      // most 280, with a hundredth allowed for rounding.
      EXPECT_GT(menu.width, field.width) << "the entries' own width, not the field's";
      EXPECT_LE(menu.width, 280.01);
    }
    // Found inside the menu; the closed field shows "Tile", not this text.
    Rect entry = rectOf(t, find::descendant(find::byKind("Menu"), find::text(longEntry)));
    EXPECT_LE(entry.left + entry.width, menu.left + menu.width + 0.01) << "inside the card";
    t.tapBarrier();
    t.pump();
  }
}

TEST(ContextMenus, OpenWhereThePointerPressesAndReportTheChoice) {
  // opens is the expected result; the two flags before it choose the gesture and the region's
  // openOnLongPress.
  struct Case {
    const char* name;
    bool secondary;  // else a long press
    bool longPressOpens;
    bool opens;
  };
  // The first two rows cover both ways to open a menu. The third makes the same long press with
  // openOnLongPress off, so that flag alone accounts for the difference.
  const Case cases[] = {
      {"a secondary click", true, true, true},
      {"a long press", false, true, true},
      {"a long press where only clicks open it", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t({.size = {800, 600}});
    std::string chosen;
    // The padding places the area of 200 by 100 at (300, 200), so its middle is (400, 250).
    t.pumpWidget(App({.home = Scaffold({.body = Align({.alignment = Alignments::topLeft,
                                                       .child = Padding({.padding = EdgeInsets::fromLTRB(300, 200, 0, 0),
                                                                         .child = ContextMenuRegion(
                                                                             {.itemBuilder =
                                                                                  [](BuildContext&) {
                                                                                    return std::vector<PopupMenuItem>{
                                                                                        {"copy", Text("Copy")},
                                                                                        {"paste", Text("Paste")}};
                                                                                  },
                                                                              .onSelected = [&](const std::string& v) { chosen = v; },
                                                                              .openOnLongPress = c.longPressOpens,
                                                                              .child = SizedBox({.key = ValueKey("area"),
                                                                                                 .width = 200,
                                                                                                 .height = 100})})})})})}));
    // A plain tap also sends a pointer-down, which the region records; recording it must not open
    // anything.
    t.tap(find::byKey(ValueKey("area")));
    EXPECT_FALSE(t.exists(find::byKind("Menu"))) << "a plain tap opens nothing";
    if (c.secondary)
      t.secondaryTap(find::byKey(ValueKey("area")));
    else
      t.longPress(find::byKey(ValueKey("area")));
    // Compares with the expectation, so the row where nothing may open is checked too. It is
    // asserted because the lines below need a menu to measure.
    ASSERT_EQ(t.exists(find::byKind("Menu")), c.opens);
    if (!c.opens) continue;
    Rect menu = menuSurface(t);
    // 300 plus half of 200 is 400, and below 200 plus half of 100 is 250: the card's corner lies
    // at the press itself.
    EXPECT_NEAR(menu.left, 300 + 100, 0.01) << "at the pointer: the middle of the area";
    EXPECT_NEAR(menu.top, 200 + 50, 0.01);
    // The label is "Paste" and the value "paste", so the result shows that the value is reported
    // and not the text.
    t.tap(find::text("Paste"));
    EXPECT_EQ(chosen, "paste");
  }
}

TEST(Menus, TypedMenusReportTheirValuesAndNoneWhenDismissed) {
  WidgetTester t({.size = {800, 600}});
  std::vector<Priority> chosen;
  // The outer optional tells whether Ask was pressed, the future whether its menu has finished,
  // and the inner optional whether something was chosen.
  std::optional<base::Future<std::optional<int>>> asked;
  // Typed menus name their items by place in the list. Urgent is at place 1 but has the enum value
  // 2, so a place passed on as a value would show up in the checks.
  auto items = [](BuildContext&) {
    return std::vector<MenuItem<Priority>>{{Priority::low, Text("Low")}, {Priority::urgent, Text("Urgent")}};
  };
  t.pumpWidget(App({.home = Scaffold({.body = Builder({.builder = [&](BuildContext& c) {
    // The press comes after the builder has returned, so the button captures the context's
    // address.
    BuildContext* ctx = &c;
    return Column({.children = {
                       PopupMenuButton<Priority>({.key = ValueKey("more"),
                                                  .itemBuilder = items,
                                                  .onSelected = [&](const Priority& p) { chosen.push_back(p); }}),
                       ContextMenuRegion<Priority>({.itemBuilder = items,
                                                    .onSelected = [&](const Priority& p) { chosen.push_back(p); },
                                                    .child = SizedBox({.key = ValueKey("area"), .width = 100, .height = 50})}),
                       TextButton({.onPressed =
                                       [&, ctx] {
                                         // 7 and 9 differ from their places 0 and 1, so the result
                                         // 9 can only be the value itself.
                                         asked = showMenu<int>(*ctx, {.items = {{7, Text("Seven")}, {9, Text("Nine")}}});
                                       },
                                   .child = Text("Ask")}),
                   }});
  }})})}));
  t.tap(find::byKey(ValueKey("more")));
  t.tap(find::text("Urgent"));
  t.secondaryTap(find::byKey(ValueKey("area")));
  t.tap(find::text("Low"));
  // One entry from the button and one from the region, in the order of the taps: both go through
  // the same conversion from place to value.
  EXPECT_EQ(chosen, (std::vector<Priority>{Priority::urgent, Priority::low}));

  t.tap(find::text("Ask"));
  t.tap(find::text("Nine"));
  // Asserted so that get is reached only after Ask was pressed and its menu has completed.
  ASSERT_TRUE(asked && asked->isReady());
  EXPECT_EQ(asked->get(), 9);
  // Asking again replaces the first future, so the checks below read the result of the dismissed
  // menu.
  t.tap(find::text("Ask"));
  t.tapBarrier();
  ASSERT_TRUE(asked->isReady());
  EXPECT_EQ(asked->get(), std::nullopt) << "dismissed";
}

// Has no operator==, so the suggestions here work without comparing options. The tests look only
// at the name.
struct City {
  std::string name;
  int population;
};
// The order matters, as matches are offered in list order and not sorted: "Ba" gives Bath,
// Barcelona, Basel, and "B" gives the first seven.
const std::vector<City> kCities = {
    {"Bath", 90},     {"Barcelona", 1600}, {"Basel", 170},   {"Bergen", 280},
    {"Berlin", 3800}, {"Bilbao", 350},     {"Bologna", 390}, {"Cork", 210}};

// A form with a city field over a second field, so the options float over something.
class CityForm {
 public:
  // barAbove: the navigator starts 44 pixels down, below a bar of the window's own.
  explicit CityForm(TesterOptions o = {.size = {800, 600}}, bool barAbove = false) : t(o) {
    // Left empty when there is no bar; App then uses the navigator without a wrapper.
    std::function<Widget(BuildContext&, Widget)> bar;
    if (barAbove) {
      bar = [](BuildContext&, Widget navigator) {
        return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                       .children = {SizedBox({.height = 44}), Expanded({.child = navigator})}});
      };
    }
    AppProps props{.home = Scaffold({.body = Padding(
                                            {.padding = EdgeInsets::all(40),
                                             .child = Column({.children = {
                                                                  Autocomplete<City>(
                                                                      {.key = ValueKey("city"),
                                                                       .optionsBuilder = [](const std::string& text) {
                                                                         std::vector<City> out;
                                                                         // Every name starts with the empty string, so
                                                                         // without this line an empty field would offer the
                                                                         // whole list.
                                                                         if (text.empty()) return out;
                                                                         // rfind with position 0 looks for a match at the
                                                                         // very start only, which makes it a prefix test. It
                                                                         // minds upper and lower case.
                                                                         for (const auto& c : kCities)
                                                                           if (c.name.rfind(text, 0) == 0) out.push_back(c);
                                                                         return out;
                                                                       },
                                                                       .displayStringForOption = [](const City& c) { return c.name; },
                                                                       .onSelected = [this](const City& c) { picked.push_back(c.name); },
                                                                       .controller = text,
                                                                       .decoration = {.labelText = "City"},
                                                                       .onSubmitted = [this](const std::string& s) { submitted.push_back(s); }}),
                                                                  TextField({.decoration = {.labelText = "Notes"}}),
                                                              }})})})};
    props.builder = bar;
    t.pumpWidget(App(std::move(props)));
  }
  // Describes where to look and is resolved at each use, so it can be asked for again after a
  // rebuild. The key narrows the search to the city field, as Notes is a text field too.
  Finder field() const { return find::descendant(find::byKey(ValueKey("city")), find::byKind("EditableText")); }
  Finder option(const std::string& name) const {
    return find::descendant(find::byKey(ValueKey("autocomplete-options")), find::text(name));
  }
  // The list counts as open when its keyed widget is in the tree, wherever it is placed.
  bool open() const { return t.exists(find::byKey(ValueKey("autocomplete-options"))); }
  // The options' texts, with the highlighted one in brackets.
  std::string shown() {
    std::string out;
    // Rows are keyed by their place, so the loop ends at the first number that has no row. With
    // the list closed, row 0 is missing and the result is empty.
    for (std::size_t i = 0;; ++i) {
      Finder row = find::byKey(ValueKey("autocomplete-option-" + std::to_string(i)));
      if (!t.exists(row)) return out;
      auto name = t.props<RawTextProps>(find::descendant(row, find::byKind("Text"))).text;
      // The highlighted row is recognised by its background: any colour other than transparent
      // counts.
      bool on = t.props<ContainerProps>(row).color != Colors::transparent;
      // Gives for example "[Bath] Barcelona Basel", which lets one comparison check the matches,
      // their order and the highlight.
      out += (out.empty() ? "" : " ") + (on ? "[" + name + "]" : name);
    }
  }

  // The members exist before the constructor's body pumps the form, so its callbacks may use text,
  // picked and submitted.
  WidgetTester t;
  std::shared_ptr<TextEditingController> text = TextEditingController::create();
  std::vector<std::string> picked, submitted;
};

TEST(Suggestions, OpenUnderTheirFieldAlsoBelowABarAboveTheNavigator) {
  // The second argument puts the bar above the navigator, so its top is at y 44.
  CityForm f({.size = {800, 600}}, true);
  f.t.enterText(f.field(), "Ba");
  ASSERT_TRUE(f.open());
  // Both rectangles are in window coordinates, so a list placed without regard to the bar would be
  // 44 pixels off in the check below.
  Rect field = rectOf(f.t, f.field()), options = rectOf(f.t, find::byKey(ValueKey("autocomplete-options")));
  EXPECT_NEAR(options.top, field.top + field.height, 0.01);
  EXPECT_NEAR(options.left, field.left, 0.01);
}

TEST(Suggestions, OpenUnderTheirFieldAndTakeArrowKeysAndEnter) {
  CityForm f;
  f.t.enterText(f.field(), "Ba");
  ASSERT_TRUE(f.open());
  // The first match is highlighted as soon as the list opens, so Enter has something to pick
  // without an arrow key.
  EXPECT_EQ(f.shown(), "[Bath] Barcelona Basel");
  Rect field = rectOf(f.t, f.field()), options = rectOf(f.t, find::byKey(ValueKey("autocomplete-options")));
  EXPECT_NEAR(options.top, field.top + field.height, 0.01) << "right under the field";
  EXPECT_NEAR(options.left, field.left, 0.01);
  EXPECT_NEAR(options.width, field.width, 0.01);
  // The list reaches below the top of the next field, so it must float over that field and not
  // push it down.
  EXPECT_GT(options.top + options.height, rectOf(f.t, find::text("Notes")).top)
      << "over the next field, which stays where it was";

  // Two steps from Bath lead to Basel, the last of the three.
  f.t.sendKey(LogicalKey::arrowDown);
  f.t.sendKey(LogicalKey::arrowDown);
  EXPECT_EQ(f.shown(), "Bath Barcelona [Basel]");
  f.t.sendKey(LogicalKey::arrowDown);
  EXPECT_EQ(f.shown(), "[Bath] Barcelona Basel") << "past the last: back to the first";
  f.t.sendKey(LogicalKey::arrowUp);
  EXPECT_EQ(f.shown(), "Bath Barcelona [Basel]") << "and up from the first to the last";
  // One step up from Basel is Barcelona, which the Enter below picks.
  f.t.sendKey(LogicalKey::arrowUp);
  f.t.sendKey(LogicalKey::enter);
  EXPECT_EQ(f.picked, std::vector<std::string>{"Barcelona"});
  // Picking also writes the option's display string into the field.
  EXPECT_EQ(f.text->text(), "Barcelona");
  EXPECT_FALSE(f.open());
  EXPECT_TRUE(f.submitted.empty()) << "Enter picked the option";

  f.t.sendKey(LogicalKey::enter);
  // The submitted text is what the pick wrote, not the "Ba" that was typed.
  EXPECT_EQ(f.submitted, std::vector<std::string>{"Barcelona"}) << "nothing showing: the field submits";
  EXPECT_EQ(f.picked.size(), 1u);
  EXPECT_TRUE(f.t.takeErrors().empty());
}

TEST(Suggestions, ATapPicksEscapeClosesAndTypingOpensAgain) {
  CityForm f;
  f.t.enterText(f.field(), "B");
  // All seven names with B are listed, and Cork is left out.
  EXPECT_EQ(f.shown(), "[Bath] Barcelona Basel Bergen Berlin Bilbao Bologna");
  // A press lasts frames: it takes the focus from the field at once, and the options must stay
  // until it ends.
  f.t.sendPointer(f.option("Bergen"), {.type = PointerEventType::down});
  f.t.sendPointer(f.option("Bergen"), {.type = PointerEventType::up});
  // The pick is complete once the pointer is up, with no further key or tap.
  EXPECT_EQ(f.picked, std::vector<std::string>{"Bergen"});
  EXPECT_EQ(f.text->text(), "Bergen");
  EXPECT_FALSE(f.open());

  // Typing after a pick opens the list again, now with a single match that is highlighted at once.
  f.t.enterText(f.field(), "Bas");
  EXPECT_EQ(f.shown(), "[Basel]");
  f.t.sendKey(LogicalKey::escape);
  EXPECT_FALSE(f.open());
  f.t.sendKey(LogicalKey::arrowDown);  // closed: the keys are the field's again
  EXPECT_FALSE(f.open());
  f.t.enterText(f.field(), "C");
  EXPECT_EQ(f.shown(), "[Cork]");
  f.t.enterText(f.field(), "Cx");
  EXPECT_FALSE(f.open()) << "nothing matches";

  f.t.enterText(f.field(), "B");
  // The tester refuses to tap a widget that something else covers, which shows the list lies on
  // top. The same tap works below, once Tab has closed the list.
  EXPECT_THROW(f.t.tap(find::text("Notes")), std::logic_error) << "the options lie over it";
  f.t.sendKey(LogicalKey::tab);  // focus moves on: the options go
  EXPECT_FALSE(f.open());
  f.t.tap(find::text("Notes"));
  // Still just Bergen: Escape, Tab and the tap on the other field closed or left the list without
  // picking.
  EXPECT_EQ(f.picked.size(), 1u);
}

TEST(Suggestions, TheHighlightedOptionScrollsIntoTheListsView) {
  CityForm f;
  f.t.enterText(f.field(), "B");
  // The list's own box is its viewport, so it stays the measure while the rows move inside it.
  Rect list = rectOf(f.t, find::byKey(ValueKey("autocomplete-options")));
  auto row = [](int i) { return find::byKey(ValueKey("autocomplete-option-" + std::to_string(i))); };
  // Asserted because the test would prove nothing if all seven rows fitted: the last would then be
  // in view without scrolling.
  ASSERT_GT(rectOf(f.t, row(6)).top, list.top + list.height) << "the last option starts out of view";
  // The highlight starts on row 0, so six steps bring it to row 6, which is Bologna.
  for (int i = 0; i < 6; ++i) f.t.sendKey(LogicalKey::arrowDown);
  Rect last = rectOf(f.t, row(6));
  // The row must lie between the list's two edges, so scrolling too far fails as well as not far
  // enough.
  EXPECT_GE(last.top, list.top);
  EXPECT_LE(last.top + last.height, list.top + list.height + 0.01);
  f.t.tap(find::text("Bologna"));
  EXPECT_EQ(f.picked, std::vector<std::string>{"Bologna"});
  // Opens the same seven options again, so the rectangle measured at the start still describes the
  // list.
  f.t.enterText(f.field(), "B");
  f.t.sendKey(LogicalKey::arrowUp);  // from the first up to the last
  EXPECT_LE(rectOf(f.t, row(6)).top + rectOf(f.t, row(6)).height, list.top + list.height + 0.01);
}

// Without laid-out frames (the native GTK host) the options sit in the column under the field.
TEST(Suggestions, WithoutLayoutTheOptionsSitUnderTheFieldInItsColumn) {
  // With layout off there are no rectangles to place a floating list by.
  CityForm f({.layout = false});
  f.t.enterText(f.field(), "Be");
  ASSERT_TRUE(f.open());
  // The list is found below the city widget itself, so it is part of the field's own subtree and
  // not laid over the page from elsewhere.
  EXPECT_TRUE(f.t.exists(find::descendant(find::byKey(ValueKey("city")), find::byKey(ValueKey("autocomplete-options")))));
  // The first match is highlighted here too: "Be" gives Bergen and Berlin, and Enter takes Bergen.
  f.t.sendKey(LogicalKey::enter);
  EXPECT_EQ(f.picked, std::vector<std::string>{"Bergen"});
  EXPECT_FALSE(f.open());
}

}  // namespace
}  // namespace ui
