// The team location screen drawn by the GTK renderer under the test X server over tiles made in
// memory: three technicians on the map with their cards, and the empty screen, in the app's light
// and dark themes, saved as PNG files for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/admin/team_location_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/fake_map_tiles.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

TEST(TeamLocationGuiTest, TheMapWithTechniciansAndTheEmptyScreenInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  ImageLoader::install(std::make_shared<ui::testing::FakeMapTiles>());
  const auto now = base::DateTime::now();
  const std::vector<TechLocationPin> pins = {
      {.name = "Ann Marie Lee", .latitude = 45.512, .longitude = -73.561,
       .updatedAt = now.subtract(std::chrono::seconds(40))},
      {.name = "Bo Nakamura", .latitude = 45.478, .longitude = -73.612,
       .updatedAt = now.subtract(std::chrono::minutes(17))},
      {.name = "Cy", .latitude = 45.531, .longitude = -73.655,
       .updatedAt = now.subtract(std::chrono::minutes(71))},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    for (bool empty : {false, true}) {
      auto load = [pins, empty] {
        return base::Future<std::vector<TechLocationPin>>::ready(
            empty ? std::vector<TechLocationPin>{} : pins);
      };
      auto shot = ui::testing::capture(
          themed(b, make<TeamLocationScreen>(TeamLocationScreenProps{.loadPins = load})),
          ui::testing::shotPath("app/admin", std::string(empty ? "team-locations-empty-"
                                                               : "team-locations-") +
                                                 name + ".png"),
          {1000, 720});
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  ImageLoader::install(nullptr);
}

}  // namespace
}  // namespace app
