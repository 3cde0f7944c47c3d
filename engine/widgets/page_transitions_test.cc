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

// Content that records its route's status as it hears it, and whether it was still mounted then.
struct StatusLog {
  std::vector<AnimationStatus> heard;
  std::vector<bool> mountedWhenHeard;
};
class StatusWatcher : public StatefulWidget {
 public:
  StatusWatcher(std::shared_ptr<StatusLog> log, std::string title)
      : log(std::move(log)), title(std::move(title)) {}
  std::shared_ptr<StatusLog> log;
  std::string title;
  std::shared_ptr<StateBase> createState() const override;
};
class StatusWatcherState : public State<StatusWatcher> {
 public:
  void didChangeDependencies() override {
    if (route_) return;
    route_ = ModalRoute::of(context());
    auto log = widget().log;
    id_ = route_->addStatusListener([this, log](AnimationStatus s) {
      log->heard.push_back(s);
      log->mountedWhenHeard.push_back(mounted());
    });
  }
  void dispose() override { route_->removeStatusListener(id_); }
  Widget build(BuildContext&) override { return Text(widget().title); }

 private:
  ModalRoute* route_ = nullptr;
  base::Listenable::ListenerId id_ = 0;
};
std::shared_ptr<StateBase> StatusWatcher::createState() const {
  return std::make_shared<StatusWatcherState>();
}

TEST(PageTransitions, ARouteTellsItsContentWhereItIsBetweenComingInAndGoing) {
  using S = AnimationStatus;
  WidgetTester t({.disableAnimations = false});
  t.pumpWidget(App({.home = Home()}));
  auto& home = t.findOne(find::text("Home"));
  auto log = std::make_shared<StatusLog>();
  auto page = PageRoute([log](BuildContext&) { return make<StatusWatcher>(log, "Second"); });
  EXPECT_EQ(page->transitionStatus(), S::dismissed);
  (void)Navigator::push(home, page);
  EXPECT_EQ(page->transitionStatus(), S::forward) << "a page comes in through its transition";
  t.pumpAndSettle();
  EXPECT_EQ(page->transitionStatus(), S::completed);
  EXPECT_EQ(log->heard, std::vector<S>{S::completed});

  // Popped: the content hears it while it still stands, and nothing once it is gone.
  Navigator::of(t.findOne(find::text("Second"))).pop();
  EXPECT_EQ(page->transitionStatus(), S::reverse);
  EXPECT_EQ(log->heard, (std::vector<S>{S::completed, S::reverse}));
  EXPECT_EQ(log->mountedWhenHeard, (std::vector<bool>{true, true}));
  t.pump();
  t.pump();
  EXPECT_EQ(page->transitionStatus(), S::dismissed);
  EXPECT_EQ(log->heard.size(), 2u);

  // A sheet shows at once; removed from below, it hears the same.
  auto sheetLog = std::make_shared<StatusLog>();
  (void)showModalBottomSheet<bool>(home, {.builder = [sheetLog](BuildContext&) {
                                     return make<StatusWatcher>(sheetLog, "Sheet");
                                   }});
  t.pump();
  auto* sheet = ModalRoute::of(t.findOne(find::text("Sheet")));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->transitionStatus(), S::completed);
  Navigator::of(home).removeRoute(sheet);
  EXPECT_EQ(sheetLog->heard, std::vector<S>{S::reverse});
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Sheet")));
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace ui
