// The estimate list drawn by the GTK renderer under the test X server, in the app's light and
// dark themes: estimates of every status with and without a validity date, and the empty list,
// saved as PNG files (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/estimates/estimate_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// The dates lie far from today on both sides, so the pictures do not change from run to run:
// 2099-02-14 stays valid, while 2025-11-30 draws the " · expired" ending on a clock past that day.
// Rows without valid_until show the status alone, and the last row has a null status and a zero
// amount.
std::vector<EstimatesRow> shownEstimates() {
  std::vector<EstimatesRow> rows;
  for (const Json& r : std::vector<Json>{
           {{"estimate_number", "EST-2026-0048"}, {"status", "draft"}, {"amount", 1234.5},
            {"valid_until", "2099-02-14"}},
           {{"estimate_number", "EST-2026-0047"}, {"status", "sent"}, {"amount", 18950},
            {"valid_until", "2099-01-31"}},
           {{"estimate_number", "EST-2026-0046"}, {"status", "accepted"}, {"amount", 642.1},
            {"valid_until", "2025-11-30"}},
           {{"estimate_number", "EST-2026-0045"}, {"status", "declined"}, {"amount", 89}},
           {{"estimate_number", "EST-2026-0044"}, {"status", "needs_review"}, {"amount", 3200}},
           {{"estimate_number", "EST-2026-0043"}, {"status", nullptr}, {"amount", 0}},
       }) {
    Json row = r;
    // Ids count down with the rows already added: 48 - 0 = 48 for the first and 48 - 5 = 43 for
    // the sixth, like the ends of the estimate numbers. They must differ, because the list keys
    // and caches its cards by id.
    row["id"] = 48 - static_cast<int>(rows.size());
    row["organization_id"] = "org";
    rows.emplace_back(row);
  }
  return rows;
}

// Starts from the app's own set and replaces just the full read and the right to edit. The other
// members stay real but are not called here, since no client is given and nothing is tapped.
EstimateListServices shownServices(std::vector<EstimatesRow> rows) {
  EstimateListServices s = EstimateListServices::app();
  s.allEstimates = [rows] { return base::Future<std::vector<EstimatesRow>>::ready(rows); };
  s.canEdit = [] { return true; };
  return s;
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(ESTIMATE_LIST_OUTPUT_DIR), file);
}

TEST(EstimateListGuiTest, TheListAndTheEmptyListInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Without a display nothing can be drawn, so the test stops here, before any override is set.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  struct Shot {
    std::string name;
    std::vector<EstimatesRow> rows;
  } shots[] = {{"list", shownEstimates()}, {"empty", {}}};
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name + " " + theme);
      // This has to come before the app is built, because the list copies its services when its
      // state starts.
      EstimateListServices::setForTesting(shownServices(s.rows));
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = make<EstimateListWidget>(std::nullopt, std::nullopt)}),
          out("estimate-list-" + s.name + "-" + theme + ".png"), {900, 700}, nullptr);
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // The override is shared by the whole process; left in place, it would feed these rows to later
  // tests.
  EstimateListServices::setForTesting(std::nullopt);
}

}  // namespace
}  // namespace app
