// The scanner page drawn by the GTK renderer under the test X server, light and dark, saved as PNG
// files (BALTRUNE_SHOTS_DIR, else build/dev/shots): barcode mode with a camera streaming a drawn
// label, VIN mode, and barcode mode on a machine without a camera.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/core/builders.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "platform/camera/testing/fixture_frames.h"
#include "platform/images/testing/drawn_pictures.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

TEST(BarcodeScannerGuiTest, ThePageInItsModesLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  const std::filesystem::path dir = camera::testing::testFolder("barcode_scanner_gui_test");
  const auto label = images::testing::drawnPicture(
      images::testing::textLines({"PART NO: AB-1234", "Hex bolt M8 x 40", "Zinc plated"}, 20, true),
      dir, "label");
  const std::string streamed =
      "filesrc location=" + label.string() + " ! pngdec ! imagefreeze num-buffers=3";
  const struct {
    const char* name;
    std::string source;
    bool vin;
  } pages[] = {{"scanner-barcode", streamed, false},
               {"scanner-vin", streamed, true},
               {"scanner-no-camera", "", false}};
  for (const auto& page : pages) {
    camera::testing::CameraSourceScope source(page.source);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string name = page.name + std::string(b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      BuildContext* home = nullptr;
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = Builder({.builder =
                                    [&home](BuildContext& c) {
                                      home = &c;
                                      return Scaffold({});
                                    }})}),
          out(name + ".png"), {480, 860}, [&](Element&) {
            ASSERT_NE(home, nullptr);
            base::unawaited(BarcodeScannerScreen::show(
                *home, page.vin ? "Scan VIN" : "Scan part barcode", {.expectVin = page.vin}));
            // A few frames come from GStreamer's threads in real time; the last one stays.
            ui::testing::spinFrames(40);
          });
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace app
