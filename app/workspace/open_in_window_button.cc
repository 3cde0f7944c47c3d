/*
 * Builds an icon button whose press asks the shared window service to open the configured route,
 * without waiting for the result.
 */
#include "app/workspace/open_in_window_button.h"

#include "app/services/workspace/desktop_window_service.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"

namespace app {

ui::Widget OpenInWindowButton::build(ui::BuildContext& context) const {
  ui::BuildContext* ctx = &context;
  // The callback holds its own copy of the props, so a later press does not read them from this
  // widget object.
  const OpenInWindowButtonProps p = props;
  return ui::IconButton({.onPressed =
                             [ctx, p] {
                               // A window that cannot be made reaches the app's error handler.
                               base::unawaited(DesktopWindowService::instance().openRoute(
                                   *ctx, p.route, p.title, p.query, p.extra));
                             },
                         .tooltip = "Open in new window",
                         .child = ui::Icon(ui::Icons::open_in_new)});
}

}  // namespace app
