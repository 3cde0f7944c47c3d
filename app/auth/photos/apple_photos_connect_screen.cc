/*
 * Builds a fixed page that tells the user where Apple Photos storage works and offers nothing but
 * a way back. The widget holds no state: build reads the theme, lays out an app bar over one
 * scrolled column, and takes the availability sentence from the header's constant, which the test
 * compares against too. Leaving goes through the router when there is one and through the
 * Navigator otherwise.
 */
#include "app/auth/photos/apple_photos_connect_screen.h"

#include "app/backend/supabase/supabase_config_screen.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

Widget ApplePhotosConnectScreen::build(BuildContext& context) const {
  const auto& theme = WexloomTheme::of(context);
  TextStyle note = theme.bodyMedium();
  // The style is a copy, so recolouring it for this paragraph leaves the theme's own body style as
  // it was for the rest of the app.
  note.color = theme.secondaryText();
  return Scaffold(
      {
          .appBar = AppBar({
              .leading = IconButton({.onPressed =
                                         [&context] {
                                           // The router is looked up when the button is tapped,
                                           // not when the page is built. A null result means that
                                           // no router encloses this page, as when it was pushed
                                           // straight onto a Navigator, and then the page is
                                           // popped there.
                                           if (auto* router = Router::maybeOf(context)) {
                                             router->safePop();
                                           } else {
                                             Navigator::pop(context);
                                           }
                                         },
                                     .child = Icon(Icons::arrow_back)}),
              .title = BetaLabeledTitle("Apple Photos", std::nullopt, true),
          }),
          .body =
              SingleChildScrollView(
                  {
                      .padding = EdgeInsets::all(24),
                      .child =
                          Column(
                              {
                                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .spacing = 16,
                                  .children =
                                      {
                                          Row({.spacing = 12,
                                               .children = {Icon(FontAwesome::apple, {.size = 32}),
                                                            Expanded(
                                                                {.child = BetaLabeledTitle("Apple "
                                                                                           "Photos "
                                                                                           "Storag"
                                                                                           "e",
                                                                                           theme.titleMedium(), true)})}}),
                                          UntestedBetaBanner(),
                                          Text(kApplePhotosAvailability, {.style = note}),
                                      },
                              }),
                  }),
          .backgroundColor = theme.primaryBackground(),
      });
}

}  // namespace app
