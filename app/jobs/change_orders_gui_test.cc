// The change orders screen drawn by the GTK renderer under the test X server, in the app's light
// and dark themes, saved as PNG files (BALTRUNE_SHOTS_DIR, else the build folder) for a developer
// to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/jobs/change_orders_screen.h"
#include "app/services/change_orders/change_order_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Replaces only the list query with fixed rows, so the pictures have the same content on every
// run.
class ShownChangeOrders : public ChangeOrderService {
 public:
  // Ignores the job id it is given. The four rows each have a different status, and one has notes,
  // so a single picture covers these variants of an entry.
  base::Future<std::vector<ChangeOrdersRow>> listForJob(std::int64_t) override {
    std::vector<ChangeOrdersRow> rows;
    for (const Json& r : std::vector<Json>{
             {{"id", 4}, {"change_number", "CO-7-004"}, {"job_id", 7}, {"status", "draft"},
              {"description", "Add a second exterior outlet by the deck stairs"},
              {"cost_impact", 185.0}},
             {{"id", 3}, {"change_number", "CO-7-003"}, {"job_id", 7},
              {"status", "pending_approval"}, {"description", "Upgrade to a 50 A panel"},
              {"cost_impact", 1240.5}, {"notes", "Client asked on site"}},
             {{"id", 2}, {"change_number", "CO-7-002"}, {"job_id", 7}, {"status", "approved"},
              {"description", "Move the vent over the range"}, {"cost_impact", 320.0},
              {"approved_at", "2026-12-14T16:30:00Z"}},
             {{"id", 1}, {"change_number", "CO-7-001"}, {"job_id", 7}, {"status", "invoiced"},
              {"description", "Extra recessed lights in the kitchen"}, {"cost_impact", 460.0},
              {"approved_at", "2026-12-10T15:00:00Z"}},
         })
      rows.emplace_back(r);
    co_return rows;
  }
};

// Shared by both pictures, so they end up in the same folder.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(CHANGE_ORDERS_OUTPUT_DIR), file);
}

// Checks only that something was drawn; whether it looks right is left to the person viewing the
// pictures.
TEST(ChangeOrdersGuiTest, TheListInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Unlike gtk_init, this call reports a missing display instead of ending the process, so the
  // test can fail with a useful message.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Declared outside the loop because the screens receive its address and must not outlive it.
  ShownChangeOrders service;
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    // A fresh screen for each theme, so no state carries over from the light picture. Job 7
    // matches the rows above.
    Widget screen = make<ChangeOrdersScreen>(7, 55, &service, [] { return true; });
    // Both themes are supplied each time and themeMode picks one, as in a running app.
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = screen}),
        out("change-orders-" + name + ".png"), {900, 820});
    EXPECT_GT(shot.width, 0);
    // A blank or nearly uniform picture has few colours, so at least nine are required.
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
