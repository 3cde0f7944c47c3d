// The client page drawn by the GTK renderer under the test X server, light and dark, either side
// of the tablet breakpoint, saved as PNG files (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a
// developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/client_info/client_page/client_info_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;

// Draws the client page four times, at widths 766 and 767 in light and in dark, and writes each
// picture to a file named after its width and theme. The assertions only catch an empty or nearly
// flat picture; judging the layout is left to whoever opens the files. Fonts, GTK, a stored client
// and a signed-in owner all have to be in place before the first capture.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

TEST(ClientPageGuiTest, PageInLightAndDarkAtBothSidesOfTheTabletWidth) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Without a display nothing can be drawn, so the test stops here with a hint on how to run it.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  testing::ManagedDatabase db;
  db.db()
      .rawInsert(
          "INSERT INTO local_clients (id, client_id, client_type, first_name, last_name, "
          "company_name, street, unit, city, state, zip, phone, email, notes) VALUES (41, "
          "'cli_a', 'business', 'Rita', 'Okafor', 'Harbor Dental', '12 Quay Rd', 'Suite 4', "
          "'Portland', 'ME', '04101', '2075550188', 'rita@harbordental.test', "
          "'Gate code 4471. Ask for Rita.')")
      .get();
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "owner"});
  for (double width : {766.0, 767.0}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string name = "client-page-" + std::to_string(static_cast<int>(width)) +
                               (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      // A fixed trade keeps the Vehicles page in the pictures, and the empty sync hook starts no
      // work.
      ClientPageServices services{
          .primaryTrade = []() -> base::Future<std::string> { co_return "automotive"; },
          .startSync = [] {}};
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = make<ClientInfoWidget>(ClientInfoProps{
                   .clientIDInfo = "cli_a", .clientPrimaryID = 41, .services = services})}),
          out(name + ".png"), {width, 900});
      EXPECT_GT(shot.width, 0);
      // A page that failed to draw leaves few colours, so more than eight is taken as a sign of
      // real content.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // The sign-in sits in a singleton and would otherwise carry over into later tests.
  AuthService::instance().setOrganizationContext(std::nullopt);
}

}  // namespace
}  // namespace app
