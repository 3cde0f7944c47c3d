// A screen with a start button under a router whose job page shows what it was given, for the
// headless tests of the unplanned-job launcher.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/services/recording/lonaro_field_start.h"
#include "engine/core/builders.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace app::testing {

// The route builders capture this, so the harness must stay at the same address while its widgets
// are in use.
struct LauncherHarness {
  std::shared_ptr<ui::Router> router;
  // Set when the button calls the launcher directly; it stays empty after a field start, whose
  // future carries no result.
  std::optional<base::Future<bool>> result;
  std::optional<ui::RouterState> jobPage;  // the query the job page was opened with

  // Builds the app at "/" and returns once it has settled, so a test can tap Start at once.
  // fieldStart chooses which entry point the button calls.
  void open(ui::WidgetTester& t, bool fieldStart = false) {
    router = std::make_shared<ui::Router>(ui::RouterConfig{
        .routes = {{"Home", "/",
                    [this, fieldStart](ui::BuildContext&, const ui::RouterState&) {
                      // The Builder hands the button a context from inside the Scaffold, so the
                      // launcher's lookups begin within the screen and not at the route above it.
                      return ui::Scaffold(
                          {.body = ui::Builder({.builder = [this, fieldStart](ui::BuildContext& c) {
                             return ui::TextButton({.onPressed =
                                                        [this, &c, fieldStart] {
                                                          if (fieldStart) {
                                                            base::unawaited(
                                                                LonaroFieldStart::startTimer(c));
                                                          } else {
                                                            result = UnplannedJobLauncher::open(c);
                                                          }
                                                        },
                                                    .child = ui::Text("Start")});
                           }})});
                    }},
                   {"Elsewhere", "/elsewhere",
                    [](ui::BuildContext&, const ui::RouterState&) {
                      // Gives a test somewhere to go while a launch is still pending, so that the
                      // asking screen is gone when the job is ready.
                      return ui::Scaffold({.body = ui::Text("Another screen")});
                    }},
                   {"clientOskendelWithMaterials", "/clientOskendelWithMaterials",
                    [this](ui::BuildContext&, const ui::RouterState& s) {
                      // Stored when the page is built, so an empty jobPage shows that the launcher
                      // did not open it.
                      jobPage = s;
                      return ui::Scaffold({.body = ui::Text("Job page")});
                    }}},
        .initialLocation = "/"});
    // The builder holds its own shared pointer, so the router lives as long as the widget that
    // uses it.
    auto r = router;
    t.pumpWidget(ui::App(
        {.localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [r](ui::BuildContext&) { return ui::RouterView({.router = r}); }}));
    t.pumpAndSettle();
  }
};

}  // namespace app::testing
