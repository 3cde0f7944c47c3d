/*
 * Draws a screen on the theme's background within the window's padding and, on wide windows, puts
 * the sidebar beside it, whose tabs lead to their own routes.
 */
#include "app/widgets/secondary_shell.h"

#include "app/navigation/nav_tabs.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/app_sidebar.h"
#include "engine/core/media_query.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"

namespace app {

using namespace ui;

Widget SecondaryShell::build(BuildContext& context) const {
  const auto& theme = WexloomTheme::of(context);
  // On a narrow window the child remains the whole body and no sidebar is built.
  Widget body = child;
  if (isWideWindow(context)) {
    BuildContext* ctx = &context;
    // Picking a tab leaves this screen for the tab's route, also for the tab already marked.
    auto choose = [ctx](const std::string& key) { Router::of(*ctx).go(pathForTab(key)); };
    body = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {make<AppSidebar>(tab, choose), Expanded({.child = child})}});
  }
  return Container({.padding = MediaQuery::of(context).padding,
                    .color = theme.primaryBackground(),
                    .child = body});
}

}  // namespace app
