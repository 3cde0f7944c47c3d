// Lists, tabs, tiles, images, menus and drop-downs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/media_query.h"
#include "engine/testing/in_app.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace ui {
namespace {

// The view is 560 high and a row with its divider takes 56, so ten rows fit; what is built beyond
// them comes from `cacheItems`. The given `itemExtent` of 55 deliberately differs from the
// laid-out 56, so the jump below also checks that offsets follow the laid-out rows.
TEST(LazyList, BuildsOnlyTheRowsInViewAndFollowsScrolling) {
  WidgetTester t({.size = {800, 560}});
  auto scroll = ScrollController::create();
  t.pumpWidget(InApp(ListViewBuilder(
      {.controller = scroll,
       .itemCount = 2000,
       // Rows of 40 and dividers of 16: 56 pixels a row, as laid out.
       .itemBuilder =
           [](BuildContext&, int i) {
             return SizedBox({.height = 40, .child = Text("row " + std::to_string(i))});
           },
       .separatorBuilder = [](BuildContext&, int) { return Divider(); },
       .itemExtent = 55,
       .cacheItems = 2})));
  EXPECT_TRUE(t.exists(find::text("row 0")));
  // Rows 0 to 9 fill the view exactly (10 * 56 = 560), so row 11 exists because of the two extra
  // rows. Row 20 lies well past them.
  EXPECT_TRUE(t.exists(find::text("row 11")));
  EXPECT_FALSE(t.exists(find::text("row 20")));
  // Each built row carries the separator that follows it.
  EXPECT_EQ(t.count(find::byKind("Divider")), t.count(find::byKind("Text")));
  // Offset 56000 puts row 1000 at the top edge. Dividing by the estimate of 55 would give row 1018
  // instead, and two extra rows above that would not reach back to 1000.
  scroll->jumpTo(56 * 1000);
  t.pump();
  EXPECT_FALSE(t.exists(find::text("row 0")));
  EXPECT_TRUE(t.exists(find::text("row 1000")));
  // Far past the end of 2000 rows (about 112000 pixels), so the list has to hold the position at
  // its last row instead of showing nothing.
  scroll->jumpTo(1e9);
  t.pump();
  EXPECT_TRUE(t.exists(find::text("row 1999")));
  // Separators stand between rows. With the last row built there is one divider fewer than texts,
  // where the count at the top of the list was equal.
  EXPECT_EQ(t.count(find::byKind("Divider")) + 1, t.count(find::byKind("Text")))
      << "none after the last";
  EXPECT_TRUE(scroll->isNearEnd());
  // Dragging down by a whole view height scrolls back about ten rows, which leaves row 1999 below
  // the view and beyond the two extra rows.
  t.drag(find::text("row 1999"), {0, 560});
  EXPECT_FALSE(t.exists(find::text("row 1999")));
}

// Whether a tile is open is state of the tile, not of the list's data, so the text inside it shows
// whether the row's state survived a scroll.
TEST(LazyList, ARowKeepsItsStateWhileItStaysInView) {
  WidgetTester t;
  auto scroll = ScrollController::create();
  t.pumpWidget(InApp(ListViewBuilder(
      {.controller = scroll, .itemCount = 100, .itemBuilder = [](BuildContext&, int i) {
         // The key is the row's index, which ties a tile's state to its row and not to its
         // position among the rows built at the moment.
         return ExpansionTile({.key = ValueKey(i),
                               .title = Text("group " + std::to_string(i)),
                               .children = {Text("inside " + std::to_string(i))}});
       }})));
  EXPECT_FALSE(t.exists(find::text("inside 1")));
  t.tap(find::text("group 1"));
  EXPECT_TRUE(t.exists(find::text("inside 1")));
  scroll->jumpTo(56);  // row 1 stays built
  t.pump();
  EXPECT_TRUE(t.exists(find::text("inside 1")));
}

// Separates three reasons to build a row: it comes into range, something it reads has changed, or
// the list itself is new. The last two are each combined with a scroll in one frame, where reusing
// the kept rows would leave stale text behind.
TEST(LazyList, RowsStayingInViewAreKeptUntilTheListOrWhatItsRowsReadChanges) {
  WidgetTester t({.size = {800, 560}});
  auto scroll = ScrollController::create();
  // Collects the index of each row built, in order. It is cleared before the step under test so
  // that the first layout does not count.
  std::vector<int> built;
  // Each call makes a new list with its own builder, while the controller and thus the scroll
  // offset are shared. The label is captured by value because the builder runs after this call has
  // returned.
  const auto list = [&](std::string label) {
    return ListViewBuilder({.controller = scroll,
                            .itemCount = 100,
                            .itemBuilder =
                                [&built, label](BuildContext& c, int i) {
                                  built.push_back(i);
                                  // Reading the scale through the row's own context makes the row
                                  // depend on the media query. The scale becomes part of the text,
                                  // so "x1" or "x2" tells with which value a row was last built.
                                  const double scale = MediaQuery::of(c).textScaleFactor;
                                  return SizedBox(
                                      {.height = 56,
                                       .child = Text(label + std::to_string(i) + " x" +
                                                     std::to_string(static_cast<int>(scale)))});
                                },
                            .itemExtent = 56});
  };
  // Kept in a variable so that the same list can be pumped twice; in the second pump the scale is
  // then the sole change besides the scroll.
  const Widget rows = list("row ");
  const auto page = [&](double scale, Widget child) {
    return InApp(MediaQuery({.data = {.size = {800, 560}, .textScaleFactor = scale},
                             .child = std::move(child)}));
  };
  t.pumpWidget(page(1, rows));
  EXPECT_TRUE(t.exists(find::text("row 0 x1")));
  // A scroll by one row builds only the row that comes into view.
  built.clear();
  scroll->jumpTo(56);
  t.pump();
  // Ten rows of 56 fit, yet the one new row is 13: rows up to 12 were already built ahead at
  // offset 0, and moving by one row extends that range by one.
  EXPECT_EQ(built, std::vector<int>{13});
  EXPECT_TRUE(t.exists(find::text("row 13 x1")));
  // What the rows read changes in the frame that scrolls: every row is built again.
  scroll->jumpTo(112);
  t.pumpWidget(page(2, rows));
  // At offset 112 row 14 has just come into range, and row 2 was already built with the old scale.
  // Checking both covers a new row and a kept one.
  EXPECT_TRUE(t.exists(find::text("row 14 x2")));
  EXPECT_TRUE(t.exists(find::text("row 2 x2")));
  // The search includes the space before "x1", so it matches the scale at the end of a row's text
  // and not a row number.
  EXPECT_FALSE(t.exists(find::textContaining(" x1")));
  // So with a new list in the frame that scrolls: none of the old rows stays.
  scroll->jumpTo(168);
  t.pumpWidget(page(2, list("line ")));
  EXPECT_TRUE(t.exists(find::text("line 15 x2")));
  EXPECT_TRUE(t.exists(find::text("line 3 x2")));
  EXPECT_FALSE(t.exists(find::textContaining("row ")));
}

// A stateful page is needed because the tab controller takes a state as its `vsync` and has to
// outlive single builds.
class TabsPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};
class TabsPageState : public State<TabsPage> {
 public:
  // Creating the controller here and not in `build` keeps the selected tab across rebuilds. It
  // starts at index 1, so that a tap on the first tab is a real change.
  void initState() override {
    tabs = std::make_shared<TabController>(
        TabController::Options{.length = 2, .initialIndex = 1, .vsync = this});
  }
  Widget build(BuildContext&) override {
    // The bar and the view get the same controller, which is their one connection: a tap on the
    // bar moves the index that the view follows.
    return Column(
        {.children = {
             TabBar({.controller = tabs, .tabs = {{.text = "Create Account"}, {.text = "Log In"}}}),
             Expanded(
                 {.child = TabBarView({.controller = tabs,
                                       .children = {Text("create form"), Text("login form")}})})}});
  }
  std::shared_ptr<TabController> tabs;
};
// Defined after `TabsPageState`, since `make_shared` needs the complete type.
std::shared_ptr<StateBase> TabsPage::createState() const {
  return std::make_shared<TabsPageState>();
}

TEST(Tabs, TappingATabAnimatesToItAndShowsItsPage) {
  WidgetTester t;
  t.pumpWidget(InApp(make<TabsPage>()));
  EXPECT_TRUE(t.exists(find::text("login form")));
  t.tap(find::text("Create Account"));
  // Stops partway through the animation. The value runs from 1 (Log In) to 0 (Create Account), so
  // a jump without animation would already read 0 and fail the check below.
  t.pump(std::chrono::milliseconds(150));
  double mid = t.props<TabBarPrimitiveProps>(find::byKind("TabBar")).animationValue;
  EXPECT_GT(mid, 0.0);
  EXPECT_LT(mid, 1.0);
  // Runs the remaining frames; the page and the final index are checked once nothing is moving.
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("create form")));
  EXPECT_EQ(t.props<TabBarPrimitiveProps>(find::byKind("TabBar")).index, 0);
}

// Puts two sources that fail beside one that decodes, so the count of fallbacks also shows that
// the good image did not get one.
TEST(Images, AFailingSourceShowsItsFallback) {
  WidgetTester t;
  auto fallback = [](BuildContext&) { return Text("no image"); };
  t.pumpWidget(InApp(Column(
      {.children = {
           ImageAsset("/nonexistent/logo.png", {.errorBuilder = fallback}),
           ImageNetwork("https://example.com/a.png", {.errorBuilder = fallback}),
           ImageMemory(std::make_shared<std::vector<std::uint8_t>>(ui::testing::onePixelPng()),
                       {.width = 40}),
       }})));
  t.pump();
  EXPECT_EQ(t.count(find::text("no image")), 2u);
  // The lookup by kind relies on the failed images having been replaced by their fallback text,
  // which leaves the in-memory image with its width of 40.
  EXPECT_EQ(*t.props<ImageProps>(find::byKind("Image")).width, 40);
}

TEST(Images, BytesThatAreNoImageShowTheFallbackAndStayThereOnRebuilds) {
  auto cut = ui::testing::onePixelPng();
  cut.resize(30);  // the header survives, the pixels do not
  // The cases range from too short for any header, through plain text, to a PNG with a valid
  // start, so checking the first bytes alone is not enough to pass.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"two stray bytes", {1, 2}}, {"text", {'h', 'e', 'l', 'l', 'o'}}, {"a cut-off PNG", cut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WidgetTester t;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(c.bytes);
    // Each call makes a new widget around the same shared bytes. The second pump is therefore a
    // rebuild with an unchanged source, and the fallback has to stay.
    auto build = [&] {
      return InApp(
          ImageMemory(bytes, {.errorBuilder = [](BuildContext&) { return Text("no image"); }}));
    };
    t.pumpWidget(build());
    EXPECT_TRUE(t.exists(find::text("no image")));
    EXPECT_FALSE(t.exists(find::byKind("Image")));
    t.pumpWidget(build());
    EXPECT_TRUE(t.exists(find::text("no image")));
  }
  // The control for the cut-off case: the full PNG does decode, so that case fails because of the
  // missing bytes.
  EXPECT_TRUE(isDecodableImage(ui::testing::onePixelPng()));
}

// Follows one address through failure, retry, a cache hit and eviction. The inner loader's count
// tells whether the cache answered by itself or asked again.
TEST(Images, NetworkImagesLoadOnceThroughTheCacheAndFailuresAreRetried) {
  // Leaves each load open until the test completes it by its index in `pending`, so the test
  // decides when a request is in flight, failed or done.
  struct CountingLoader : ImageLoader {
    std::map<std::string, int> loads;
    std::vector<base::Completer<std::shared_ptr<const std::vector<std::uint8_t>>>> pending;
    base::Future<std::shared_ptr<const std::vector<std::uint8_t>>> load(
        const ImageSource& s) override {
      ++loads[s.path];
      pending.emplace_back();
      return pending.back().future();
    }
  };
  auto inner = std::make_shared<CountingLoader>();
  // Four loads follow, so with room for 8 the vector never reallocates and the completers stay
  // where they are.
  inner->pending.reserve(8);
  CachingImageLoader cache(inner, 1);
  ImageSource a{.kind = ImageSource::Kind::network, .path = "https://img/a"};
  ImageSource b{.kind = ImageSource::Kind::network, .path = "https://img/b"};
  auto first = cache.load(a);
  // Asked before the first load has finished, so the cache must hand out the same future instead
  // of starting a second load.
  auto shared = cache.load(a);
  EXPECT_TRUE(first.sameAs(shared)) << "one load in flight";
  // Entry 0 is the first load of `a`. Its failure must also drop the cached future, or later
  // requests would keep getting the old error.
  inner->pending[0].completeError(std::make_exception_ptr(std::runtime_error("502")));
  EXPECT_TRUE(first.hasError());
  (void)cache.load(a);
  EXPECT_EQ(inner->loads["https://img/a"], 2) << "a failure is not kept";
  // Entry 1 is the retry. Once it holds three bytes, the next request is ready at once and the
  // count stays at 2.
  inner->pending[1].complete(std::make_shared<const std::vector<std::uint8_t>>(3, 1));
  EXPECT_TRUE(cache.load(a).isReady());
  EXPECT_EQ(inner->loads["https://img/a"], 2);
  auto other = cache.load(b);
  // Entry 2 belongs to `b`. With room for one image, keeping it costs `a` its place, so the
  // following request for `a` is its third load.
  inner->pending[2].complete(std::make_shared<const std::vector<std::uint8_t>>(2, 1));
  (void)cache.load(a);
  EXPECT_EQ(inner->loads["https://img/a"], 3) << "capacity 1: b pushed a out";
}

TEST(Menus, ADropDownReportsTheChosenValueAndShowsUnknownValuesAsTheHint) {
  WidgetTester t;
  // Matches neither item, so the button has nothing to show as selected and falls back to the
  // hint.
  std::optional<std::string> value = "gone";
  StateSetter set;
  t.pumpWidget(InApp(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& s) {
    // The setter is kept outside the builder because `onChanged` runs later, on a tap. Calling it
    // changes `value` and rebuilds the button, which then shows the new choice.
    set = s;
    return DropdownButton(
        {.value = value,
         .items = {{.value = "a", .child = Text("Address A")},
                   {.value = "b", .child = Text("Address B")}},
         .onChanged = [&](std::optional<std::string> v) { set([&] { value = v; }); },
         .hint = Text("Job Location")});
  }})));
  EXPECT_TRUE(t.exists(find::text("Job Location")));
  // The first tap opens the menu through the hint, the second picks an item; afterwards the menu
  // must be closed again.
  t.tap(find::text("Job Location"));
  t.tap(find::text("Address B"));
  EXPECT_EQ(value, "b");
  EXPECT_TRUE(t.exists(find::text("Address B")));
  EXPECT_FALSE(t.exists(find::byKind("Menu")));
}

TEST(Menus, APopupMenuResolvesToTheChosenItem) {
  WidgetTester t;
  std::string chosen;
  t.pumpWidget(InApp(PopupMenuButton(
      {.itemBuilder =
           [](BuildContext&) {
             return std::vector<PopupMenuItem>{{"edit", Text("Edit")}, {"delete", Text("Delete")}};
           },
       .onSelected = [&](const std::string& v) { chosen = v; }})));
  t.tap(find::icon(Icons::more_vert.codePoint));
  t.tap(find::text("Delete"));
  // The callback gets the item's value "delete", not its label "Delete".
  EXPECT_EQ(chosen, "delete");
}

// The three controls write to one list, so a single comparison checks the values, their order and
// that the disabled switch adds nothing.
TEST(Controls, TogglesReportTheirNextValue) {
  WidgetTester t;
  std::vector<std::string> got;
  t.pumpWidget(InApp(Column(
      {.children = {
           Checkbox(
               {.key = ValueKey("c"),
                .value = true,
                .onChanged =
                    [&](std::optional<bool> v) { got.push_back(v ? (*v ? "on" : "off") : "none"); },
                .tristate = true}),
           Switch({.key = ValueKey("s"),
                   .value = false,
                   .onChanged = [&](bool v) { got.push_back(v ? "switch on" : "switch off"); }}),
           Switch({.key = ValueKey("disabled"), .value = true}),
       }})));
  // With `tristate` on, the step after true is the empty value, reported here as "none" rather
  // than "off".
  t.tap(find::byKey(ValueKey("c")));
  t.tap(find::byKey(ValueKey("s")));
  // This switch has no `onChanged`, so the tap must leave no entry in `got`.
  t.tap(find::byKey(ValueKey("disabled")));
  EXPECT_EQ(got, (std::vector<std::string>{"none", "switch on"}));
  // Four divisions from 1 to 5 give steps of 1: 2.4 snaps to 2, and 9 is first of all limited to
  // the maximum of 5.
  SliderProps slider{.min = 1, .max = 5, .divisions = 4};
  EXPECT_DOUBLE_EQ(snapSliderValue(slider, 2.4), 2);
  EXPECT_DOUBLE_EQ(snapSliderValue(slider, 9), 5);
}

TEST(Text, ShrinkToFitStopsAtItsMinimumSize) {
  WidgetTester t;
  t.pumpWidget(InApp(Text("x")));
  TextStyle s{.fontSize = 16};
  // At a width of 1000 the text fits as it is, so the size stays at 16 and is not enlarged to fill
  // the space.
  EXPECT_DOUBLE_EQ(fitFontSize("Sign in", s, 1000, 12), 16);
  double fitted = fitFontSize("Sign in", s, 50, 12);
  EXPECT_LT(fitted, 16);
  // Measures again at the returned size, which checks the fit itself without fixing an exact
  // number that depends on the font.
  EXPECT_LE(measureTextWidth("Sign in", TextStyle{.fontSize = fitted}), 50);
  // The label cannot fit into 20 pixels at a readable size; the result stops at the minimum of 12
  // even though the text is then too wide.
  EXPECT_DOUBLE_EQ(fitFontSize("A very long button label", s, 20, 12), 12);
}

// Surfaces carry the theme's colours in their props, so a renderer draws what the theme says.
TEST(MaterialDefaults, SurfacesTakeTheThemesColoursUnlessGiven) {
  WidgetTester t;
  // The reference for the expected colours below. The app is given just the dark mode and no theme
  // of its own, so it has to arrive at the same values.
  const ThemeData dark = ThemeData::dark();
  auto tabs = std::make_shared<TabController>(TabController::Options{.length = 2});
  BuildContext* page = nullptr;
  t.pumpWidget(App(
      {.themeMode = ThemeMode::dark,
       .home = Builder({.builder = [&](BuildContext& c) {
         // Keeps a context from inside the app, so that sheets, dialogs and menus can be opened
         // after the build and find the navigator and theme above them.
         page = &c;
         return Scaffold(
             {.appBar = AppBar({.title = Text("Title"),
                                .bottom = TabBar({.controller = tabs,
                                                  .tabs = {{.text = "One"}, {.text = "Two"}}})}),
              .body = Column({.children = {
                                  Card({.child = Text("plain")}),
                                  Card({.color = Colors::red, .child = Text("red")}),
                                  AppBar({.title = Text("Own"),
                                          .actions = {IconButton(
                                              {.onPressed = [] {},
                                               .child = Icon(Icons::search,
                                                             {.key = ValueKey("own action")})})},
                                          .backgroundColor = Colors::green,
                                          .foregroundColor = Colors::white}),
                                  Chip({.label = Text("plain chip")}),
                                  Chip({.label = Text("picked chip"), .selected = true}),
                                  Chip({.label = Text("own chip"),
                                        .selected = true,
                                        .selectedColor = Colors::red,
                                        .borderColor = Colors::green}),
                                  DropdownButton({.items = {{.value = "x", .child = Text("X")}},
                                                  .onChanged = [](std::optional<std::string>) {},
                                                  .hint = Text("Pick"),
                                                  .dropdownColor = Colors::green}),
                              }})});
       }})}));
  EXPECT_EQ(t.props<CardPrimitiveProps>(find::byKind("Card").first()).color, dark.cardColor);
  EXPECT_EQ(t.props<CardPrimitiveProps>(find::byKind("Card").last()).color, Colors::red);
  // `first` is the scaffold's bar, which takes its colours from the theme; `last` is the one in
  // the body with colours of its own.
  const auto& bar = t.props<AppBarPrimitiveProps>(find::byKind("AppBar").first());
  EXPECT_EQ(bar.backgroundColor, dark.colorScheme.surface);
  EXPECT_EQ(bar.foregroundColor, dark.colorScheme.onSurface);
  EXPECT_EQ(t.props<TabBarPrimitiveProps>(find::byKind("TabBar").first()).indicatorColor,
            dark.colorScheme.primary);
  const auto& own = t.props<AppBarPrimitiveProps>(find::byKind("AppBar").last());
  EXPECT_EQ(own.backgroundColor, Colors::green);
  EXPECT_EQ(own.foregroundColor, Colors::white);
  // The bar's own foreground reaches its action buttons' icons.
  EXPECT_EQ(t.props<IconProps>(find::byKey(ValueKey("own action"))).color, Colors::white);

  // A sheet without a colour is the theme's card, so the theme's light text shows on it.
  const std::pair<std::optional<Color>, Color> sheets[] = {{std::nullopt, dark.cardColor},
                                                           {Colors::green, Colors::green}};
  for (const auto& [given, drawn] : sheets) {
    base::unawaited(showModalBottomSheet<bool>(
        *page,
        {.builder = [](BuildContext&) { return Text("sheet body"); }, .backgroundColor = given}));
    t.pump();
    EXPECT_EQ(t.props<BottomSheetProps>(find::byKind("BottomSheet").first()).backgroundColor,
              drawn);
    // Closing each sheet before the next round keeps `first` from finding an earlier one.
    Navigator::of(*page).pop();  // the route on top, above the page
    t.pump();
  }

  base::unawaited(showDialog<bool>(
      *page, {.builder = [](BuildContext&) {
        return AlertDialog({.title = Text("Sure?"), .content = Text("It cannot be undone.")});
      }}));
  t.pump();
  EXPECT_EQ(t.props<AlertDialogPrimitiveProps>(find::byKind("Dialog").first()).backgroundColor,
            dark.cardColor);
  // The title is the dialog's heading; the content keeps the body style.
  EXPECT_EQ(t.props<RawTextProps>(find::text("Sure?")).style, dark.textTheme.headlineSmall);
  // Title and content are compared with different text styles, so giving the whole dialog one
  // style would fail one of the two checks.
  EXPECT_EQ(t.props<RawTextProps>(find::text("It cannot be undone.")).style,
            dark.textTheme.bodyMedium);
  Navigator::of(*page).pop();  // the route on top, above the page
  t.pump();

  base::unawaited(showMenu(*page, {.items = {{"a", Text("A")}}}));
  t.pump();
  EXPECT_EQ(t.props<PopupMenuProps>(find::byKind("Menu").first()).backgroundColor, dark.cardColor);
  Navigator::of(*page).pop();  // the route on top, above the page
  t.pump();

  // A drop-down's menu is the same popup menu, in the drop-down's own colour.
  t.tap(find::text("Pick"));
  // Green and not the card colour that the plain menu had above, which shows that `dropdownColor`
  // reaches the opened menu.
  EXPECT_EQ(t.props<PopupMenuProps>(find::byKind("Menu").first()).backgroundColor, Colors::green);
  Navigator::of(*page).pop();  // the route on top, above the page
  t.pump();

  struct ChipCase {
    const char* label;
    bool selected;
    Color background, border;
  };
  // Selection alone changes the background, to the secondary colour at 0.24 opacity, while the
  // border stays the outline colour. The third chip replaces both.
  const ChipCase chips[] = {
      {"plain chip", false, Colors::transparent, dark.colorScheme.outline},
      {"picked chip", true, dark.colorScheme.secondary.withOpacity(0.24), dark.colorScheme.outline},
      {"own chip", true, Colors::red, Colors::green},
  };
  for (const auto& c : chips) {
    SCOPED_TRACE(c.label);
    // Starts from the label and goes up to the chip around it, so the check does not depend on the
    // order of the chips.
    const auto& chip =
        t.props<ChipPrimitiveProps>(find::ancestor(find::text(c.label), find::byKind("Chip")));
    EXPECT_EQ(chip.selected, c.selected);
    EXPECT_EQ(chip.backgroundColor, c.background);
    EXPECT_EQ(chip.borderColor, c.border);
  }
  // Covers the whole test, including the routes opened and closed along the way.
  EXPECT_TRUE(t.takeErrors().empty());
}

// Controls and indicators without a colour of their own take their theme's primary colour, so an
// app's brand reaches its switches and spinners; one given a colour keeps it.
TEST(ThemedControls, TakeTheThemesPrimaryUnlessGivenAColour) {
  constexpr Color kBrand{0xff2e7d32}, kOwn{0xffd03030};
  ThemeData theme = ThemeData::light();
  // Changes one colour of the light theme to a value of the test's own, so finding it on a control
  // shows that it was read from this theme.
  theme.colorScheme.primary = kBrand;
  WidgetTester t;
  t.pumpWidget(
      App({.theme = theme,
           .themeMode = ThemeMode::light,
           .home = Column({.children = {
                               Switch({.key = ValueKey("switch"), .value = true}),
                               Checkbox({.key = ValueKey("box"), .value = true}),
                               Switch({.key = ValueKey("own"), .value = true, .activeColor = kOwn}),
                               CircularProgressIndicator({.key = ValueKey("spinner")}),
                               LinearProgressIndicator({.key = ValueKey("bar"), .color = kOwn}),
                           }})}));
  EXPECT_EQ(t.props<ToggleProps>(find::byKey(ValueKey("switch"))).activeColor, kBrand);
  EXPECT_EQ(t.props<ToggleProps>(find::byKey(ValueKey("box"))).activeColor, kBrand);
  // The same kind of control under the same theme as the first switch; the difference comes from
  // its `activeColor` alone.
  EXPECT_EQ(t.props<ToggleProps>(find::byKey(ValueKey("own"))).activeColor, kOwn);
  EXPECT_EQ(t.props<ProgressProps>(find::byKey(ValueKey("spinner"))).color, kBrand);
  EXPECT_EQ(t.props<ProgressProps>(find::byKey(ValueKey("bar"))).color, kOwn);
}

}  // namespace
}  // namespace ui
