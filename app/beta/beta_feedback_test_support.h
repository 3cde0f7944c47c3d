// The feedback page pushed over a home page under a router, for headless tests.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/beta/beta_feedback_widget.h"
#include "app/l10n/app_localizations.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace app::testing {

struct FeedbackPage {
  std::shared_ptr<ui::Router> router;

  void open(ui::WidgetTester& t) {
    router = std::make_shared<ui::Router>(
        ui::RouterConfig{.routes = {{"Home", "/",
                                     [](ui::BuildContext&, const ui::RouterState&) {
                                       return ui::Scaffold({.body = ui::Text("Home page")});
                                     }},
                                    {BetaFeedbackWidget::kRouteName, BetaFeedbackWidget::kRoutePath,
                                     [](ui::BuildContext&, const ui::RouterState&) {
                                       return std::make_shared<BetaFeedbackWidget>();
                                     }}}});
    auto r = router;
    t.pumpWidget(ui::App(
        {.localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [r](ui::BuildContext&) { return ui::RouterView({.router = r}); }}));
    // Nobody waits for the page's result; it is abandoned when the router goes.
    router->push(BetaFeedbackWidget::kRoutePath).onComplete([] {});
    t.pumpAndSettle();
  }
};

// Lets the real main loop (where the backend answers) and the page's frames run until done.
inline void pumpUntil(ui::WidgetTester& t, const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    t.pump(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(done()) << "timed out";
  t.pumpAndSettle();
}

}  // namespace app::testing
