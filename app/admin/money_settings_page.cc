/*
 * Builds one scaffold from the caller's title, back-button key and body, keeping no state of its
 * own; the background comes from the theme, and leaving goes through the router.
 */
#include "app/admin/money_settings_page.h"

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/router/router.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

Widget moneySettingsPage(BuildContext& context, const std::string& title,
                         const std::string& backKey, Widget body) {
  // The press comes after this function has returned, so the handler keeps the address of the
  // caller's context, which must outlive the page.
  BuildContext* ctx = &context;
  return Scaffold({
      .appBar = BaltruneAppBar({.title = title,
                                .leading = IconButton({.key = ValueKey(backKey),
                                                       .onPressed =
                                                           [ctx] { Router::of(*ctx).safePop(); },
                                                       .tooltip = "Back",
                                                       .child = Icon(Icons::arrow_back)})}),
      .body = std::move(body),
      .backgroundColor = WexloomTheme::of(context).primaryBackground(),
  });
}

}  // namespace app
