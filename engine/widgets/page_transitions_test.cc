// Pages pushed above others come in through the app's page transition; the desktop's
// reduce-motion setting and the first page skip it.
#include <gtest/gtest.h>

#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

using std::chrono::milliseconds;

Widget Page(const std::string& title) {
  return Scaffold({.body = Center(Text(title))});
}

// The home page with a button that pushes "Second".
Widget Home() {
  return Scaffold({.body = Builder({.builder = [](BuildContext& c) {
                     return Column({.children = {
                                        Text("Home"),
                                        TextButton({.onPressed =
                                                        [&c] {
                                                          (void)Navigator::push(
                                                              c, PageRoute([](BuildContext&) {
                                                                return Page("Second");
                                                              }));
                                                        },
                                                    .child = Text("Open")}),
                                    }});
                   }})});
}

// The opacity the second page is drawn with (it is the only faded primitive then).
std::optional<double> secondOpacity(WidgetTester& t) {
  if (!t.exists(find::byKind("Opacity"))) return std::nullopt;
  return t.props<OpacityProps>(find::ancestor(find::text("Second"), find::byKind("Opacity")))
      .opacity;
}

TEST(PageTransitions, APushedPageFadesInOverTheOneBelowThenCoversIt) {
  WidgetTester t({.disableAnimations = false});
  t.pumpWidget(App({.home = Home()}));
  EXPECT_FALSE(t.exists(find::byKind("Opacity"))) << "the first page comes in at once";

  t.tap(find::text("Open"));
  ASSERT_TRUE(t.exists(find::text("Second")));
  EXPECT_TRUE(t.exists(find::text("Home"))) << "the page below shows while the new one comes in";
  EXPECT_DOUBLE_EQ(*secondOpacity(t), 0);

  t.pump(milliseconds(125));
  double half = *secondOpacity(t);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, 1);
  EXPECT_TRUE(t.exists(find::text("Home")));

  t.pump(milliseconds(125));
  t.pump();
  EXPECT_DOUBLE_EQ(*secondOpacity(t), 1);
  EXPECT_FALSE(t.exists(find::text("Home"))) << "once in, the page covers the one below";
  EXPECT_LE(t.pumpAndSettle(), 1) << "nothing left ticking";

  // Back: the page below is there at once.
  Navigator::of(t.findOne(find::text("Second"))).pop();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Home")));
  EXPECT_FALSE(t.exists(find::text("Second")));
}

TEST(PageTransitions, ReduceMotionAndDialogsComeInAtOnce) {
  struct Case {
    const char* name;
    bool disableAnimations;
    std::optional<PageTransitionsData> transitions;
  };
  const Case cases[] = {
      {"desktop asks for less motion", true, fadeUpwardsPageTransitions()},
      {"app without page transitions", false, std::nullopt},
      {"zero duration", false, fadeUpwardsPageTransitions(milliseconds(0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t({.disableAnimations = c.disableAnimations});
    t.pumpWidget(App({.home = Home(), .pageTransitions = c.transitions}));
    t.tap(find::text("Open"));
    EXPECT_TRUE(t.exists(find::text("Second")));
    EXPECT_FALSE(t.exists(find::text("Home")));
    EXPECT_FALSE(t.exists(find::byKind("Opacity")));
  }

  // A dialog is no page: it keeps its own entrance and the page stays below it.
  WidgetTester t({.disableAnimations = false});
  t.pumpWidget(App({.home = Home()}));
  auto& context = t.findOne(find::text("Home"));
  (void)showDialog<bool>(
      context, {.builder = [](BuildContext&) { return AlertDialog({.title = Text("Sure?")}); }});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Sure?")));
  EXPECT_TRUE(t.exists(find::text("Home")));
  EXPECT_FALSE(t.exists(find::byKind("Opacity")));
}

TEST(PageTransitions, TheDesktopSettingIsReadAtEachPushAndAPopMidwayIsClean) {
  WidgetTester t({.disableAnimations = true});
  t.pumpWidget(App({.home = Home()}));
  t.tap(find::text("Open"));
  EXPECT_FALSE(t.exists(find::byKind("Opacity")));
  Navigator::of(t.findOne(find::text("Second"))).pop();
  t.pump();

  // Motion turned back on in the desktop's settings: the next push animates.
  auto m = t.binding().metrics();
  m.disableAnimations = false;
  t.binding().setMetrics(m);
  t.pump();
  t.tap(find::text("Open"));
  EXPECT_DOUBLE_EQ(*secondOpacity(t), 0);
  t.pump(milliseconds(100));

  // Closed before it is in: the page below is shown and nothing keeps ticking.
  Navigator::of(t.findOne(find::text("Second"))).pop();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Home")));
  EXPECT_FALSE(t.exists(find::text("Second")));
  EXPECT_LE(t.pumpAndSettle(), 1);
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace ui
