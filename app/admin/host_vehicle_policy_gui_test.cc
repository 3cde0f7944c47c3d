// The host-vehicle defaults screen drawn by the GTK renderer under the test X server, for an admin
// and for a technician, in the app's light and dark themes, saved as PNG files (in
// BALTRUNE_SHOTS_DIR when set, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/admin/host_vehicle_policy_screen.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

TEST(HostVehiclePolicyGuiTest, AdminAndTechnicianInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  const HostVehiclePolicyActions actions{.load = [] {
    return base::Future<HostVehiclePolicy>::ready(HostVehiclePolicy{
        "Customer-furnished chassis must arrive two weeks before the build slot.",
        HostPrepChargeMode::fixed, 350.0, true});
  }};
  for (const char* role : {"admin", "technician"}) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = role});
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string name = std::string(role) + (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = make<HostVehiclePolicyScreen>(actions)}),
          ui::testing::shotPath(base::testing::buildPath("app/admin"),
                                "host-vehicle-policy-" + name + ".png"),
          Size{900, 820});
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  AuthService::instance().setOrganizationContext(std::nullopt);
}

}  // namespace
}  // namespace app
