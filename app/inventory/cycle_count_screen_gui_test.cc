// The cycle count screen drawn by the GTK renderer under the test X server with a day's list from
// the local backend, half counted, light and dark, and its correction dialog; saved as PNG files
// (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/inventory/cycle_count_screen.h"
#include "app/services/inventory/cycle_count_service.h"
#include "app/services/inventory/inventory_backend_fixture.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

// The organization in org_, the insert helpers and the one-value queries used below come from
// InventoryFixture; this class adds nothing and only gives the test its own name.
class CycleCountScreenGuiTest : public testing::InventoryFixture {};

TEST_F(CycleCountScreenGuiTest, ADayHalfCountedInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // whole program. The test stops here because nothing can be drawn without a display.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  const auto warehouse = location("Warehouse");
  location("Truck 7");
  struct Row {
    const char* number;
    const char* description;
    const char* barcode;
    int quantity;
  } rows[] = {
      {"HYD-2210", "Hydraulic pump, 11 gpm", "0812345000017", 4},
      {"VLV-0410", "Brass ball valve 3/4\"", "", 38},
      {"BLT-M8-20", "Hex bolt M8 x 20, zinc", "0812345000024", 940},
      {"HSE-0612", "Hose 1/2\" x 12 ft", "", 6},
      {"GSK-118", "Gasket set, pump head", "", 12},
  };
  std::vector<std::int64_t> parts;
  // Ids are kept in the order of rows, so parts[0] is the pump, parts[1] the valve and parts[3]
  // the hose. The steps below pick their lines by these positions, so a row put in between shifts
  // them.
  for (const auto& r : rows) {
    // nullif stores an empty barcode as null, so the valve, the hose and the gasket set have none.
    parts.push_back(insertId(
        "insert into public.parts (organization_id, part_number, description, barcode, quantity) "
        "values ($1, $2, $3, nullif($4, ''), $5::float8)",
        {org_, r.number, r.description, r.barcode, std::to_string(r.quantity)}));
    stock(parts.back(), "Warehouse", r.quantity);
  }
  // Started once the parts are in and stocked, because the lines looked up below have to belong to
  // them.
  const auto session = wait(CycleCountService::instance().startDailyCount(warehouse)).sessionId;
  ASSERT_TRUE(session);
  // Line ids are given out by the database, so a line is found through its part. The part id alone
  // is enough, as these parts were inserted just now.
  const auto lineOf = [&](std::int64_t part) {
    return std::stoll(one("select id::text as v from public.cycle_count_lines where part_id = "
                          "$1::bigint",
                          {s(part)}));
  };
  // The pump is verified at its 4 and the hose corrected from 6 to 5, which leaves three of the
  // five lines open. The valve has to stay open, since its fix button is pressed below.
  wait(CycleCountService::instance().verifyLine(lineOf(parts[0])));
  wait(CycleCountService::instance().adjustLine(lineOf(parts[3]), "Cut one for job 118", 5));

  // Each call makes a new screen, so every picture starts from a fresh read and no dialog is left
  // over from the one before.
  const auto themed = [&](Brightness b) {
    return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                .home = std::make_shared<CycleCountScreen>(session)});
  };
  // The screen reads the backend as it opens.
  const auto loaded = [](Element&) { ui::testing::spinFrames(150); };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    auto shot = ui::testing::capture(
        themed(b),
        ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), "cycle-count-" + name + ".png"),
        {1280, 720}, loaded);
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    // The dialog's picture waits for the list first: the fix button belongs to a line and can't be
    // pressed before the lines are read.
    shot = ui::testing::capture(
        themed(b),
        ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR),
                              "cycle-count-fix-" + name + ".png"),
        {1280, 720}, [&](Element& root) {
          loaded(root);
          EXPECT_TRUE(ui::testing::pressButton(root, "cycle-fix-" + s(lineOf(parts[1]))));
        });
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
