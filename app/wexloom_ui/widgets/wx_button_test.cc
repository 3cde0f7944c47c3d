/*
 * Drives both buttons through a widget tester and checks what surrounds a run: the spinner,
 * refused presses and recovery from errors, then layout and colours. PendingAction plays the slow
 * work: an accepted press adds one Completer to its runs, so the size of that list tells how many
 * presses got through, and the test decides when a run ends. After completing a run the tests
 * pump, so that its end has taken effect before they look or tap again.
 */
#include "app/wexloom_ui/widgets/wx_button.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/text_measure.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

namespace find = ui::find;

// An action whose runs the test finishes by hand.
struct PendingAction {
  // Held by pointer, so a completer keeps its address when the vector grows.
  std::vector<std::unique_ptr<base::Completer<void>>> runs;
  AsyncAction action() {
    // The action captures this object, which must therefore still exist at each press.
    return [this] {
      runs.push_back(std::make_unique<base::Completer<void>>());
      return runs.back()->future();
    };
  }
};

// The colour differs from the button's white default, so finding it shows that the style was
// really read.
const ui::TextStyle kLabel{.color = ui::Color(0xff112233), .fontSize = 16};

TEST(WxButtonTest, BusySpinnerKeepsTheLabelWidthUnlessAWidthIsGiven) {
  struct Case {
    std::optional<double> width;
    bool spinnerHasWidth;
  };
  // Without a width the spinner's box must carry the measured label width; with 200 the outer box
  // fixes the size and the spinner's box must carry none.
  for (const auto& c : std::vector<Case>{{std::nullopt, true}, {200.0, false}}) {
    ui::WidgetTester tester;
    PendingAction pending;
    tester.pumpWidget(WxButton({.text = "Save changes",
                                .onPressed = pending.action(),
                                .options = {.textStyle = kLabel, .width = c.width}}));
    EXPECT_TRUE(tester.exists(find::text("Save changes")));
    tester.tap(find::byKind("Button"));
    EXPECT_FALSE(tester.exists(find::text("Save changes")));
    const auto& box = tester.widget<ui::Primitive<ui::SizedBoxProps>>(
        find::byKey(ui::ValueKey("wx-button-spinner")));
    if (c.spinnerHasWidth)
      EXPECT_EQ(box.props().width, ui::measureTextWidth("Save changes", kLabel));
    else
      EXPECT_FALSE(box.props().width);
    EXPECT_EQ(tester.props<ui::ProgressProps>(find::byKind("Progress")).color, kLabel.color);
    // Ending the run by hand releases the guard, and the label must return in place of the
    // spinner.
    pending.runs[0]->complete();
    tester.pump();
    EXPECT_TRUE(tester.exists(find::text("Save changes")));
  }
}

TEST(WxButtonTest, ASecondPressWhileBusyStartsNothing) {
  ui::WidgetTester tester;
  PendingAction pending;
  tester.pumpWidget(WxButton({.text = "Go", .onPressed = pending.action()}));
  tester.tap(find::byKind("Button"));
  // The first run is still pending, so the guard refuses this tap and the count stays at 1.
  tester.tap(find::byKind("Button"));
  EXPECT_EQ(pending.runs.size(), 1u);
  pending.runs[0]->complete();
  tester.pump();
  tester.tap(find::byKind("Button"));
  EXPECT_EQ(pending.runs.size(), 2u) << "usable again once the run ended";
  pending.runs[1]->complete();
  tester.pump();
}

TEST(WxButtonTest, AThrowingActionLeavesTheButtonUsableAndReachesTheGlobalHandler) {
  ui::WidgetTester tester;
  int runs = 0;
  // The co_return is not reached, but it makes the lambda a coroutine: the exception is stored in
  // the returned future and comes out when the button awaits it. Without it the throw would leave
  // the call itself.
  AsyncAction failing = [&runs]() -> base::Future<void> {
    ++runs;
    throw std::runtime_error("save failed");
    co_return;
  };
  tester.pumpWidget(WxButton({.text = "Go", .onPressed = failing}));
  tester.tap(find::byKind("Button"));
  tester.pump();
  auto errors = tester.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("save failed"), std::string::npos);
  EXPECT_TRUE(tester.exists(find::text("Go")));
  tester.tap(find::byKind("Button"));
  EXPECT_EQ(runs, 2);
  // One error, not two: the earlier call took the first one away.
  EXPECT_EQ(tester.takeErrors().size(), 1u);
}

TEST(WxButtonTest, LabelSizeZeroWithAnIconGivesTheIconOnlyLayout) {
  ui::WidgetTester tester;
  // Text and icon are both given, yet size 0 drops the text, so the icon variant is expected
  // instead of a row of both.
  tester.pumpWidget(WxButton({.text = "Hidden",
                              .onPressed = [] { return base::readyFuture(); },
                              .options = {.textStyle = ui::TextStyle{.fontSize = 0}},
                              .icon = ui::Icon(ui::Icons::add)}));
  EXPECT_FALSE(tester.exists(find::text("Hidden")));
  EXPECT_EQ(tester.props<ui::ButtonProps>(find::byKind("Button")).variant, ui::ButtonVariant::icon);
}

TEST(WxButtonTest, WithoutAnActionItIsDisabledButLooksTheSame) {
  ui::WidgetTester tester;
  // With no action the press callback stays empty, which disables the button. The style callbacks
  // look only at hover, so fill and the default white label are unchanged.
  tester.pumpWidget(WxButton({.text = "Go", .options = {.color = ui::Color(0xff4b986c)}}));
  const auto& p = tester.props<ui::ButtonProps>(find::byKind("Button"));
  EXPECT_FALSE(p.enabled);
  EXPECT_EQ(p.backgroundColor, ui::Color(0xff4b986c));
  EXPECT_EQ(p.foregroundColor, ui::Color(0xffffffff));
}

TEST(WxButtonTest, HoverColoursReplaceFillAndLabelOnlyWhileHovered) {
  ui::WidgetTester tester;
  tester.pumpWidget(WxButton({.text = "Go",
                              .onPressed = [] { return base::readyFuture(); },
                              .options = {.textStyle = kLabel,
                                          .color = ui::Color(0xff4b986c),
                                          .hoverColor = ui::Color(0xff336a4a),
                                          .hoverTextColor = ui::Color(0xfffafafa)}}));
  // Reads the properties afresh at each call, since hovering rebuilds the button and an earlier
  // copy would show the old colours.
  auto button = [&] { return tester.props<ui::ButtonProps>(find::byKind("Button")); };
  EXPECT_EQ(button().backgroundColor, ui::Color(0xff4b986c));
  EXPECT_EQ(button().foregroundColor, *kLabel.color);
  tester.hover(find::byKind("Button"));
  EXPECT_EQ(button().backgroundColor, ui::Color(0xff336a4a));
  EXPECT_EQ(button().foregroundColor, ui::Color(0xfffafafa));
  tester.hoverExit();
  EXPECT_EQ(button().backgroundColor, ui::Color(0xff4b986c));
}

TEST(WexloomIconButtonTest, IgnoresPressesWhileBusyAndRecoversFromErrors) {
  ui::WidgetTester tester;
  PendingAction pending;
  tester.pumpWidget(WexloomIconButton({.icon = ui::Icons::edit,
                                       .iconColor = ui::Color(0xffaa0000),
                                       .onPressed = pending.action(),
                                       .borderRadius = 8,
                                       .extent = 40}));
  tester.tap(find::byKind("Button"));
  tester.tap(find::byKind("Button"));
  ASSERT_EQ(pending.runs.size(), 1u);
  // A run that ends in an error must release the guard just like a completed one, so the next tap
  // can start run 2.
  pending.runs[0]->completeError(std::make_exception_ptr(std::runtime_error("boom")));
  tester.pump();
  EXPECT_EQ(tester.takeErrors(), std::vector<std::string>{"boom"});
  tester.tap(find::byKind("Button"));
  EXPECT_EQ(pending.runs.size(), 2u);
  EXPECT_EQ(tester.props<ui::IconProps>(find::byKind("Icon")).color, ui::Color(0xffaa0000));
  pending.runs[1]->complete();
  tester.pump();
}

}  // namespace
}  // namespace app
