// The mouse's back button above a router's pages, as the root view places it.
#include "app/widgets/mouse_back_button.h"

#include <gtest/gtest.h>

#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// A small app with a plain page, a detail page and a guarded one, plus counters for what reaches
// them. Its callbacks capture this, so an instance must stay where it was made for as long as the
// tester shows it.
struct Pages {
  // Shared by the router's view and the button, so that the button pops the very navigator that
  // holds the pages.
  GlobalKey<NavigatorState> navigator;
  std::shared_ptr<Router> router;
  // Set by whichever page was built last; null until the first pump.
  BuildContext* pageContext = nullptr;
  int pressesHeardByPage = 0;
  int refusedPops = 0;

  Pages() {
    auto page = [this](BuildContext& c, const RouterState& s) -> Widget {
      pageContext = &c;
      return Scaffold(
          {.body = Listener({.onPointerDown = [this](const PointerEvent&) { ++pressesHeardByPage; },
                             .child = Center(Text("at " + s.location))})});
    };
    RouterConfig config{
        .routes = {
            {"Home", "/", page},
            {"Detail", "/detail/:id", page},
            {"Guarded", "/guarded", [this, page](BuildContext& c, const RouterState& s) -> Widget {
               // Refuses each pop and counts the attempt, so a test can tell a refused pop from
               // one never tried.
               return PopScope({.canPop = false,
                                .onPopInvoked = [this](bool, const std::any&) { ++refusedPops; },
                                .child = page(c, s)});
             }}}};
    config.builder = [key = navigator](BuildContext&, Widget child) {
      return MouseBackButton({.navigatorKey = key, .child = std::move(child)});
    };
    router = std::make_shared<Router>(std::move(config));
  }

  void pump(WidgetTester& t) {
    t.pumpWidget(App({.navigatorBuilder = [this](BuildContext&) {
      return RouterView({.router = router, .navigatorKey = navigator});
    }}));
  }

  // A press and release of the given buttons over what the page shows.
  void press(WidgetTester& t, int buttons, PointerDeviceKind kind = PointerDeviceKind::mouse) {
    // Several pages may match while stacked, so the last match is taken as the one on top.
    const auto where = find::textContaining("at /");
    t.sendPointer(where.last(), {.type = PointerEventType::down, .buttons = buttons, .kind = kind});
    t.sendPointer(where.last(), {.type = PointerEventType::up, .buttons = 0, .kind = kind});
    t.pumpAndSettle();
  }
};

TEST(MouseBackButtonTest, TheBackButtonPopsOnePageAndNothingOnTheFirst) {
  Pages p;
  WidgetTester t;
  p.pump(t);
  // Nothing lies under the first page, so canPop is false and the press changes nothing.
  p.press(t, kBackButton);
  EXPECT_EQ(p.router->location(), "/");
  EXPECT_TRUE(t.exists(find::text("at /")));

  auto first = p.router->push("/detail/1");
  auto second = p.router->push("/detail/2");
  t.pumpAndSettle();
  p.press(t, kBackButton);
  EXPECT_EQ(p.router->location(), "/detail/1");
  EXPECT_TRUE(t.exists(find::text("at /detail/1")));
  p.press(t, kBackButton);
  EXPECT_EQ(p.router->location(), "/");
  // One press on the first page and two on the detail pages.
  EXPECT_EQ(p.pressesHeardByPage, 3);  // the presses still reach the page
}

TEST(MouseBackButtonTest, OtherButtonsOtherPointersAndPopGuardsKeepThePage) {
  Pages p;
  WidgetTester t;
  p.pump(t);
  auto detail = p.router->push("/detail/1");
  t.pumpAndSettle();
  // Each of these would pop "/detail/1" if it were taken for the back button, so one location
  // check afterwards covers them all.
  for (int buttons : {kPrimaryButton, kSecondaryButton, kMiddleButton, kForwardButton})
    p.press(t, buttons);
  for (auto kind :
       {PointerDeviceKind::touch, PointerDeviceKind::stylus, PointerDeviceKind::trackpad})
    p.press(t, kBackButton, kind);
  EXPECT_EQ(p.router->location(), "/detail/1");

  auto guarded = p.router->push("/guarded");
  t.pumpAndSettle();
  p.press(t, kBackButton);
  EXPECT_EQ(p.router->location(), "/guarded");
  // Exactly one: the press did reach the guard, and the earlier presses did not.
  EXPECT_EQ(p.refusedPops, 1);
}

TEST(MouseBackButtonTest, WithADialogOpenTheBackButtonClosesTheDialogFirst) {
  Pages p;
  WidgetTester t;
  p.pump(t);
  auto detail = p.router->push("/detail/1");
  t.pumpAndSettle();
  // Opened from the page's context, so the dialog lies above "/detail/1" on the navigator that the
  // button pops.
  auto answer = showDialogAny(*p.pageContext, {.builder = [](BuildContext&) {
    return AlertDialog({.title = Text("Discard changes?")});
  }});
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("Discard changes?")));
  p.press(t, kBackButton);  // aimed at the page, it lands on the dialog's barrier
  // The dialog's result is ready and the location unchanged, so one press closed one layer only.
  EXPECT_TRUE(answer.isReady());
  EXPECT_FALSE(t.exists(find::text("Discard changes?")));
  EXPECT_EQ(p.router->location(), "/detail/1");
}

}  // namespace
}  // namespace app
