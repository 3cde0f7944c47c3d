/*
 * Exercises the layout helpers, keyboard list navigation, link launching and the modal sheet
 * frame. Widget tests pump a tree, send keys, taps or window changes, and then read back
 * callbacks, props or laid-out rectangles. After changing input they pump again before expecting
 * the new result, so the order of steps matters. Pure helpers are called directly, without a
 * tester.
 */
#include <gtest/gtest.h>

#include "app/wexloom/keyboard_list_nav_scope.h"
#include "app/wexloom/wexloom_layout.h"
#include "engine/testing/widget_tester.h"

namespace app {
namespace {

struct LeafProps {
  static constexpr const char* kind = "Leaf";
};
ui::Widget leaf() {
  return ui::makePrimitive(LeafProps{});
}

// A list of `count` rows whose highlight lives in the test, as the client picker keeps it.
struct Picker {
  int count = 5;
  int highlighted = 0;
  bool enabled = true;
  std::vector<int> highlights;
  int activations = 0;

  // Copies the current fields into new props, so a changed count, highlight or enabled flag
  // reaches the scope only when the result is pumped again. The callbacks write back through this.
  ui::Widget build() {
    return makeKeyboardListNavScope({
        .itemCount = count,
        .highlightedIndex = highlighted,
        .onHighlight =
            [this](int i) {
              highlights.push_back(i);
              highlighted = i;
            },
        .onActivate = [this] { ++activations; },
        // The search field holds the focus inside the scope.
        .child = ui::Focus(ui::FocusProps{.autofocus = true, .child = leaf()}),
        .enabled = enabled,
    });
  }
};

TEST(KeyboardListNavScopeTest, ArrowsMoveAndClampAndEnterActivates) {
  ui::WidgetTester tester;
  Picker picker;
  tester.pumpWidget(picker.build());
  using ui::KeyEventResult;
  using ui::LogicalKey;

  // At the edge the key is still consumed, although no highlight is reported.
  EXPECT_EQ(tester.sendKey(LogicalKey::arrowUp), KeyEventResult::handled);
  EXPECT_TRUE(picker.highlights.empty()) << "already at the first row";
  // Six presses on five rows: four move the highlight from 0 to 4, and the last two are handled
  // without a report. Without the pump in the loop the scope would keep seeing the old highlight.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(tester.sendKey(LogicalKey::arrowDown), KeyEventResult::handled);
    tester.pumpWidget(picker.build());
  }
  EXPECT_EQ(picker.highlights, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(tester.sendKey(LogicalKey::numpadEnter), KeyEventResult::handled);
  EXPECT_EQ(tester.sendKey(LogicalKey::enter), KeyEventResult::handled);
  EXPECT_EQ(picker.activations, 2);
  EXPECT_EQ(tester.sendKey(LogicalKey::keyA), KeyEventResult::ignored) << "typing passes through";

  // The list shrank under a highlight left from the longer list.
  picker.count = 3;
  tester.pumpWidget(picker.build());
  // The highlight is still 4 while only rows 0 to 2 exist, so Enter has no row to activate and is
  // left to others.
  EXPECT_EQ(tester.sendKey(LogicalKey::enter), KeyEventResult::ignored);
  EXPECT_EQ(picker.activations, 2);

  picker.enabled = false;
  tester.pumpWidget(picker.build());
  EXPECT_EQ(tester.sendKey(LogicalKey::arrowUp), KeyEventResult::ignored);
  EXPECT_EQ(tester.sendKey(LogicalKey::enter), KeyEventResult::ignored);
  // The four downward moves remain the only reports; the arrow sent while disabled added none.
  EXPECT_EQ(picker.highlights.size(), 4u);
}

TEST(KeyboardListNavScopeTest, EmptyListAndKeyUps) {
  // onKey takes the props directly, so neither a tree nor focus is needed. With no rows even an
  // arrow key is ignored.
  KeyboardListNavScopeProps p{.itemCount = 0, .highlightedIndex = 0};
  EXPECT_EQ(KeyboardListNavScope::onKey(p, {.key = ui::LogicalKey::arrowDown}),
            ui::KeyEventResult::ignored);
  // With two rows the arrow could move, so only the key-up type explains the ignored result.
  p.itemCount = 2;
  EXPECT_EQ(KeyboardListNavScope::onKey(
                p, {.type = ui::KeyEventType::up, .key = ui::LogicalKey::arrowDown}),
            ui::KeyEventResult::ignored);
  int moved = -1;
  p.onHighlight = [&](int i) { moved = i; };
  // A repeat event from a held key moves the highlight just as a press does, here from 0 to 1.
  EXPECT_EQ(KeyboardListNavScope::onKey(
                p, {.type = ui::KeyEventType::repeat, .key = ui::LogicalKey::arrowDown}),
            ui::KeyEventResult::handled);
  EXPECT_EQ(moved, 1);
}

TEST(WexloomLayoutTest, WidthClasses) {
  struct Case {
    // The widths come in pairs, one just below a breakpoint and one exactly on it, to pin down
    // which side the bound belongs to.
    double width;
    WidthClass want;
  } cases[] = {{478.9, WidthClass::phone},           {479, WidthClass::tablet},
               {766.9, WidthClass::tablet},          {767, WidthClass::tabletLandscape},
               {990.9, WidthClass::tabletLandscape}, {991, WidthClass::desktop}};
  for (const auto& c : cases) EXPECT_EQ(widthClassFor(c.width), c.want) << c.width;
}

// Runs the context-based helpers inside build, where a real BuildContext is at hand, and carries
// their results out to the test.
class VisibilityProbe : public ui::StatelessWidget {
 public:
  explicit VisibilityProbe(bool* out) : out_(out) {}
  ui::Widget build(ui::BuildContext& context) const override {
    *out_ = responsiveVisibility(context, {.phone = false, .desktop = true});
    scroll = scrollBottomInset(context, 12);
    return leaf();
  }
  // Static because build is const and the test holds no handle on the widget; it keeps the result
  // of the latest build.
  static inline double scroll = 0;

 private:
  bool* out_;
};

TEST(WexloomLayoutTest, VisibilityFollowsTheWindowAndInsetsTheKeyboard) {
  // Width 478 is a phone, which the probe's flags hide. At 479 the window is a tablet, whose flag
  // was not named and so keeps its default of true.
  ui::WidgetTester tester(ui::TesterOptions{.size = {478, 800}});
  bool visible = true;
  tester.pumpWidget(ui::make<VisibilityProbe>(&visible));
  EXPECT_FALSE(visible);
  tester.setWindowSize({479, 800});
  tester.pump();
  EXPECT_TRUE(visible);
  tester.setViewInsets({0, 0, 0, 300});
  tester.pump();
  // The probe's base of 12 plus the keyboard's 300.
  EXPECT_EQ(VisibilityProbe::scroll, 312);

  ui::EdgeInsets pad{0, 0, 0, 34}, keyboard{0, 0, 0, 20};
  EXPECT_EQ(modalBottomInsetFor(keyboard, pad), 34);
  // The keyboard covers 20 of the 34, leaving 14; the larger of 20 and 14 is added to the default
  // base. The modal helper above takes the full 34 instead.
  EXPECT_EQ(scrollBottomInsetFor(keyboard, pad), 24 + 20);
  EXPECT_EQ(scrollBottomInsetFor({}, pad, 88), 88 + 34);
}

TEST(WexloomLayoutTest, ListHelpers) {
  auto a = leaf(), b = leaf(), c = leaf(), gap = leaf();
  EXPECT_EQ(divide({a}, gap), (std::vector<ui::Widget>{a}));
  EXPECT_EQ(divide({a, b, c}, gap), (std::vector<ui::Widget>{a, gap, b, gap, c}));
  EXPECT_TRUE(divide({}, gap).empty());
  EXPECT_EQ(addToStart({a, b}, c), (std::vector<ui::Widget>{c, a, b}));
  EXPECT_EQ(addToEnd({a, b}, c), (std::vector<ui::Widget>{a, b, c}));
  auto pairs = enumerate({a, b});
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].first, 1u);
  EXPECT_EQ(pairs[1].second, b);
  // 0.6 of 255 is 153, or 0x99, which replaces the alpha byte while the colour bytes stay as they
  // were.
  EXPECT_EQ(applyAlpha(ui::Color(0xFF336699), 0.6).argb, 0x99336699u);
}

class Counter : public ui::StatefulWidget {
 public:
  std::shared_ptr<ui::StateBase> createState() const override;
};
// build gives the same leaf whatever the value is, so the test reads the value itself to learn
// whether a change ran.
class CounterState : public ui::State<Counter> {
 public:
  ui::Widget build(ui::BuildContext&) override { return leaf(); }
  int value = 0;
};
std::shared_ptr<ui::StateBase> Counter::createState() const {
  return std::make_shared<CounterState>();
}

TEST(WexloomLayoutTest, SafeSetStateAfterCloseDoesNothing) {
  ui::WidgetTester tester;
  tester.pumpWidget(ui::make<Counter>());
  // The handle is taken while Counter is in the tree, because the test uses the state again after
  // its widget is gone.
  auto state = tester.state<CounterState>(ui::find::byType<Counter>()).selfAs<CounterState>();
  safeSetState(*state, [&] { state->value = 1; });
  EXPECT_EQ(state->value, 1);
  // Replacing the root removes Counter and unmounts its state, so the next change must be dropped
  // and the value stays 1.
  tester.pumpWidget(leaf());
  safeSetState(*state, [&] { state->value = 2; });
  EXPECT_EQ(state->value, 1);
  EXPECT_TRUE(tester.takeErrors().empty());
}

}  // namespace
}  // namespace app

#include "app/wexloom/launch_url.h"
#include "base/run_loop.h"

namespace app {
namespace {

TEST(LaunchUrlTest, TextThatIsNotAnAddressFailsWithTheLaunchWording) {
  try {
    base::runUntil(launchURL("not a url"));
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& e) {
    // rfind from position 0 can match only at the start, so this fixes the prefix and leaves the
    // reason after the colon open.
    EXPECT_EQ(std::string(e.what()).rfind("Could not launch not a url: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace app

#include "app/wexloom/modal_sheet_safe_area.h"
#include "engine/core/binding.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

TEST(ModalSheetSafeAreaTest, HeightShareAndBottomInset) {
  ui::WidgetTester tester(ui::TesterOptions{.size = {1000, 800}});
  tester.pumpWidget(
      makeModalSheetSafeArea({.child = leaf(), .heightFactor = 0.75, .fixedHeight = true}));
  // 0.75 of the window height of 800.
  EXPECT_EQ(tester.props<ui::SizedBoxProps>(ui::find::byKind("SizedBox")).height, 600);
  EXPECT_EQ(tester.props<ui::PaddingProps>(ui::find::byKind("Padding")).padding.bottom, 0);

  tester.setViewInsets({0, 0, 0, 280});
  tester.pumpWidget(makeModalSheetSafeArea({.child = leaf(), .heightFactor = 0.92}));
  EXPECT_EQ(tester.props<ui::PaddingProps>(ui::find::byKind("Padding")).padding.bottom, 280);
  // 0.92 of 800 is 736: the share is taken from the whole window, not from the 520 left above the
  // keyboard, which the bottom padding accounts for.
  EXPECT_DOUBLE_EQ(tester.props<ui::ConstrainedBoxProps>(ui::find::byKind("ConstrainedBox"))
                       .constraints.maxHeight,
                   736);
  EXPECT_FALSE(tester.props<ui::SizedBoxProps>(ui::find::byKind("SizedBox")).height)
      << "the content's own height, up to the share";
  // The sheet spans the window's width whatever its content asks for.
  auto rect = ui::laidOutRect(tester.findOne(ui::find::byKind("ConstrainedBox")));
  // The rectangle is optional, so the test must stop here before reading through an empty one.
  ASSERT_TRUE(rect);
  EXPECT_DOUBLE_EQ(rect->width, 1000);
}

// In a clear modal sheet the frame is only as tall as its card: the sheet then ends at the card's
// top, so a tap on the dimmed window above the card closes the sheet.
TEST(ModalSheetSafeAreaTest, InAModalSheetTheDimmedWindowAboveTheCardClosesIt) {
  struct Case {
    const char* name;
    ModalSheetSafeAreaProps frame;
    // Expected distance from the window's top edge to the card.
    double cardTop;
  };
  auto card = [] {
    return sheetPanel(ui::Colors::white,
                      {ui::SizedBox({.height = 200, .child = ui::Text("card")})});
  };
  // The first case expects 800 - 236 = 564. In the second the frame takes 0.75 of 800, or 600, so
  // its top is at 200 however short the content is.
  const Case cases[] = {
      {"the content's height", {.child = card(), .heightFactor = 0.92}, 800 - (200 + 16 + 20)},
      {"a fixed share", {.child = card(), .heightFactor = 0.75, .fixedHeight = true}, 200},
  };
  for (const auto& c : cases) {
    // A new tester for each case keeps one sheet from lingering in the next.
    ui::WidgetTester tester(ui::TesterOptions{.size = {1000, 800}});
    // The outer optional stays empty until the button has opened a sheet; the inner one leaves
    // room for a sheet that closes without a value.
    std::optional<base::Future<std::optional<bool>>> shown;
    tester.pumpWidget(ui::App(
        {.home = ui::Scaffold({.body = ui::Builder({.builder = [&](ui::BuildContext& ctx) {
                                 // The button's callback runs after this builder has returned, so
                                 // it captures a copied pointer to the page's context.
                                 ui::BuildContext* page = &ctx;
                                 return ui::TextButton(
                                     {.onPressed =
                                          [&, page] {
                                            shown = ui::showModalBottomSheet<bool>(
                                                *page,
                                                {.builder =
                                                     [&](ui::BuildContext&) {
                                                       return makeModalSheetSafeArea(c.frame);
                                                     },
                                                 .isScrollControlled = true,
                                                 .backgroundColor = ui::Colors::transparent,
                                                 .showDragHandle = true});
                                          },
                                      .child = ui::Text("Open")});
                               }})})}));
    tester.tap(ui::find::text("Open"));
    auto panel = ui::laidOutRect(
        tester.findOne(ui::find::ancestor(ui::find::text("card"), ui::find::byKind("Container"))));
    ASSERT_TRUE(panel) << c.name;
    EXPECT_NEAR(panel->top, c.cardTop, 0.5) << c.name;
    // Together with the top edge this fixes the card's height: it must reach down to the window's
    // bottom edge.
    EXPECT_NEAR(panel->top + panel->height, 800, 0.5) << c.name;

    // A point 30 above the card, halfway across the window. If the clear part of the sheet reached
    // this far up, it would be hit first instead of the barrier.
    auto above = tester.binding().frameLayout()->elementsAt({500, panel->top - 30});
    ASSERT_FALSE(above.empty()) << c.name;
    EXPECT_STREQ(static_cast<ui::RenderElement*>(above.front())->kind(), "ModalBarrier")
        << c.name << ": the barrier, not the sheet";
    tester.tapBarrier();
    // A set value shows that the sheet was opened, and a ready future shows that the tap closed
    // it.
    ASSERT_TRUE(shown && shown->isReady()) << c.name;
  }
}

}  // namespace
}  // namespace app
