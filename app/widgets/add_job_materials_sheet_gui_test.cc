// The add-materials sheet drawn by the GTK renderer under the test X server over a few parts on
// the device, in the app's light and dark themes, saved as PNG files in the build folder for a
// developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/add_job_materials_sheet.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;

// Draws the same sheet once per theme over one database. No reference picture is compared, so the
// checks only catch a drawing that came out empty.
TEST(AddJobMaterialsSheetGuiTest, TheSheetOverLocalPartsInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check returns false when there is no display, where gtk_init would end the process,
  // so the test can stop with a hint.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  testing::ManagedDatabase db;
  db.db().rawDelete("DELETE FROM local_parts").get();
  db.db()
      .execute(
          "INSERT INTO local_parts (part_id, part_number, description, barcode, price, "
          "organization_id, synced) VALUES "
          "('p1', 'FLT-1', 'Furnace filter 16x25', '0123456789012', 12.5, 'org', 1), "
          "('p2', 'VLV-2', 'Ball valve 3/4 in', NULL, 18, 'org', 1), "
          "('p3', 'WH-40', 'Water heater 40 gal', '0763456000018', 620, 'org', 1)")
      .get();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    const auto& theme = WexloomTheme::forBrightness(b);
    // Built anew in each round, because the tree is moved into the App and its background colour
    // is fixed by the theme of that round.
    Widget home =
        Scaffold({.body = makeModalSheetSafeArea(
                      {.child = make<AddJobMaterialsSheet>("JOB-1"), .heightFactor = 0.92}),
                  .backgroundColor = theme.primaryBackground()});
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = std::move(home)}),
        base::testing::buildPath(ADD_JOB_MATERIALS_OUTPUT_DIR) + "/add-job-materials-sheet-" +
            name + ".png",
        {720, 640});
    EXPECT_GT(shot.width, 0);
    // A bare background has very few colours, so more than eight means that text and controls were
    // drawn.
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
