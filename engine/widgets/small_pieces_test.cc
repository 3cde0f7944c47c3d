// Floating action buttons, the tonal buttons, icon-button tooltips, disabled chips, avatars and
// badges.
#include <gtest/gtest.h>

#include "engine/layout/frame_layout.h"
#include "engine/testing/in_app.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/badge.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

TEST(FloatingActionButtons, TheyRunTheirActionAndAreDisabledWithoutOne) {
  struct Case {
    const char* name;
    // Takes the action as a parameter so that the same button can be built first with one and then
    // without.
    std::function<Widget(std::function<void()>)> build;
  };
  const std::vector<Case> cases = {
      {"round",
       [](auto on) {
         return FloatingActionButton(
             {.onPressed = on, .tooltip = "Add job", .child = Icon(Icons::add)});
       }},
      {"mini",
       [](auto on) {
         return FloatingActionButton({.onPressed = on, .mini = true, .child = Icon(Icons::add)});
       }},
      {"extended",
       [](auto on) {
         return FloatingActionButton::extended(
             {.onPressed = on, .icon = Icon(Icons::add), .label = Text("New job")});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    // Declared inside the loop, so each kind of button starts from zero presses.
    int pressed = 0;
    t.pumpWidget(InApp(Center(c.build([&] { ++pressed; }))));
    t.tap(find::byKind("Button"));
    EXPECT_EQ(pressed, 1);
    EXPECT_GT(t.props<ButtonProps>(find::byKind("Button")).elevation, 0) << "it floats";
    // `nullptr` becomes an empty `std::function`, which is how a button is given no action. The
    // same tester is pumped again, so this also covers a live button turning disabled.
    t.pumpWidget(InApp(Center(c.build(nullptr))));
    EXPECT_FALSE(t.props<ButtonProps>(find::byKind("Button")).enabled);
    // Neither the press nor the change to a disabled button may have left an error behind.
    EXPECT_TRUE(t.takeErrors().empty());
  }
}

TEST(FloatingActionButtons, TheRoundOnesAreSquareAndTheExtendedOneFitsItsLabel) {
  WidgetTester t;
  t.pumpWidget(InApp(Center(
      Column({.mainAxisSize = MainAxisSize::min,
              .children = {
                  FloatingActionButton(
                      {.key = ValueKey("round"), .onPressed = [] {}, .child = Icon(Icons::add)}),
                  FloatingActionButton({.key = ValueKey("mini"),
                                        .onPressed = [] {},
                                        .mini = true,
                                        .child = Icon(Icons::add)}),
                  FloatingActionButton::extended(
                      {.key = ValueKey("short"), .onPressed = [] {}, .label = Text("Add")}),
                  FloatingActionButton::extended({.key = ValueKey("long"),
                                                  .onPressed = [] {},
                                                  .icon = Icon(Icons::add),
                                                  .label = Text("Add a new maintenance job")}),
              }}))));
  // Reads the size the button asks for in its props, not the rectangle it was laid out in, so the
  // surrounding column does not affect the result.
  auto size = [&](const char* key) {
    return t.props<ButtonProps>(find::byKey(ValueKey(key))).fixedSize;
  };
  EXPECT_EQ(size("round"), (Size{56, 56}));
  EXPECT_EQ(size("mini"), (Size{40, 40}));
  // The search is limited to the "long" button because the round and mini ones above it carry the
  // same icon and would satisfy a search of the whole tree.
  EXPECT_TRUE(
      t.exists(find::descendant(find::byKey(ValueKey("long")), find::icon(Icons::add.codePoint))));
  EXPECT_TRUE(t.exists(find::text("Add a new maintenance job")));
}

TEST(Buttons, TheTonalFactoryMakesATonalButtonThatRunsItsAction) {
  WidgetTester t;
  int pressed = 0;
  t.pumpWidget(InApp(Center(Row(
      {.children = {
           FilledButton::tonal(
               {.key = ValueKey("tonal"), .onPressed = [&] { ++pressed; }, .child = Text("Tonal")}),
           FilledButton({.key = ValueKey("filled"), .onPressed = [] {}, .child = Text("Filled")}),
       }}))));
  // Both buttons sit in one row under one theme, so a difference in colour must come from the
  // factory and not from their surroundings.
  const auto& tonal = t.props<ButtonProps>(find::byKey(ValueKey("tonal")));
  const auto& filled = t.props<ButtonProps>(find::byKey(ValueKey("filled")));
  EXPECT_EQ(tonal.variant, ButtonVariant::tonal);
  EXPECT_NE(tonal.backgroundColor, filled.backgroundColor);
  t.tap(find::text("Tonal"));
  EXPECT_EQ(pressed, 1);
}

TEST(Buttons, AnIconButtonShowsItsTooltipWhileThePointerRestsOnIt) {
  WidgetTester t;
  t.pumpWidget(InApp(Center(IconButton({.key = ValueKey("refresh"),
                                        .onPressed = [] {},
                                        .tooltip = "Refresh",
                                        .child = Icon(Icons::refresh)}))));
  // Checked before hovering, so that finding the text later shows it was the pointer that brought
  // it up.
  EXPECT_FALSE(t.exists(find::text("Refresh")));
  t.hover(find::byKey(ValueKey("refresh")));
  // One frame a millisecond after the pointer arrives is enough to show the tooltip, so any
  // noticeable hover delay would fail here.
  t.pump(std::chrono::milliseconds(1));
  EXPECT_TRUE(t.exists(find::text("Refresh")));
  t.hoverExit();
  // There is no pump after the pointer leaves: the tooltip must already be gone when `hoverExit`
  // returns.
  EXPECT_FALSE(t.exists(find::text("Refresh")));
  // The text is also kept in the button's props, whether or not the tooltip is showing.
  EXPECT_EQ(t.props<ButtonProps>(find::byKey(ValueKey("refresh"))).tooltip, "Refresh")
      << "the GTK renderer shows its own";
}

TEST(Buttons, TheTonalIconButtonIsFilledRunsItsActionShowsItsTooltipAndIsDisabledWithoutOne) {
  ThemeData theme = ThemeData::light();
  // The two container colours are set to known values, so the checks below can tell that the
  // button takes its fill and its icon colour from these roles.
  theme.colorScheme.secondaryContainer = Color(0xffe0e7ff);
  theme.colorScheme.onSecondaryContainer = Color(0xff1e1b4b);
  WidgetTester t;
  int pressed = 0;
  t.pumpWidget(
      App({.theme = theme,
           .home = Scaffold(
               {.body = Center(Row({.children = {
                                        IconButton::filledTonal({.key = ValueKey("add"),
                                                                 .onPressed = [&] { ++pressed; },
                                                                 .tooltip = "Add tool",
                                                                 .child = Icon(Icons::add)}),
                                        IconButton::filledTonal({.key = ValueKey("off"),
                                                                 .tooltip = "Add tool",
                                                                 .child = Icon(Icons::add)}),
                                    }}))})}));
  // The button with an action is checked first. Its fill is the container colour and its icon the
  // matching "on" colour.
  const auto& on = t.props<ButtonProps>(find::byKey(ValueKey("add")));
  EXPECT_EQ(on.variant, ButtonVariant::tonalIcon);
  EXPECT_TRUE(on.enabled);
  EXPECT_EQ(on.backgroundColor, Color(0xffe0e7ff));
  EXPECT_EQ(on.foregroundColor, Color(0xff1e1b4b));
  EXPECT_EQ(on.tooltip, "Add tool") << "the GTK renderer shows its own";
  // `first()` is the "add" button, as it comes first in the row. Equal sides are checked without
  // fixing a size, so the button's dimensions can change without breaking this.
  auto box = laidOutRect(t.findOne(find::byKind("Button").first()));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->width, box->height) << "round, not a pill";
  t.tap(find::byKey(ValueKey("add")));
  EXPECT_EQ(pressed, 1);

  const auto& off = t.props<ButtonProps>(find::byKey(ValueKey("off")));
  EXPECT_FALSE(off.enabled);
  // Without an action the container colours are dropped for faded `onSurface`: 12% for the fill
  // and 38% for the icon.
  EXPECT_EQ(off.backgroundColor, theme.colorScheme.onSurface.withOpacity(0.12));
  EXPECT_EQ(off.foregroundColor, theme.colorScheme.onSurface.withOpacity(0.38));
  t.tap(find::byKey(ValueKey("off")));
  // Still 1 from the earlier tap on "add", so the tap on the disabled button added nothing.
  EXPECT_EQ(pressed, 1);

  // Both buttons carry this tooltip text, so it has to be absent here for the check after hovering
  // to mean anything.
  EXPECT_FALSE(t.exists(find::text("Add tool")));
  t.hover(find::byKey(ValueKey("add")));
  t.pump(std::chrono::milliseconds(1));
  EXPECT_TRUE(t.exists(find::text("Add tool")));
  t.hoverExit();

  // A scheme without container colours fills tonal buttons alike with its secondary tint.
  t.pumpWidget(InApp(Center(Row(
      {.children = {
           IconButton::filledTonal(
               {.key = ValueKey("icon"), .onPressed = [] {}, .child = Icon(Icons::add)}),
           FilledButton::tonal({.key = ValueKey("text"), .onPressed = [] {}, .child = Text("Add")}),
       }}))));
  // Compares the two buttons with each other and not with a fixed colour, so the tint may change
  // as long as both follow it.
  EXPECT_EQ(t.props<ButtonProps>(find::byKey(ValueKey("icon"))).backgroundColor,
            t.props<ButtonProps>(find::byKey(ValueKey("text"))).backgroundColor);
}

TEST(Chips, ADisabledFilterChipIgnoresTapsAndShowsItIsDisabled) {
  WidgetTester t;
  std::vector<bool> toggled;
  int deleted = 0;
  // The label doubles as the key, so labels must differ. All chips report to the same `toggled`
  // and `deleted`, so a stray call from any of them shows up in the totals.
  auto chip = [&](const char* label, bool selected, bool enabled) {
    return Chip({.key = ValueKey(label),
                 .label = Text(label),
                 .selected = selected,
                 .onSelected = [&](bool on) { toggled.push_back(on); },
                 .onDeleted = [&] { ++deleted; },
                 .enabled = enabled});
  };
  t.pumpWidget(
      InApp(Center(Column({.children = {chip("live", false, true), chip("off", false, false),
                                        chip("picked off", true, false)}}))));
  t.tap(find::text("live"));
  // The callback receives the new state, not the old one: "live" started unselected, so one tap
  // reports true.
  EXPECT_EQ(toggled, std::vector<bool>{true});
  for (const char* label : {"off", "picked off"}) {
    SCOPED_TRACE(label);
    t.tap(find::text(label));
    // The close icon is looked up beneath the chip's own key, since the other chips have one too.
    // Deleting must be ignored on a disabled chip just as selecting is.
    t.tap(find::descendant(find::byKey(ValueKey(label)), find::icon(Icons::close.codePoint)));
    const auto& p = t.props<ChipPrimitiveProps>(find::byKey(ValueKey(label)));
    EXPECT_FALSE(p.enabled);
    // Disabled looks come from `onSurface` at two strengths, 12% for the border and 38% for the
    // label, and are the same whether or not the chip is selected.
    EXPECT_EQ(p.borderColor, ThemeData::light().colorScheme.onSurface.withOpacity(0.12));
    EXPECT_EQ(t.props<RawTextProps>(find::text(label)).style.color,
              ThemeData::light().colorScheme.onSurface.withOpacity(0.38));
  }
  // The single entry is the tap on "live"; the four taps on the two disabled chips added nothing.
  EXPECT_EQ(toggled.size(), 1u);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(t.props<ChipPrimitiveProps>(find::byKey(ValueKey("picked off"))).selected)
      << "a disabled chip still shows whether it is chosen";
  EXPECT_TRUE(t.props<ChipPrimitiveProps>(find::byKey(ValueKey("live"))).enabled);
}

TEST(Avatars, InitialsComeFromTheFirstAndLastWords) {
  struct Case {
    const char* name;
    int count;
    const char* initials;
  };
  // With two letters wanted, the first and last words count and those between are skipped, so "ann
  // de la cruz" gives "AC", in capitals. One word gives one letter, a hyphen does not split a
  // word, and digits give nothing. "Ángel Núñez" checks that a letter of more than one byte is
  // kept whole.
  const std::vector<Case> cases = {
      {"Ann Lee", 2, "AL"},      {"ann de la cruz", 2, "AC"},
      {"  Prince  ", 2, "P"},    {"Ann Lee", 1, "A"},
      {"Ángel Núñez", 2, "ÁN"},  {"Mary-Jane O'Neil", 2, "MO"},
      {"(555) 123-4567", 2, ""}, {"", 2, ""},
      {"R2 D2", 2, "RD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(initialsOf(c.name, c.count), c.initials);
  }
}

// Loads that fail, or never finish, for the avatar's picture.
class StubImages : public ImageLoader {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  // The path picks the outcome: "missing.png" fails, "slow.png" stays open and any other path gets
  // a real one-pixel picture.
  base::Future<Bytes> load(const ImageSource& s) override {
    if (s.path == "missing.png")
      return base::Future<Bytes>::failed(std::make_exception_ptr(std::runtime_error("404")));
    if (s.path == "slow.png") return pending.future();
    return base::Future<Bytes>::ready(
        std::make_shared<const std::vector<std::uint8_t>>(ui::testing::onePixelPng()));
  }
  // Nothing in this test completes it, so a load of "slow.png" is still waiting when the checks
  // run.
  base::Completer<Bytes> pending;
};

TEST(Avatars, APictureElseInitialsElseAPersonIcon) {
  // The three things an avatar can show. Each case names one, and the other two must then be
  // absent.
  enum class Shows { picture, initials, icon };
  struct Case {
    const char* name;
    std::optional<std::string> url;
    std::string initials;
    Shows shows;
  };
  // Initials stand in both while a picture loads and after it fails. The icon appears when there
  // is neither a usable picture nor initials.
  const std::vector<Case> cases = {
      {"picture", "face.png", "AL", Shows::picture},
      {"picture that fails", "missing.png", "AL", Shows::initials},
      {"picture still loading", "slow.png", "AL", Shows::initials},
      {"initials", std::nullopt, "AL", Shows::initials},
      {"nothing", std::nullopt, "", Shows::icon},
      {"failing picture and no initials", "missing.png", "", Shows::icon},
  };
  auto stub = std::make_shared<StubImages>();
  ImageLoader::install(stub);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    std::optional<ImageSource> image;
    if (c.url) image = ImageSource{.kind = ImageSource::Kind::network, .path = *c.url};
    t.pumpWidget(InApp(
        Center(CircleAvatar({.radius = 24, .backgroundImage = image, .initials = c.initials}))));
    // Gives the avatar another frame, so that a finished or failed load is reflected in the tree
    // before it is checked.
    t.pump();
    // Each line compares presence with expectation in both directions, so a picture drawn together
    // with its fallback initials would fail too.
    EXPECT_EQ(t.exists(find::byKind("Image")), c.shows == Shows::picture);
    EXPECT_EQ(t.exists(find::text("AL")), c.shows == Shows::initials);
    EXPECT_EQ(t.exists(find::icon(Icons::person.codePoint)), c.shows == Shows::icon);
  }
  // This test has no fixture to clean up after it. The checks above are all EXPECTs, which carry
  // on after a failure, so this line is still reached and the stub does not leak into later tests.
  ImageLoader::install(nullptr);
}

TEST(Avatars, ACornerBadgeSitsOnTheBottomRightWithoutGrowingTheAvatar) {
  WidgetTester t;
  t.pumpWidget(InApp(Center(
      CircleAvatar({.key = ValueKey("avatar"),
                    .radius = 30,
                    .initials = "AL",
                    .badge = SizedBox({.key = ValueKey("badge"), .width = 20, .height = 20})}))));
  // Global rectangles put the avatar and its badge in the same coordinates, so their edges can be
  // compared directly.
  const auto avatar = globalRectOf(t.findOne(find::byKey(ValueKey("avatar"))));
  const auto badge = globalRectOf(t.findOne(find::byKey(ValueKey("badge"))));
  ASSERT_TRUE(avatar && badge);
  // Twice the radius of 30, with nothing added for the badge. The 20-pixel badge shares the right
  // and bottom edges, so it starts 40 pixels in from the left and the top.
  EXPECT_DOUBLE_EQ(avatar->width, 60);
  EXPECT_DOUBLE_EQ(avatar->height, 60);
  EXPECT_DOUBLE_EQ(badge->left + badge->width, avatar->left + avatar->width);
  EXPECT_DOUBLE_EQ(badge->top + badge->height, avatar->top + avatar->height);
  EXPECT_TRUE(t.exists(find::text("AL")));
}

TEST(Badges, ACountOrADotOnTheChildAndNothingWhenHidden) {
  struct Case {
    const char* name;
    // A function and not a ready widget, so each case builds its badge and its child afresh.
    std::function<Widget()> build;
    const char* label;  // null: none shown
    bool dot;
  };
  auto bell = [] { return Icon(Icons::notifications); };
  // A count above the maximum shows the maximum and a plus: 1200 becomes "999+" with the default,
  // and 100 becomes "99+" when the maximum is 99. A badge with no label is a dot, while a hidden
  // count shows neither text nor dot.
  const std::vector<Case> cases = {
      {"count", [&] { return Badge::count({.count = 3, .child = bell()}); }, "3", false},
      {"over the most", [&] { return Badge::count({.count = 1200, .child = bell()}); }, "999+",
       false},
      {"own maximum", [&] { return Badge::count({.count = 100, .maxCount = 99, .child = bell()}); },
       "99+", false},
      {"hidden",
       [&] { return Badge::count({.count = 3, .isLabelVisible = false, .child = bell()}); },
       nullptr, false},
      {"dot", [&] { return Badge({.child = bell()}); }, nullptr, true},
      {"label", [&] { return Badge({.label = Text("New"), .child = bell()}); }, "New", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t;
    t.pumpWidget(InApp(Center(c.build())));
    EXPECT_TRUE(t.exists(find::icon(Icons::notifications.codePoint))) << "the child always shows";
    // Every label in the table is looked for in every case, so a wrong one is caught as well as a
    // missing one. Testing `c.label` first keeps a null from reaching `std::string`.
    for (const char* text : {"3", "999+", "99+", "New"})
      EXPECT_EQ(t.exists(find::text(text)), c.label && std::string(c.label) == text) << text;
    // The dot has no text or key to search for, so it is recognised by its shape, a container of 6
    // × 6. If the dot's size changes, this must change with it.
    EXPECT_EQ(t.exists(find::byPredicate([](Element& e) {
      auto* r = dynamic_cast<const RenderElement*>(&e);
      // Elements that are not render elements give null from the cast, and the predicate then
      // answers false instead of reading their props.
      auto* box = r ? r->propsAs<ContainerProps>() : nullptr;
      return box && box->width == 6.0 && box->height == 6.0;
    })),
              c.dot);
  }
}

}  // namespace
}  // namespace ui
