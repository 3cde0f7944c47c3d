// The navigation-app picker drawn by the GTK renderer under the test X server, light and dark, at
// a phone's size, just after Google Maps was made the default, saved as PNG files
// (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/services/clients/map_directions_launcher.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/future.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

TEST(MapDirectionsGuiTest, PickerInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name =
        std::string("map-app-picker") + (b == Brightness::dark ? "-dark" : "-light");
    SCOPED_TRACE(name);
    prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>());
    // The sheet opens from the page's own context; then the star of Google Maps is pressed.
    auto open = [](Element& root) {
      auto hosts = findAll(root, find::byKey(ValueKey("host")));
      ASSERT_EQ(hosts.size(), 1u);
      base::unawaited(MapDirectionsLauncher::showPicker(
          "1450 North Harbor Industrial Parkway, Building C, Loading Dock 4, Portland, ME 04101",
          *hosts.front(), "Harbor Dental", 43.6591, -70.2568));
      ui::testing::spinFrames(10);
      auto star = findAll(root, find::descendant(find::byKey(ValueKey("map-app-star-google")),
                                                 find::byKind("Button")));
      ASSERT_EQ(star.size(), 1u);
      static_cast<RenderElement*>(star.front())->propsAs<ButtonProps>()->gestures.onTap();
    };
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .home = Scaffold({.body = SizedBox({.key = ValueKey("host")})})}),
        out(name + ".png"), {420, 760}, open);
    EXPECT_GT(shot.width, 0);
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
  prefs::Preferences::setInstanceForTesting(nullptr);
}

}  // namespace
}  // namespace app
