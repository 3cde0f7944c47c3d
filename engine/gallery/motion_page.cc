// Implicit animations: each control flips its widget between two looks.
#include "engine/core/navigator.h"
#include "engine/core/theme.h"
#include "engine/gallery/overlay_pages.h"
#include "engine/widgets/animated.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace gallery {
namespace {

using namespace ui;

// A plain function with no captures, so the route can call it later with the context of the new
// page. It depends on nothing in MotionPageState, and the theme is looked up through the context
// passed in.
Widget transitionDemoPage(BuildContext& context) {
  return Scaffold({.appBar = AppBar({.title = Text("A pushed page")}),
                   .body = Center(Text("Back returns to Motion",
                                       {.style = Theme::of(context).textTheme.titleMedium}))});
}

class MotionPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Keeps the target look of each demo, not its progress. A press changes one field, setState runs
// build again, and the animated widget in that section gets new values and moves to them from its
// present look. The whole page is rebuilt each time, but the other sections receive the same
// values as before, so they have nothing to animate. A new demo can follow the same pattern: one
// field, one button that changes it, one animated widget that reads it.
class MotionPageState : public State<MotionPage> {
 public:
  // Reads the fields and describes the end state; no timers or controllers appear here because the
  // animated widgets run the steps in between themselves. For that to work a widget has to keep
  // its place in the tree from one build to the next, so each demo is built in the same position
  // whatever its field holds. The page transition is the exception: it has no field, and its
  // button pushes a route.
  Widget build(BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    const ColorScheme& cs = theme.colorScheme;
    // Puts the title, the button and the demo in one card. The inner column aligns to the start,
    // so the button and the demo keep their own widths, while the column around the cards
    // stretches each card across the page. The captured theme reference is used during build
    // alone, since the lambda is called right below and not stored.
    auto section = [&](const std::string& title, Widget control, Widget demo) {
      return Card(
          {.child = Padding(
               {.padding = EdgeInsets::all(16),
                .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                 .spacing = 12,
                                 .children = {Text(title, {.style = theme.textTheme.titleMedium}),
                                              control, demo}})})});
    };
    // The sections sit in a scroll view because their total height changes in use:
    // AnimatedContainer and AnimatedSize move the cards below them up or down as they run, and a
    // short window could not hold them all. The last section casts the result of push to void, as
    // nothing here waits for a value from the pushed page.
    return Scaffold(
        {
            .appBar = AppBar({.title = Text("Motion")}),
            .body = SingleChildScrollView({.padding = EdgeInsets::all(16),
                                           .child =
                                               Column(
                                                   {
                                                       .crossAxisAlignment =
                                                           CrossAxisAlignment::stretch,
                                                       .spacing = 16,
                                                       .children =
                                                           {
                                                               section("AnimatedOpacity",
                                                                       OutlinedButton(
                                                                           {.onPressed =
                                                                                [this] {
                                                                                  // The button and the demo read the same flag, so the
                                                                                  // label names what the next press will do: faded_
                                                                                  // true gives Show with opacity 0.2, false gives Fade
                                                                                  // with opacity 1. Opacity does not affect layout, so
                                                                                  // the box keeps its space and the cards below stay
                                                                                  // where they are.
                                                                                  setState([&] {
                                                                                    // Flipping during the 200 ms just sets a new target,
                                                                                    // so the fade turns round from where it is.
                                                                                    faded_ =
                                                                                        !faded_;
                                                                                  });
                                                                                },
                                                                            .child = Text(faded_ ? "Show" : "Fade")}),
                                                                       AnimatedOpacity({.opacity =
                                                                                            faded_
                                                                                                ? 0.2
                                                                                                : 1,
                                                                                        .duration = std::
                                                                                            chrono::milliseconds(
                                                                                                200),
                                                                                        .child =
                                                                                            Container(
                                                                                                {.padding =
                                                                                                     EdgeInsets::all(
                                                                                                         12),
                                                                                                 .decoration = BoxDecoration{.color = cs.primary,
                                                                                                                             .borderRadius = BorderRadius::circular(
                                                                                                                                 8)},
                                                                                                 .child = Text("Fades in 200 ms",
                                                                                                               {.style =
                                                                                                                    TextStyle{.color = cs.onPrimary}})})})),
                                                               section("AnimatedContainer",
                                                                       OutlinedButton(
                                                                           {.onPressed =
                                                                                [this] {
                                                                                  // One flag drives color, corner radius, width,
                                                                                  // height and text together. The first four run from
                                                                                  // old to new over 300 ms, while the text is swapped
                                                                                  // on the rebuild. Shrinking goes from 240 by 96 with
                                                                                  // radius 32 to 120 by 56 with radius 4; easeInOut is
                                                                                  // symmetric, so at 150 ms the box is about halfway,
                                                                                  // 180 by 76 with radius 18.
                                                                                  setState([&] {
                                                                                    grown_ =
                                                                                        !grown_;
                                                                                  });
                                                                                },
                                                                            .child = Text(grown_ ? "Shrink" : "Grow")}),
                                                                       Row({.children =
                                                                                {
                                                                                    AnimatedContainer({.alignment = Alignments::center, .decoration = BoxDecoration{.color = grown_ ? cs.secondary : cs.primary, .borderRadius = BorderRadius::circular(grown_ ? 32 : 4)}, .width = grown_ ? 240.0 : 120.0, .height = grown_ ? 96.0 : 56.0, .duration = std::chrono::milliseconds(300), .curve = Curves::easeInOut, .child = Text(grown_ ? "Grown" : "Small", {.style = TextStyle{.color = cs.onPrimary}})})}})),
                                                               section("AnimatedSize",
                                                                       OutlinedButton(
                                                                           {.onPressed =
                                                                                [this] {
                                                                                  // The demo is given no width or height. AnimatedSize
                                                                                  // measures its child after the rebuild and moves its
                                                                                  // own size from the old measurement to the new one
                                                                                  // over 250 ms. The longer note has a line break in
                                                                                  // it, so the height changes as well as the width.
                                                                                  // The topLeft alignment pins the child to that
                                                                                  // corner, so the box opens and closes at its right
                                                                                  // and bottom edges.
                                                                                  setState([&] {
                                                                                    more_ = !more_;
                                                                                  });
                                                                                },
                                                                            .child = Text(more_
                                                                                              ? "Le"
                                                                                                "ss"
                                                                                              : "Mo"
                                                                                                "r"
                                                                                                "e")}),
                                                                       Row({.children =
                                                                                {
                                                                                    AnimatedSize(
                                                                                        {.alignment =
                                                                                             Alignments::topLeft,
                                                                                         .duration = std::
                                                                                             chrono::milliseconds(
                                                                                                 250),
                                                                                         .curve =
                                                                                             Curves::easeInOut,
                                                                                         .child =
                                                                                             Container({.padding =
                                                                                                            EdgeInsets::all(
                                                                                                                12),
                                                                                                        .decoration = BoxDecoration{.color = cs.primary
                                                                                                                                                 .withOpacity(
                                                                                                                                                     0.12),
                                                                                                                                    .borderRadius = BorderRadius::circular(8)},
                                                                                                        .child = Text(more_
                                                                                                                          ? "A longer note that takes\ntwo lines and more room"
                                                                                                                          : "A short note")})})}})),
                                                               section("AnimatedSwitcher",
                                                                       OutlinedButton(
                                                                           {.onPressed =
                                                                                [this] {
                                                                                  // The count is used twice: in the text and as its
                                                                                  // key. Old and new child are both Text widgets, so
                                                                                  // the key is what tells AnimatedSwitcher that a
                                                                                  // different child has arrived. Going from 3 to 4
                                                                                  // changes ValueKey(3) to ValueKey(4) and starts the
                                                                                  // 300 ms switch; without the key the text would be
                                                                                  // updated in place with no transition. centerLeft
                                                                                  // keeps both texts on the same left edge, which
                                                                                  // matters when 9 becomes 10 and the widths differ.
                                                                                  setState([&] {
                                                                                    ++count_;
                                                                                  });
                                                                                },
                                                                            .child = Text("Next")}),
                                                                       AnimatedSwitcher({.duration =
                                                                                             std::chrono::
                                                                                                 milliseconds(
                                                                                                     300),
                                                                                         .alignment =
                                                                                             Alignments::
                                                                                                 centerLeft,
                                                                                         .child = Text(
                                                                                             "Count"
                                                                                             " " +
                                                                                                 std::to_string(
                                                                                                     count_),
                                                                                             {.key = ValueKey(
                                                                                                  count_),
                                                                                              .style =
                                                                                                  theme
                                                                                                      .textTheme
                                                                                                      .headlineSmall})})),
                                                               section("Page transition",
                                                                       OutlinedButton(
                                                                           {.onPressed =
                                                                                [&context] {
                                                                                  (void)Navigator::push(
                                                                                      context,
                                                                                      PageRoute(
                                                                                          transitionDemoPage));
                                                                                },
                                                                            .child = Text("Open a page")}),
                                                                       Text("A pushed page fades in while it rises into place; with the desktop set to reduce motion it shows at once.")),
                                                           },
                                                   })}),
        });
  }

 private:
  // The starting values decide the first look and the first label of each button. Nothing animates
  // on the first build, because there is no earlier look to start from. The opacity demo opens
  // fully visible with Fade on its button.
  bool faded_ = false;
  // Starts large, so the first press shrinks the box.
  bool grown_ = true;
  // True shows the two-line note, with Less on the button.
  bool more_ = true;
  // Serves as the switcher's key, so it has to change on each press; counting up gives a value
  // this state has not used before.
  int count_ = 3;
};

std::shared_ptr<StateBase> MotionPage::createState() const {
  // Each call makes a new state, so a page opened afresh starts from the default fields and not
  // from where an earlier one stopped.
  return std::make_shared<MotionPageState>();
}

}  // namespace

// Hands out the page as a ui::Widget, so callers do not depend on the private type. The string
// parameter is unnamed because it has no effect: any argument gives the same page.
ui::Widget motionPage(const std::string&) {
  return ui::make<MotionPage>();
}

}  // namespace gallery
