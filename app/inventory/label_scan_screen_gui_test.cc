// The label-scan page drawn by the GTK renderer under the test X server, light and dark: empty,
// and with a receipt, a label and a tyre sticker read; saved as PNG files (BALTRUNE_SHOTS_DIR,
// else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <deque>

#include "app/inventory/label_scan_screen.h"
#include "app/services/scanning/label_ocr_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;

TEST(LabelScanScreenGuiTest, EmptyAndCollectingInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  std::deque<ScannedLabel> shots;
  LabelOcrService::captureStandInForTesting() =
      [&shots]() -> base::Future<std::optional<ScannedLabel>> {
    if (shots.empty()) co_return std::nullopt;
    ScannedLabel next = shots.front();
    shots.pop_front();
    co_return next;
  };
  for (bool collecting : {false, true}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string file = std::string(collecting ? "label-scan-pages" : "label-scan-empty") +
                               (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(file);
      shots.clear();
      if (collecting) {
        shots = {
            {"999999999999", "HARDWARE CO\nHAMMER 12.99\nSUBTOTAL 12.99\nTAX 1.04\nTOTAL 14.03", 1},
            {"036000291452", "PART NO: AB-1234\nHex bolt M8 x 40\nZinc plated", 1},
            {std::nullopt, "LT245/75R16 120/116Q LOAD RANGE E", 1}};
      }
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = std::make_shared<LabelScanScreen>("")}),
          ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file + ".png"), {480, 900},
          [collecting](Element& root) {
            if (!collecting) return;
            EXPECT_TRUE(ui::testing::pressButton(root, "label-scan-add"));
            EXPECT_TRUE(ui::testing::pressButton(root, "label-scan-add"));
          });
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  LabelOcrService::captureStandInForTesting() = nullptr;
}

}  // namespace
}  // namespace app
