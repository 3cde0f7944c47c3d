// What the tester promises screen tests: errors fail unless taken, actions settle, taps reach only
// what a user could hit, and finders see what a user sees. With them, the navigator's pop rules.
#include "engine/testing/widget_tester.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "engine/core/task.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace ui {
namespace {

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
  t.tap(find::text("Count 0"));
  EXPECT_TRUE(t.exists(find::text("Count 1")));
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
  EXPECT_TRUE(t.exists(find::text("Row 3")));
  EXPECT_TRUE(t.exists(find::byKind("Error")));
  setVersion([&] { version = 1; });
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Version 1")));
  auto errors = t.takeErrors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "row 2 is broken");
}

TEST(WidgetTesterRules, FindTextSeesAFieldsContents) {
  WidgetTester t;
  auto controller = TextEditingController::create();
  t.pumpWidget(App({.home = Scaffold({.body = TextField({.controller = controller})})}));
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
  Task<> ask() {
    auto answer = co_await showDialog<std::string>(context(), {.builder = [](BuildContext&) {
      return AlertDialog({.title = Text("Delete the draft?"),
                          .actions = {Builder({.builder = [](BuildContext& c) {
                            return TextButton({.onPressed = [&c] { Navigator::pop(c, "yes"); },
                                               .child = Text("Yes")});
                          }})}});
    }});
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
  Navigator::pop(*dialogContext);
  Navigator::pop(*dialogContext);  // before the dialog's widgets are gone
  t.pump();
  EXPECT_FALSE(t.exists(find::text("Dialog")));
  EXPECT_TRUE(t.exists(find::text("Second page")));
  EXPECT_EQ(nav.history().size(), 2u);
}

TEST(NavigatorPop, AValueOfAnotherTypeIsAnErrorInDebugBuilds) {
  WidgetTester t;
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
  EXPECT_NE(error.find("popped with a value of type std::"), std::string::npos) << error;
  EXPECT_FALSE(got.has_value());
#else
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
#endif
}

}  // namespace
}  // namespace ui
