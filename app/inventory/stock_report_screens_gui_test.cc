// The valuation and availability screens drawn by the GTK renderer under the test X server, light
// and dark, saved as PNG files (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look
// at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/inventory/inventory_availability_widget.h"
#include "app/inventory/inventory_valuation_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;

// Resolves a file name against the folder the pictures are saved in.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

// Lines in which stock and cost layers stand differently: equal, more on hand than layered (940
// against 900), layers with nothing on hand and no description, and stock with no layers at all.
std::vector<InventoryValuationLine> valuation() {
  const auto line = [](std::int64_t id, const char* number, const char* description, double onHand,
                       double layers, const char* value, const char* cost) {
    // The result is used without a check, so the strings below have to be amounts that parse.
    const Money v = *Money::parse(value);
    // The average is value over layered quantity, not over stock: 2316.00 / 4 is 579.00, and
    // 108.00 / 900 is 0.12 although 940 are on hand. With no layers, as in the last line, it stays
    // zero and no division is made.
    return InventoryValuationLine{
        .partId = id,
        .partNumber = number,
        .description = description,
        .onHand = onHand,
        .layerQuantity = layers,
        .layerValue = v,
        .averageLayerCost = layers > 0 ? *Money::divide(v, Money::fromDouble(layers), 9) : Money(),
        .catalogCost = *Money::parse(cost)};
  };
  return {line(1, "HYD-2210", "Hydraulic pump, 11 gpm", 4, 4, "2316.00", "560.00"),
          line(2, "VLV-0410", "Brass ball valve 3/4\"", 38, 38, "487.92", "12.95"),
          line(3, "BLT-M8-20", "Hex bolt M8 x 20, zinc", 940, 900, "108.00", "0.12"),
          line(4, "GSK-118", "", 0, 12, "41.40", "3.45"),
          line(5, "HSE-0612", "Hose 1/2\" x 12 ft", 6, 0, "0", "18.20")};
}

// Three degrees of demand against stock. The pumps need 6 + 1 = 7 with 4 on hand and 2 on order;
// the valves have 24 + 8 = 32 asked of 38, which leaves 6 against a safety stock of 10; the bolts
// have 520 asked of 940. Fields not named keep their defaults.
std::vector<InventoryAvailabilityLine> availability() {
  return {
      {.partId = 1,
       .partNumber = "HYD-2210",
       .description = "Hydraulic pump, 11 gpm",
       .onHand = 4,
       .onOrder = 2,
       .safetyStock = 2,
       .buildDemand = 6,
       .serviceDemand = 1},
      {.partId = 2,
       .partNumber = "VLV-0410",
       .description = "Brass ball valve 3/4\"",
       .onHand = 38,
       .safetyStock = 10,
       .serviceDemand = 24,
       .quotedDemand = 8},
      {.partId = 3,
       .partNumber = "BLT-M8-20",
       .description = "Hex bolt M8 x 20, zinc",
       .onHand = 940,
       .onOrder = 72,
       .buildDemand = 400,
       .serviceDemand = 120},
  };
}

TEST(StockReportScreensGuiTest, BothScreensInLightAndDark) {
  // Done before the first screen is drawn, so that the pictures can use the app's own fonts.
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check returns false when no display can be opened, where gtk_init would end the
  // process, so the test can fail with a hint instead.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Functions rather than finished widgets, because each screen is made anew for each brightness.
  // Their data comes as futures that are ready already, so no service is asked.
  const std::vector<std::pair<std::string, std::function<Widget()>>> screens = {
      {"inventory-valuation",
       [] {
         return make<InventoryValuationScreen>(InventoryValuationActions{.compute = [] {
           return base::Future<std::vector<InventoryValuationLine>>::ready(valuation());
         }});
       }},
      {"inventory-availability",
       [] {
         return make<InventoryAvailabilityWidget>(InventoryAvailabilityActions{.compute = [] {
           return base::Future<std::vector<InventoryAvailabilityLine>>::ready(availability());
         }});
       }},
  };
  for (const auto& [name, screen] : screens) {
    // Two screens in two brightnesses make four pictures, named like
    // "inventory-valuation-dark.png".
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string file = name + (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(file);
      // The app gets both themes and a fixed mode that picks one, so the desktop's own light or
      // dark setting does not decide the picture.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = screen()}),
          out(file + ".png"), {1280, 720});
      EXPECT_GT(shot.width, 0);
      // Catches only a picture with next to nothing drawn on it; whether the screen looks right is
      // left to the person opening the file.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
