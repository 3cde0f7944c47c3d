// What the tester promises screen tests: errors fail unless taken, actions settle, taps reach only
// what a user could hit, and finders see what a user sees. With them, the navigator's pop rules,
// a text literal's type among them.
#include "engine/testing/widget_tester.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/run_loop.h"
#include "engine/core/task.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace ui {
namespace {

// The tester lives and dies inside this function, with the build error still in its list. Its
// destructor therefore reports the failure within the statement that EXPECT_NONFATAL_FAILURE
// watches.
void pumpAFailingBuild() {
  WidgetTester t;
  t.pumpWidget(Builder({.builder = [](BuildContext&) -> Widget {
    throw std::runtime_error("no price for row 7");
  }}));
}

TEST(WidgetTesterRules, AnErrorTheTestDoesNotTakeFailsIt) {
  EXPECT_NONFATAL_FAILURE(pumpAFailingBuild(), "error not taken by the test: no price for row 7");
  WidgetTester t;
  t.pumpWidget(Builder({.builder = [](BuildContext&) -> Widget {
    throw std::runtime_error("taken");
  }}));
  // Taking the errors empties the list, so this tester has nothing to report when it is destroyed.
  EXPECT_EQ(t.takeErrors(), std::vector<std::string>{"taken"});
}

TEST(WidgetTesterRules, AnActionSettlesWhatItStartedAtTheSameMoment) {
  WidgetTester t;
  int count = 0;
  t.pumpWidget(App({.home = StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& set) {
                      return Scaffold({.body = TextButton({
                                           // The rebuild comes a turn of the main loop later.
                                           .onPressed = [&, set] { base::postTask([&, set] { set([&] { ++count; }); }); },
                                           .child = Text("Count " + std::to_string(count)),
                                       })});
                    }})}));
  // No pump follows the tap. The tap itself has to run the posted task and draw the rebuild, or
  // the text would still read "Count 0".
  t.tap(find::text("Count 0"));
  EXPECT_TRUE(t.exists(find::text("Count 1")));
}

// As a screen's read of the local database does: a rebuild hands work to another thread, and its
// result comes back on the main loop after the frame, with no frame pending meanwhile.
TEST(WidgetTesterRules, PumpAndSettleWaitsForWorkAFrameHandedToAnotherThread) {
  WidgetTester t;
  bool wanted = false;
  std::string shown = "Nothing yet";
  StateSetter setter;
  t.pumpWidget(App({.home = StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& set) {
                      setter = set;
                      if (wanted) {
                        // Cleared before the thread starts: the rebuild that shows "Loaded" runs
                        // this builder again and would otherwise start another thread.
                        wanted = false;
                        // Announced while the frame is still being built, so pumpAndSettle finds
                        // no gap between the end of the frame and the result in which nothing
                        // seems to be pending.
                        base::backgroundWorkStarted();
                        std::thread([&, set] {
                          // The thread touches neither the state nor `shown`; it just posts the
                          // closure that does. Both stay with the main loop and need no lock.
                          base::postCompletion([&, set] { set([&] { shown = "Loaded"; }); });
                        }).detach();
                      }
                      return Scaffold({.body = Text(shown)});
                    }})}));
  wanted = true;
  setter([] {});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Loaded")));
}

TEST(WidgetTesterRules, ATapUnderAnOpenDrawersScrimReachesTheScrim) {
  WidgetTester t;
  int pressed = 0;
  t.pumpWidget(App({.home = Scaffold({
                        .body = TextButton({.onPressed = [&] { ++pressed; }, .child = Text("Behind")}),
                        .drawer = Drawer({.child = Text("Menu")}),
                    })}));
  t.state<ScaffoldState>(find::byType<ScaffoldWidget>()).openDrawer();
  t.pump();
  // Both taps aim at the same text. The first lands on the scrim and closes the drawer, with
  // pressed still 0; the second finds nothing in the way and makes it 1.
  t.tap(find::text("Behind"));
  EXPECT_EQ(pressed, 0);
  EXPECT_FALSE(t.exists(find::text("Menu"))) << "the scrim closes the drawer";
  t.tap(find::text("Behind"));
  EXPECT_EQ(pressed, 1);
}

TEST(WidgetTesterRules, AThrowingRowBuilderIsContainedAndFramesGoOn) {
  WidgetTester t;
  int version = 0;
  StateSetter setVersion;
  t.pumpWidget(App({.home = StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& set) {
                      setVersion = set;
                      return Column({.children = {
                                         Text("Version " + std::to_string(version)),
                                         Expanded({.child = ListViewBuilder({
                                                       .itemCount = 5,
                                                       .itemBuilder = [](BuildContext&, int i) -> Widget {
                                                         if (i == 2) throw std::runtime_error("row 2 is broken");
                                                         return Text("Row " + std::to_string(i));
                                                       },
                                                       .itemExtent = 40,
                                                   })}),
                                     }});
                    }})}));
  // Row 3 comes after the broken one, so finding it shows that the list went on building. Five
  // rows of 40 take 200 of the default window's 720, so room is not what decides.
  EXPECT_TRUE(t.exists(find::text("Row 3")));
  EXPECT_TRUE(t.exists(find::byKind("Error")));
  setVersion([&] { version = 1; });
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Version 1")));
  auto errors = t.takeErrors();
  // The number of errors is left open, since a rebuild of the list may call the builder for row 2
  // again. The first has to carry the thrown message unchanged.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "row 2 is broken");
}

// A list of one tall child builds that child afresh when it scrolls; what is shown after the
// scroll is the one tapped.
TEST(WidgetTesterRules, EnsureVisibleFollowsARowRebuiltByTheScroll) {
  WidgetTester t;
  int tapped = -1;
  std::vector<Widget> rows;
  // Each callback holds its own copy of i, so row 55 writes 55 and not the loop's last value.
  for (int i = 0; i < 60; ++i)
    rows.push_back(TextButton({.key = ValueKey("row-" + std::to_string(i)),
                               .onPressed = [&tapped, i] { tapped = i; },
                               .child = Text("Row " + std::to_string(i))}));
  // The sixty rows form one child of the list, a single Column. To fit the default height of 720
  // they could be no more than 12 high each, so row 55 starts out of view.
  t.pumpWidget(App({.home = ListView({.children = {Column({.children = std::move(rows)})}})}));
  t.ensureVisible(find::byKey(ValueKey("row-55")));
  // The finder is resolved anew after the scroll; an element held from before it could be one that
  // is no longer shown.
  t.tap(find::byKey(ValueKey("row-55")));
  EXPECT_EQ(tapped, 55);
}

TEST(WidgetTesterRules, FindTextSeesAFieldsContents) {
  WidgetTester t;
  auto controller = TextEditingController::create();
  t.pumpWidget(App({.home = Scaffold({.body = TextField({.controller = controller})})}));
  // The text goes into the controller and no Text widget holds it, so find::text has to look into
  // the field itself to match.
  t.enterText(find::byKind("EditableText"), "Hinge, 3 in");
  EXPECT_TRUE(t.exists(find::text("Hinge, 3 in")));
}

// A page whose button asks a question in a dialog, from a Task of its own.
class AskPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};
class AskPageState : public State<AskPage> {
 public:
  std::vector<std::string> answers;
  // Runs up to the co_await, then waits until the dialog's route is popped. It goes on to write to
  // this state's `answers`, so the state must still exist when the dialog closes.
  Task<> ask() {
    auto answer = co_await showDialog<std::string>(context(), {.builder = [](BuildContext&) {
      return AlertDialog({.title = Text("Delete the draft?"),
                          .actions = {Builder({.builder = [](BuildContext& c) {
                            // The inner Builder supplies a context that lies inside the dialog,
                            // which ties the pop to the dialog's route and not to the page's.
                            return TextButton({.onPressed = [&c] { Navigator::pop(c, "yes"); },
                                               .child = Text("Yes")});
                          }})}});
    }});
    // The answer is empty when the dialog closes without a value; "dismissed" records that case.
    answers.push_back(answer.value_or("dismissed"));
  }
  Widget build(BuildContext&) override {
    return Scaffold({.body = TextButton({.onPressed = [this] { (void)ask(); }, .child = Text("Ask")})});
  }
};
std::shared_ptr<StateBase> AskPage::createState() const {
  return std::make_shared<AskPageState>();
}

TEST(NavigatorPop, ADialogOpenedWithBracedOptionsReturnsTheTextItIsPoppedWith) {
  WidgetTester t;
  t.pumpWidget(App({.home = make<AskPage>()}));
  t.tap(find::text("Ask"));
  t.tap(find::text("Yes"));
  EXPECT_EQ(t.state<AskPageState>(find::byType<AskPage>()).answers,
            std::vector<std::string>{"yes"});
  EXPECT_FALSE(t.exists(find::text("Delete the draft?")));
}

TEST(NavigatorPop, ASecondPopFromAClosedDialogLeavesThePageBelow) {
  WidgetTester t;
  BuildContext* dialogContext = nullptr;
  t.pumpWidget(App({.home = Scaffold({.body = Builder({.builder = [&](BuildContext& page) {
                      return TextButton({.onPressed = [&] {
                                           (void)Navigator::push(page, PageRoute([](BuildContext&) {
                                                      return Scaffold({.body = Text("Second page")});
                                                    }));
                                         },
                                         .child = Text("Open")});
                    }})})}));
  t.tap(find::text("Open"));
  auto& nav = Navigator::of(t.findOne(find::text("Second page")));
  (void)showDialogAny(t.findOne(find::text("Second page")), {.builder = [&](BuildContext& c) {
                        dialogContext = &c;
                        return Text("Dialog");
                      }});
  t.pump();
  ASSERT_NE(dialogContext, nullptr);
  // The first pop closes the dialog, but its widgets stay mounted until the next frame, so
  // dialogContext can still be used. The second pop comes from a route already closed and must
  // change nothing.
  Navigator::pop(*dialogContext);
  Navigator::pop(*dialogContext);  // before the dialog's widgets are gone
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Dialog")));
  EXPECT_TRUE(t.exists(find::text("Second page")));
  // The home page and the second page are left. Had the second pop gone through to the page below,
  // the history would hold one route.
  EXPECT_EQ(nav.history().size(), 2u);
}

// A text literal reaches a route typed std::string as that text, whichever way the route is popped
// and whatever kind of route it is; its PopScope hears the same value.
TEST(NavigatorPop, ATextLiteralIsAStdStringFromEveryPopOfEveryRouteKind) {
  using Open =
      std::function<base::Future<std::optional<std::string>>(BuildContext&, WidgetBuilder)>;
  // The common signature hides how the three kinds are opened, so the loops below can pair each of
  // them with the six ways to pop: eighteen runs in all.
  const std::pair<const char*, Open> kinds[] = {
      {"page",
       [](BuildContext& c, WidgetBuilder b) {
         return Navigator::push<std::string>(c, PageRoute(std::move(b)));
       }},
      {"dialog",
       [](BuildContext& c, WidgetBuilder b) {
         return showDialog<std::string>(c, {.builder = std::move(b)});
       }},
      {"bottom sheet",
       [](BuildContext& c, WidgetBuilder b) {
         return showModalBottomSheet<std::string>(c, {.builder = std::move(b)});
       }},
  };
  // Each is given a context inside the route.
  using Pop = std::function<void(BuildContext&)>;
  const std::pair<const char*, Pop> pops[] = {
      {"Navigator::pop", [](BuildContext& c) { Navigator::pop(c, "yes"); }},
      {"Navigator::maybePop", [](BuildContext& c) { (void)Navigator::maybePop(c, "yes"); }},
      {"NavigatorState::pop", [](BuildContext& c) { Navigator::of(c).pop("yes"); }},
      {"NavigatorState::maybePop", [](BuildContext& c) { (void)Navigator::of(c).maybePop("yes"); }},
      {"removeRoute",
       [](BuildContext& c) { Navigator::of(c).removeRoute(ModalRoute::of(c), "yes"); }},
      {"pushReplacement",
       [](BuildContext& c) {
         (void)Navigator::of(c).pushReplacement(
             PageRoute([](BuildContext&) { return Text("Next"); }), "yes");
       }},
  };
  for (const auto& [kind, open] : kinds) {
    for (const auto& [how, pop] : pops) {
      SCOPED_TRACE(std::string(how) + " of a " + kind);
      // A new tester for each pair keeps the routes and errors of one run out of the next.
      WidgetTester t;
      BuildContext* home = nullptr;
      BuildContext* inside = nullptr;
      std::any heard;
      t.pumpWidget(App({.home = Scaffold({.body = Builder({.builder = [&](BuildContext& c) {
                                            home = &c;
                                            return Text("Home");
                                          }})})}));
      ASSERT_NE(home, nullptr);
      auto result = open(*home, [&](BuildContext& c) {
        inside = &c;
        return PopScope(
            {.onPopInvoked = [&](bool, const std::any& r) { heard = r; }, .child = Text("Inside")});
      });
      // The route's builder runs in these frames and sets `inside`; before them there is no
      // context to pop from.
      t.pumpAndSettle();
      ASSERT_NE(inside, nullptr);
      pop(*inside);
      t.pumpAndSettle();
      ASSERT_TRUE(result.isReady());
      // The error is looked at before the value is asked for. Going on with `continue` lets the
      // remaining pairs run, where a failed ASSERT would end the test.
      if (auto e = result.error()) {
        ADD_FAILURE() << base::describeError(e);
        continue;
      }
      EXPECT_EQ(result.get(), std::optional<std::string>("yes"));
      // A std::any made straight from "yes" holds a const char*, so the type shows whether the
      // text was turned into a std::string before PopScope heard it. A pop that passes no value is
      // not checked here.
      if (heard.has_value()) EXPECT_EQ(heard.type(), typeid(std::string));
    }
  }
}

TEST(NavigatorPop, AValueOfAnotherTypeIsAnErrorInDebugBuilds) {
  WidgetTester t;
  // The outer optional tells whether the future gave a value at all; the inner one is the dialog's
  // answer. A refused value leaves the outer one empty, while a dismissed dialog fills it with an
  // empty inner one.
  std::optional<std::optional<int>> got;
  std::string error;
  t.pumpWidget(App({.home = Builder({.builder = [&](BuildContext& c) {
                      return TextButton({.onPressed = [&] {
                                           auto f = showDialog<int>(c, {.builder = [](BuildContext&) {
                                             return Text("Pick");
                                           }});
                                           f.onComplete([f, &got, &error] {
                                             if (auto e = f.error())
                                               error = base::describeError(e);
                                             else
                                               got = f.get();
                                           });
                                         },
                                         .child = Text("Open")});
                    }})}));
  t.tap(find::text("Open"));
  Navigator::pop(t.findOne(find::text("Pick")), std::string("seven"));
  t.pump();
#ifndef NDEBUG
  // The match stops at "std::" because standard libraries spell the full type name of std::string
  // differently.
  EXPECT_NE(error.find("popped with a value of type std::"), std::string::npos) << error;
  EXPECT_FALSE(got.has_value());
#else
  // Without the debug check the mismatched value is dropped, and the caller sees the same as after
  // a dismissal.
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
#endif
}

}  // namespace
}  // namespace ui
