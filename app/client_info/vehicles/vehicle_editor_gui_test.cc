// The vehicle editor drawn by the GTK renderer under the test X server, light and dark, saved as
// PNG files (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/client_info/vehicles/vehicle_editor.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

// Draws the editor once per brightness. The checks only catch a blank or flat picture, so a
// misplaced field still passes until somebody looks at the PNG.
TEST(VehicleEditorGuiTest, EditorInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Answers without waiting on anything, so the settings are there when the editor asks for them,
  // and no real service is called. The save and openReport members stay unset because nothing here
  // taps a button.
  VehicleEditor::servicesForTesting().historyConfig = []() -> base::Future<VinHistoryConfig> {
    co_return VinHistoryConfig::fromJson({{"provider", "carfax"},
                                          {"enabled", true},
                                          {"report_url_template", "https://r.example/?vin={vin}"}});
  };
  // Passing a row puts the dialog in edit mode, and the long values show how filled fields look.
  const ClientVehiclesRow existing(base::Json{{"id", 3},
                                              {"year", 2013},
                                              {"make", "Ford"},
                                              {"model", "F-150"},
                                              {"trim", "XLT"},
                                              {"color", "Oxford White"},
                                              {"vin", "1FTFW1ET9DFC10312"},
                                              {"license_plate", "7TRK221"},
                                              {"mileage", 118400},
                                              {"is_primary", true}});
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = std::string("vehicle-editor") + (b == Brightness::dark ? "-dark" : "-light");
    SCOPED_TRACE(name);
    // Set by the Builder below while the app builds. It is declared inside the loop so that the
    // second picture cannot use the context of the first app.
    BuildContext* home = nullptr;
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .home = Builder({.builder = [&home](BuildContext& c) {
               home = &c;
               return Scaffold({});
             }})}),
        out(name + ".png"), {767, 900}, [&](Element&) {
          // A failed ASSERT leaves only this lambda, so the expectations after the capture still
          // run.
          ASSERT_NE(home, nullptr);
          (void)VehicleEditor::show(*askingState(*home).lock(), 12, false, existing);
        });
    EXPECT_GT(shot.width, 0);
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
  // The fakes are shared by the whole process; assigning an empty Services hands later tests the
  // real ones again.
  VehicleEditor::servicesForTesting() = {};
}

}  // namespace
}  // namespace app
