// Routes, dialogs, sheets, pop guards and snack bars through the App root.
#include <gtest/gtest.h>

#include "engine/core/asking_state.h"
#include "engine/core/media_query.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

// A page with a button that runs `onPress` with the button's context.
Widget PageWith(std::string label, std::function<void(BuildContext&)> onPress) {
  // The title reads "Open page" and the button "Open", so a test can look for the screen by one
  // text and tap the button by the other.
  return Builder({.builder = [label, onPress](BuildContext& c) {
    // The press handler runs after this builder has returned, so it keeps the context's address;
    // that holds while the element behind it is in the tree.
    BuildContext* ctx = &c;
    return Scaffold({.appBar = AppBar({.title = Text(label + " page")}),
                     .body = Center(ElevatedButton(
                         {.onPressed = [ctx, onPress] { onPress(*ctx); }, .child = Text(label)}))});
  }});
}

// The value given to pop on the upper page comes out of the future that push returned on the lower
// one. The outer optional is empty until the button is pressed, and the inner one allows for a
// route that closes without a value.
TEST(Navigator, APushedRoutesPopResultReachesThePushersFuture) {
  GlobalKey<NavigatorState> nav;
  WidgetTester t;
  std::optional<base::Future<std::optional<int>>> result;
  t.pumpWidget(App({.navigatorKey = nav, .home = PageWith("Open", [&](BuildContext& c) {
                                           result = Navigator::push<int>(
                                               c, PageRoute([](BuildContext&) {
                                                 return PageWith("Done", [](BuildContext& c2) {
                                                   Navigator::pop(c2, 42);
                                                 });
                                               }));
                                         })}));
  t.tap(find::text("Open"));
  EXPECT_TRUE(t.exists(find::text("Done page")));
  EXPECT_FALSE(t.exists(find::text("Open page"))) << "the page below is offstage";
  EXPECT_TRUE(t.exists(find::text("Open page").includingOffstage()));
  EXPECT_THROW(t.tap(find::text("Open").includingOffstage()), std::logic_error)
      << "covered pages get no taps";
  // Pending here and ready after the next tap, so it is the pop that completes the future and not
  // the push.
  ASSERT_TRUE(result && !result->isReady());
  t.tap(find::text("Done"));
  ASSERT_TRUE(result->isReady());
  EXPECT_EQ(result->get(), 42);
  EXPECT_TRUE(t.exists(find::text("Open page")));
  // Only the home route is left, and the last route cannot be popped.
  EXPECT_FALSE(nav.currentState()->canPop());
}

// The home page is the first route and has no arrow; the second page has one. Tapping it closes
// the route without a value, so the string future completes with nullopt instead of an empty
// string.
TEST(Navigator, BackArrowShowsOnlyWhenTheNavigatorCanPopAndPopsWithoutResult) {
  GlobalKey<NavigatorState> nav;
  WidgetTester t;
  t.pumpWidget(App({.navigatorKey = nav, .home = PageWith("Home", [](BuildContext&) {})}));
  EXPECT_FALSE(t.exists(find::icon(Icons::arrow_back.codePoint)));
  auto f = nav.currentState()->push<std::string>(
      PageRoute([](BuildContext&) { return PageWith("Second", [](BuildContext&) {}); }));
  // The route was pushed directly on the state, so a frame has to be pumped before its page and
  // arrow can be found.
  t.pump();
  t.tap(find::icon(Icons::arrow_back.codePoint));
  ASSERT_TRUE(f.isReady());
  EXPECT_EQ(f.get(), std::nullopt);
}

// The arrow belongs to the page's own route: a dialog over the first page gives it none, even
// when the page rebuilds while the dialog is up.
Widget CountingPage(std::string label) {
  // The count is made once per CountingPage call and shared by the builder and its press handlers,
  // so it outlives rebuilds: after one press the title goes from "Home 0" to "Home 1".
  return StatefulBuilder({.builder = [label, count = std::make_shared<int>(0)](
                                         BuildContext& c, const StateSetter& set) {
    BuildContext* ctx = &c;
    return Scaffold(
        {.appBar = AppBar({.title = Text(label + " " + std::to_string(*count))}),
         .body = ElevatedButton({.onPressed =
                                     [ctx, set, count] {
                                       set([&] { ++*count; });
                                       // The count changes in the same press that opens the
                                       // dialog, so the page has to rebuild with the dialog's
                                       // route already above its own. That is the moment when an
                                       // arrow based on the top route would go wrong.
                                       base::unawaited(
                                           showDialog<bool>(*ctx, {.builder = [](BuildContext&) {
                                             return AlertDialog({.title = Text("Sure?")});
                                           }}));
                                     },
                                 .child = Text(label)})});
  }});
}

// With a dialog up the navigator holds more than one route, so asking it whether it can pop would
// give the first page an arrow. The first half checks that Home gets none, the second that a
// pushed page keeps its own arrow under a dialog.
TEST(Navigator, BackArrowFollowsThePagesRouteNotTheTopOne) {
  GlobalKey<NavigatorState> nav;
  WidgetTester t;
  t.pumpWidget(App({.navigatorKey = nav, .home = CountingPage("Home")}));
  t.tap(find::text("Home"));
  EXPECT_TRUE(t.exists(find::text("Sure?")));
  // The new number proves that the page did rebuild under the dialog; otherwise the missing arrow
  // could be left over from the build before it.
  EXPECT_TRUE(t.exists(find::text("Home 1")));
  EXPECT_FALSE(t.exists(find::icon(Icons::arrow_back.codePoint).includingOffstage()));
  // Closes the dialog first, so that the second page is pushed straight on top of Home.
  nav.currentState()->pop();
  (void)nav.currentState()->push(PageRoute([](BuildContext&) { return CountingPage("Second"); }));
  t.pump();
  t.tap(find::text("Second"));
  EXPECT_TRUE(t.exists(find::text("Sure?")));
  EXPECT_TRUE(t.exists(find::icon(Icons::arrow_back.codePoint)));
}

TEST(Navigator, MaybePopHonoursPopGuardsAndTellsThem) {
  GlobalKey<NavigatorState> nav;
  WidgetTester t;
  // Stays false for the whole test, so the route can leave only by a pop that does not ask the
  // guard.
  bool allow = false;
  std::vector<bool> invoked;
  t.pumpWidget(App({.navigatorKey = nav, .home = Text("home")}));
  auto f = nav.currentState()->push(PageRoute([&](BuildContext&) {
    return PopScope(
        {.canPop = allow,
         .onPopInvoked = [&](bool didPop, const std::any&) { invoked.push_back(didPop); },
         .child = Text("guarded")});
  }));
  t.pump();
  // maybePop asks the guard and answers through a future: false means that the route stayed.
  auto refused = nav.currentState()->maybePop();
  t.pump();
  EXPECT_FALSE(refused.get());
  EXPECT_TRUE(t.exists(find::text("guarded")));
  // The screen decides to leave after refusing: an explicit pop ignores the guard.
  nav.currentState()->pop(std::string("left"));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("home")));
  // One entry for each attempt: the refused maybePop tells the guard false, and the explicit pop,
  // which went through, tells it true.
  EXPECT_EQ(invoked, (std::vector<bool>{false, true}));
  // This push names no result type, so the value arrives as a std::any and any_cast needs the
  // exact type that went in. That is why the pop above wraps its text in std::string; a bare
  // literal would be held as a const char*.
  EXPECT_EQ(std::any_cast<std::string>(f.get()), "left");
  EXPECT_FALSE(nav.currentState()->maybePop().get()) << "the last route stays";
}

// The key's context belongs to the navigator itself and not to a page inside it, so a search that
// looked only at ancestors would not find the navigator to open the dialog on.
TEST(Navigator, ADialogOpensFromTheRootNavigatorsOwnContext) {
  GlobalKey<NavigatorState> nav;
  WidgetTester t;
  t.pumpWidget(App({.navigatorKey = nav, .home = Text("home")}));
  auto shown = showDialog<std::string>(
      *nav.currentContext(), {.builder = [](BuildContext&) { return Text("over home"); }});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("over home")));
  EXPECT_TRUE(t.takeErrors().empty());
  // barrierDismissible is not set here, so closing by a tap outside is the default for a dialog.
  t.tapBarrier();
  t.pump();
  EXPECT_FALSE(t.exists(find::text("over home")));
}

TEST(Navigator, AScreenStopsBeingShownTheMomentItsRouteIsPopped) {
  WidgetTester t;
  // A weak pointer, so that the test does not keep the page's state alive and can see it as the
  // tree leaves it.
  std::weak_ptr<StateBase> asking;
  // Points at the context of the "Ask" page. It is used only up to the pop of that page, because
  // the frame after it may destroy the element.
  BuildContext* page = nullptr;
  t.pumpWidget(App({.home = PageWith("Open", [&](BuildContext& c) {
                      (void)Navigator::push<int>(c, PageRoute([&](BuildContext&) {
                                                   return PageWith("Ask", [&](BuildContext& c2) {
                                                     asking = askingState(c2);
                                                     page = &c2;
                                                   });
                                                 }));
                    })}));
  t.tap(find::text("Open"));
  t.tap(find::text("Ask"));
  ASSERT_TRUE(shownState(asking));
  (void)showDialog<bool>(*page, {.builder = [](BuildContext&) { return Text("over it"); }});
  t.pump();
  EXPECT_TRUE(shownState(asking)) << "a dialog above leaves the screen shown";
  Navigator::of(*page).pop();  // the dialog
  t.pump();
  // With the dialog gone this takes the page's own route. The next checks run before a pump on
  // purpose: the state is still mounted, so a test of mounted() alone would call the screen shown,
  // while shownState already says no.
  Navigator::pop(*page);
  ASSERT_TRUE(asking.lock() && asking.lock()->mounted()) << "its widgets stand until the frame";
  EXPECT_FALSE(shownState(asking)) << "but the screen is going";
  t.pump();
  // After the frame the weak pointer may have expired, and the answer has to stay false in that
  // case too.
  EXPECT_FALSE(shownState(asking));
  EXPECT_TRUE(t.exists(find::text("Open page")));
}

// The second argument of pushReplacement is the result for the route being replaced, so the first
// future completes with 7. The history holds home and second, two entries, just as it held home
// and first before.
TEST(Navigator, ReplaceCompletesTheOldRouteAndKeepsDepth) {
  GlobalKey<NavigatorState> nav;
  WidgetTester t;
  t.pumpWidget(App({.navigatorKey = nav, .home = Text("home")}));
  auto first = nav.currentState()->push(PageRoute([](BuildContext&) { return Text("first"); }));
  t.pump();
  auto second = nav.currentState()->pushReplacement(
      PageRoute([](BuildContext&) { return Text("second"); }), 7);
  t.pump();
  EXPECT_EQ(std::any_cast<int>(first.get()), 7);
  EXPECT_EQ(nav.currentState()->history().size(), 2u);
  EXPECT_TRUE(t.exists(find::text("second")));
}

// Both cases open the same dialog and tap beside it. A dismissible one closes and completes its
// future with nullopt; the other stays up with its future still pending.
TEST(Dialogs, BarrierTapsFollowTheDismissibleFlag) {
  struct Case {
    bool dismissible;
    bool closes;
  };
  for (Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.dismissible);
    WidgetTester t;
    std::optional<base::Future<std::optional<bool>>> answer;
    t.pumpWidget(App({.home = PageWith("Ask", [&](BuildContext& ctx) {
                        answer = showDialog<bool>(
                            ctx, {.builder =
                                      [](BuildContext&) {
                                        return AlertDialog(
                                            {.title = Text("Set a new password"),
                                             .actions = {TextButton({.child = Text("Reset")})}});
                                      },
                                  .barrierDismissible = c.dismissible});
                      })}));
    t.tap(find::text("Ask"));
    ASSERT_TRUE(t.exists(find::text("Set a new password")));
    t.tapBarrier();
    EXPECT_EQ(t.exists(find::text("Set a new password")), !c.closes);
    EXPECT_EQ(answer->isReady(), c.closes);
    if (c.closes) {
      EXPECT_EQ(answer->get(), std::nullopt);
    } else {
      // A tap aimed at the page under the dialog lands on the barrier instead.
      t.tap(find::text("Ask"));
      // Had the tap reached the button below, a second dialog with the same title would have
      // opened and the count would be 2.
      EXPECT_EQ(t.count(find::text("Set a new password")), 1u);
    }
  }
}

// The app's builder puts a raw Listener and a tap gesture above the whole navigator. A press on
// the barrier still passes through the Listener, but the barrier keeps the tap from the
// GestureDetector, so code above the navigator does not take it for a tap on the page.
TEST(Dialogs, ABarrierKeepsGesturesAboveItFromThePressButNotRawListeners) {
  WidgetTester t;
  int heard = 0, tapsAbove = 0;
  t.pumpWidget(App({.home = PageWith("Ask",
                                     [&](BuildContext& ctx) {
                                       base::unawaited(showDialog<bool>(
                                           ctx, {.builder =
                                                     [](BuildContext&) {
                                                       return AlertDialog({.title = Text("Sure?")});
                                                     },
                                                 .barrierDismissible = false}));
                                     }),
                    .builder = [&](BuildContext&, Widget navigator) {
                      return Listener({.onPointerDown = [&](const PointerEvent&) { ++heard; },
                                       .child = GestureDetector({.onTap = [&] { ++tapsAbove; },
                                                                 .child = std::move(navigator)})});
                    }}));
  t.tap(find::text("Ask"));
  ASSERT_TRUE(t.exists(find::text("Sure?")));
  // The press that opened the dialog went through the same wrappers, so both counters restart here
  // and count the barrier press alone.
  heard = tapsAbove = 0;
  t.tapBarrier();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(tapsAbove, 0);
  EXPECT_TRUE(t.exists(find::text("Sure?")));
}

TEST(Dialogs, ABottomSheetPopsWithItsValueAndKeepsItsHeightFactor) {
  WidgetTester t;
  std::optional<base::Future<std::optional<bool>>> saved;
  t.pumpWidget(App({.home = PageWith("Edit", [&](BuildContext& ctx) {
                      saved = showModalBottomSheet<bool>(
                          ctx, {.builder =
                                    [](BuildContext& c) {
                                      // Popping through the sheet's own context closes the sheet
                                      // with true, and the opener's future then holds that value.
                                      BuildContext* sc = &c;
                                      return TextButton(
                                          {.onPressed = [sc] { Navigator::pop(*sc, true); },
                                           .child = Text("Save")});
                                    },
                                .heightFactor = 0.85});
                    })}));
  t.tap(find::text("Edit"));
  // Read while the sheet is still open, since its props can be found only as long as it is in the
  // tree.
  EXPECT_DOUBLE_EQ(*t.props<BottomSheetProps>(find::byKind("BottomSheet")).heightFactor, 0.85);
  t.tap(find::text("Save"));
  EXPECT_EQ(saved->get(), true);
  EXPECT_FALSE(t.exists(find::byKind("BottomSheet")));
}

// Escape follows the same rule as the barrier: it closes a dismissible dialog and a sheet, and
// leaves a dialog that refuses outside taps. A full page has no outside to tap, so Escape leaves
// it as well.
TEST(Dialogs, EscapeClosesWhatATapOutsideCloses) {
  enum class Opens { dismissibleDialog, stickyDialog, sheet, page };
  struct Case {
    Opens opens;
    bool closes;
  };
  for (Case c : {Case{Opens::dismissibleDialog, true}, Case{Opens::stickyDialog, false},
                 Case{Opens::sheet, true}, Case{Opens::page, false}}) {
    SCOPED_TRACE(static_cast<int>(c.opens));
    WidgetTester t;
    // Held outside the widget tree, so the text can still be read at the end whichever route
    // covers the field.
    auto field = std::make_shared<TextEditingController>();
    t.pumpWidget(App(
        {.home = Builder({.builder = [&](BuildContext& ctx) {
           BuildContext* home = &ctx;
           Widget open = ElevatedButton(
               {.onPressed =
                    [&c, home] {
                      switch (c.opens) {
                        // Both kinds of dialog share this branch and differ only in
                        // barrierDismissible, which comes out true for dismissibleDialog and false
                        // for stickyDialog.
                        case Opens::dismissibleDialog:
                        case Opens::stickyDialog:
                          base::unawaited(showDialog<bool>(
                              *home,
                              {.builder = [](BuildContext&) { return Text("Over the page"); },
                               .barrierDismissible = c.opens == Opens::dismissibleDialog}));
                          break;
                        case Opens::sheet:
                          base::unawaited(showModalBottomSheet<bool>(
                              *home,
                              {.builder = [](BuildContext&) { return Text("Over the page"); }}));
                          break;
                        case Opens::page:
                          base::unawaited(
                              Navigator::of(*home).push<bool>(PageRoute([](BuildContext&) {
                                return Scaffold({.body = Text("Over the page")});
                              })));
                          break;
                      }
                    },
                .child = Text("Open")});
           return Scaffold(
               {.body = Column({.children = {TextField({.controller = field}), std::move(open)}})});
         }})}));
    // A field on the page below keeps the keyboard; Escape still reaches the navigator.
    t.enterText(find::byKind("EditableText"), "draft");
    t.tap(find::text("Open"));
    ASSERT_TRUE(t.exists(find::text("Over the page")));
    t.sendKey(LogicalKey::escape);
    // Lets a closing animation run out, so that a route still on its way off is not taken for one
    // that stayed.
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(find::text("Over the page")), !c.closes);
    // The key went to the navigator while the field had the focus, and it must not cost the user
    // the text typed so far.
    EXPECT_EQ(field->text(), "draft");
  }
}

// The bar sets no duration, so the default of four seconds applies. The two pumps split it at its
// edge: at 3999 ms the bar is still up, and one more millisecond makes 4000 and removes it with
// the reason timeout.
TEST(SnackBars, AFourSecondBarIsGoneAfterFourSecondsAndSurvivesNavigation) {
  GlobalKey<NavigatorState> nav;
  WidgetTester t;
  std::optional<base::Future<SnackBarClosedReason>> closed;
  t.pumpWidget(
      App({.navigatorKey = nav, .home = PageWith("Send", [&](BuildContext& c) {
                                  closed = ScaffoldMessenger::of(c).showSnackBar(SnackBar(
                                      {.content = Text("Saved"), .backgroundColor = Colors::red}));
                                })}));
  t.tap(find::text("Send"));
  EXPECT_EQ(t.props<SnackBarPrimitiveProps>(find::byKind("SnackBar")).backgroundColor, Colors::red);
  // Pushed while the bar is up. The bar belongs to the messenger and not to the page that asked
  // for it, so covering that page neither hides it nor restarts its time.
  base::unawaited(
      nav.currentState()->push(PageRoute([](BuildContext&) { return Text("elsewhere"); })));
  t.pump(std::chrono::milliseconds(3999));
  EXPECT_TRUE(t.exists(find::text("Saved"))) << "still shown after navigating";
  t.pump(std::chrono::milliseconds(1));
  EXPECT_FALSE(t.exists(find::text("Saved")));
  EXPECT_EQ(closed->get(), SnackBarClosedReason::timeout);
}

// One press asks for two bars, and the second waits until the first has closed. Tapping Undo runs
// the action once and also closes its bar, which lets the second one in without waiting for the
// first bar's time to run out.
TEST(SnackBars, BarsQueueAndAnActionClosesItsBar) {
  WidgetTester t;
  int undone = 0;
  t.pumpWidget(
      App({.home = PageWith("Send", [&](BuildContext& c) {
             auto& m = ScaffoldMessenger::of(c);
             (void)m.showSnackBar(SnackBar(
                 {.content = Text("first"), .action = SnackBarAction{"Undo", [&] { ++undone; }}}));
             (void)m.showSnackBar(
                 SnackBar({.content = Text("second"), .duration = std::chrono::seconds(1)}));
           })}));
  t.tap(find::text("Send"));
  EXPECT_FALSE(t.exists(find::text("second")));
  t.tap(find::text("Undo"));
  EXPECT_EQ(undone, 1);
  EXPECT_TRUE(t.exists(find::text("second")));
  // The second bar sets its own duration of one second, so a single second is enough here where
  // the default would need four.
  t.pump(std::chrono::seconds(1));
  EXPECT_FALSE(t.exists(find::byKind("SnackBar")));
}

// A persisting bar ignores the timeout: sixty seconds is fifteen times the default, and the bar is
// still up. It goes when its close icon is tapped, and its future then reports dismiss instead of
// timeout.
TEST(SnackBars, APersistingBarWaitsForItsCloseButtonWhichShowsOnTheBar) {
  WidgetTester t;
  std::optional<base::Future<SnackBarClosedReason>> closed;
  t.pumpWidget(App({.home = PageWith("Send", [&](BuildContext& c) {
                      closed = ScaffoldMessenger::of(c).showSnackBar(SnackBar(
                          {.content = Text("Done"), .persist = true, .showCloseIcon = true}));
                    })}));
  t.tap(find::text("Send"));
  t.pump(std::chrono::seconds(60));
  ASSERT_TRUE(t.exists(find::text("Done")));
  // Looks for the icon inside the bar only, so an icon elsewhere on the screen cannot be matched.
  const Finder close = find::descendant(find::byKind("SnackBar"), find::byKind("Icon"));
  const Color bar = t.props<SnackBarPrimitiveProps>(find::byKind("SnackBar")).backgroundColor;
  // An icon in the bar's own colour would still be found and tapped by the test, yet nobody could
  // see it, so the colours are compared as well.
  EXPECT_NE(t.props<IconProps>(close).color, bar);
  t.tap(close);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Done")));
  EXPECT_EQ(closed->get(), SnackBarClosedReason::dismiss);
}

// The app is given neither a locale nor a theme, so both must come from the window. The Mexican
// Spanish case shows "Cancelar", and French, which has no labels of its own here, shows the
// English "Cancel".
TEST(AppRoot, LocaleAndBrightnessComeFromTheWindow) {
  struct Case {
    Locale window;
    Brightness brightness;
    std::string cancel;
    Brightness themed;
  };
  const std::vector<Case> cases = {
      {{"es", "MX"}, Brightness::dark, "Cancelar", Brightness::dark},
      {{"en", "GB"}, Brightness::light, "Cancel", Brightness::light},
      {{"fr", "FR"}, Brightness::light, "Cancel", Brightness::light},  // falls back to the first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window.tag());
    // The window's values are set when the tester is made, before the app is pumped, so the first
    // build already sees them.
    WidgetTester t({.locale = c.window, .brightness = c.brightness});
    t.pumpWidget(App({.home = Builder({.builder = [](BuildContext& ctx) {
                        // Joins both answers in one text such as "Cancelar|dark", so a single
                        // lookup checks the language and the theme together.
                        return Text(
                            EngineLocalizations::of(ctx).cancelButtonLabel + "|" +
                            (Theme::of(ctx).brightness == Brightness::dark ? "dark" : "light"));
                      }})}));
    EXPECT_TRUE(
        t.exists(find::text(c.cancel + "|" + (c.themed == Brightness::dark ? "dark" : "light"))));
  }
}

TEST(AppRoot, ALayoutThatSwitchesAtHeight520) {
  WidgetTester t;
  // Made once and pumped in each pass, so a changed text has to come from the new MediaQuery
  // values reaching this builder and not from a new page widget.
  Widget page = Builder({.builder = [](BuildContext& c) {
    bool compact = MediaQuery::of(c).size.height < 520 || MediaQuery::of(c).viewInsets.bottom > 0;
    return Text(compact ? "compact" : "full");
  }});
  struct Case {
    double height;
    double keyboard;
    const char* shown;
  };
  // The comparison is strict, so 519 is compact and 520 is full. The last case is tall enough at
  // 800, but its keyboard inset of 300 is above zero and makes it compact by the second condition.
  for (Case c : {Case{519, 0, "compact"}, Case{520, 0, "full"}, Case{800, 300, "compact"}}) {
    t.setWindowSize({1280, c.height});
    // The fourth value is the bottom inset, the one the builder reads. It is set in each pass
    // because the tester is shared and would otherwise carry over the last case's value.
    t.setViewInsets({0, 0, 0, c.keyboard});
    t.pumpWidget(App({.home = page}));
    EXPECT_TRUE(t.exists(find::text(c.shown))) << c.height;
  }
}

}  // namespace
}  // namespace ui
