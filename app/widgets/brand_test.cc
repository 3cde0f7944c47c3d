/*
 * Checks the shared frame widgets by pumping each into a tester and reading back the keys, texts
 * and properties that end up in the tree. Most are wrapped in a bare theme with no router and no
 * localizations, so these tests cover the paths taken when those are absent. Cases that differ in
 * a few inputs run from small tables. The last test goes further and measures laid-out text,
 * because wrapping does not show in the properties.
 */
#include "app/widgets/brand.h"

#include <gtest/gtest.h>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/core/theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

namespace find = ui::find;

// Supplies only the theme. With no router above the child, routerCanPop() is false for everything
// pumped through here.
ui::Widget themed(ui::Brightness b, ui::Widget child) {
  return ui::Theme(
      {.data = WexloomTheme::forBrightness(b).toThemeData(), .child = std::move(child)});
}

TEST(BrandTest, WithNothingToPopTheAppBarHasNoBackArrowAndTheLeadingIsTheBadge) {
  ui::WidgetTester tester;
  tester.pumpWidget(themed(ui::Brightness::light, BaltruneAppBar({.title = "Jobs"})));
  EXPECT_FALSE(tester.exists(find::byKey(ui::ValueKey("app-bar-back"))));
  EXPECT_TRUE(tester.exists(find::text("Jobs")));
  // The caller gave no background, so the bar must take the light theme's primary background.
  EXPECT_EQ(tester.props<ui::AppBarPrimitiveProps>(find::byKind("AppBar")).backgroundColor,
            ui::Color(0xfff1f4f8));

  struct Case {
    std::optional<bool> canPop;
    bool back;
  };
  // With no override the missing router decides for the badge; false gives the same result, and
  // true forces the arrow. Exactly one of the two must be present each time.
  for (const auto& c : std::vector<Case>{{std::nullopt, false}, {false, false}, {true, true}}) {
    tester.pumpWidget(
        themed(ui::Brightness::light, ui::Builder({.builder = [&](ui::BuildContext& ctx) {
                 return baltruneAppBarLeading(ctx, c.canPop);
               }})));
    EXPECT_EQ(tester.exists(find::byKey(ui::ValueKey("app-bar-back"))), c.back);
    EXPECT_EQ(tester.exists(find::byKey(ui::ValueKey("mark-badge"))), !c.back);
    if (!c.back) {
      EXPECT_EQ(tester.props<ui::ContainerProps>(find::byKey(ui::ValueKey("mark-badge"))).width,
                28);
    }
  }
}

// The first case has an empty message and a label without an action, so neither part shows. The
// second has an action without a label, so there is a message but no button. Only the third has
// both halves of a button.
TEST(BrandTest, EmptyStateShowsMessageAndButtonOnlyWhenComplete) {
  struct Case {
    std::optional<std::string> message, actionLabel;
    bool withAction, messageShown, buttonShown;
  };
  for (const auto& c : std::vector<Case>{{"", "Add", false, false, false},
                                         {"Nothing here yet.", std::nullopt, true, true, false},
                                         {std::nullopt, "Add client", true, false, true}}) {
    // A new tester and counter for each case, so that no widget or tap carries over from the one
    // before.
    ui::WidgetTester tester;
    int actions = 0;
    tester.pumpWidget(themed(
        ui::Brightness::light,
        BaltruneEmptyState(
            {.icon = ui::Icons::search,
             .title = "No clients yet.",
             .message = c.message,
             .actionLabel = c.actionLabel,
             .onAction = c.withAction ? std::function<void()>([&] { ++actions; }) : nullptr})));
    EXPECT_TRUE(tester.exists(find::text("No clients yet.")));
    EXPECT_EQ(tester.exists(find::text("Nothing here yet.")), c.messageShown);
    EXPECT_EQ(tester.exists(find::byKind("Button")), c.buttonShown);
    if (c.buttonShown) {
      tester.tap(find::byKind("Button"));
      EXPECT_EQ(actions, 1);
    }
  }
}

// Runs the badge in both themes at size 40. Fill, shadow and border are read from the container,
// while the asset is inferred from the colour of the fallback letter.
TEST(BrandTest, MarkBadgeSwapsTileAssetAndShadowWithTheTheme) {
  ui::WidgetTester tester;
  struct Case {
    ui::Brightness brightness;
    ui::Color fill;
    std::string asset;
    double blur;
  };
  for (const auto& c :
       std::vector<Case>{{ui::Brightness::light, ui::Color(0xff0f172a), kMarkOnDarkAsset, 4},
                         {ui::Brightness::dark, ui::Color(0xfff8fafc), kMarkAsset, 6}}) {
    tester.pumpWidget(themed(c.brightness, BaltruneMarkBadge(40)));
    const auto& box = tester.props<ui::ContainerProps>(find::byKey(ui::ValueKey("mark-badge")));
    EXPECT_EQ(box.decoration->color, c.fill);
    EXPECT_EQ(box.decoration->boxShadow.at(0).blurRadius, c.blur);
    EXPECT_EQ(box.decoration->border.has_value(), c.brightness == ui::Brightness::dark);
    // No asset file in the test's folder: the tile shows the initial drawn for that asset.
    tester.pump();
    const auto& initial = tester.props<ui::RawTextProps>(find::byKey(ui::ValueKey("mark-initial")));
    EXPECT_EQ(initial.text, "B");
    EXPECT_EQ(initial.style.color,
              c.asset == kMarkOnDarkAsset ? ui::Color(0xffffffff) : ui::Color(0xff0f172a));
    // The mark is 0.76 of the badge and the letter 0.45 of the mark: 0.45 * 0.76 * 40 = 13.68.
    EXPECT_DOUBLE_EQ(*initial.style.fontSize, 0.45 * 0.76 * 40);
  }
}

// No localizations are pumped, so the label must come from the built-in "BETA".
TEST(BrandTest, BetaLabelAndTitle) {
  ui::WidgetTester tester;
  tester.pumpWidget(BetaLabeledTitle("Immich", std::nullopt, false));
  EXPECT_FALSE(tester.exists(find::text("BETA")));
  tester.pumpWidget(BetaLabeledTitle("Immich", std::nullopt, true));
  EXPECT_TRUE(tester.exists(find::text("BETA")));
  EXPECT_TRUE(tester.exists(find::text("Immich")));
}

// The child is 2000 high on a screen of 1000, so the factor of 0.55 has to cap it at 550. The
// width stays at the default 420 although the screen is 1200 wide.
TEST(BrandTest, DialogContentIsCappedAtItsShareOfTheScreen) {
  ui::WidgetTester tester({.size = {1200, 1000}});
  tester.pumpWidget(
      ScrollableDialogContent({.child = ui::SizedBox({.height = 2000}), .maxHeightFactor = 0.55}));
  const auto& box =
      tester.props<ui::ConstrainedBoxProps>(find::byKey(ui::ValueKey("dialog-content")));
  EXPECT_DOUBLE_EQ(box.constraints.maxHeight, 550);
  EXPECT_DOUBLE_EQ(box.constraints.maxWidth, 420);
  EXPECT_TRUE(tester.exists(find::byKind("ScrollView")));
}

TEST(BrandTest, ALongTitleStaysOnOneLineInsideTheBar) {
  // A machine or record named at length must not wrap out of the bar and over the page.
  const std::string longTitle =
      "Service body truck — crane and compressor package with extended rear storage";
  // Returns the laid-out height of the title in a window 480 wide, where two action buttons narrow
  // the room for it further. Each call has its own tester, so measurements do not affect one
  // another.
  auto titleHeight = [](ui::Brightness brightness, const std::string& title) {
    ui::WidgetTester tester({.size = {480, 400}});
    tester.pumpWidget(themed(
        brightness,
        ui::Column({.children = {BaltruneAppBar(
                        {.title = title,
                         .actions = {ui::IconButton({.onPressed = [] {},
                                                     .child = ui::Icon(ui::Icons::share)}),
                                     ui::IconButton({.onPressed = [] {},
                                                     .child = ui::Icon(ui::Icons::more_vert)})}})}})));
    // Finds the title by its full string. The ellipsis changes only what is drawn, not the text
    // property, so the long title still matches.
    for (ui::Element* e : tester.findAll(find::byKind("Text"))) {
      const auto* raw = dynamic_cast<ui::RenderElement*>(e);
      const auto* props = raw ? raw->propsAs<ui::RawTextProps>() : nullptr;
      if (props && props->text == title)
        return ui::EngineLayout::of(tester.binding())->tree().boxFor(e->id())->size().height;
    }
    // Records a failure when the title is not in the tree, since two heights of 0 would otherwise
    // compare as equal.
    ADD_FAILURE() << "no title text " << title;
    return 0.0;
  };
  // A short title gives the height of one line, and the long one must match it exactly. The
  // greater-than-zero check keeps a title that was never laid out from passing.
  for (const auto brightness : {ui::Brightness::light, ui::Brightness::dark}) {
    const double oneLine = titleHeight(brightness, "Machines");
    EXPECT_GT(oneLine, 0);
    EXPECT_DOUBLE_EQ(titleHeight(brightness, longTitle), oneLine);
  }
}

}  // namespace
}  // namespace app
