// The host-vehicle row and its editor sheet drawn by the GTK renderer under the test X server, in
// the app's light and dark themes, saved as PNG files (in BALTRUNE_SHOTS_DIR when set, else the
// build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/manufacturing/host_vehicle_bom_section.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;

TEST(HostVehicleBomSectionGuiTest, TheRowAndTheSheetInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Ends the test when GTK can't open a display, before any widget is built.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  AssemblyBom bom;
  bom.id = 7;
  bom.name = "Flatbed 16 ft";
  bom.includeHostVehicle = true;
  bom.hostVehicleKind = "chassis";
  bom.hostVehicleSpec = "CA 84, 26k GVWR, diesel";
  bom.hostVehicleBrands = base::Json::array(
      {base::Json{{"brand", "Freightliner"}, {"model", "M2 106"}}, base::Json{{"brand", "Kenworth"}}});
  bom.hostPrepChargeMode = "fixed";
  bom.hostPrepChargeAmount = 450;
  // One const set of props serves both themes, since the section takes its props by value. The BOM
  // is present because the row ignores taps without one, and both callbacks answer locally, so no
  // backend is reached.
  const HostVehicleBomSectionProps props{
      .bom = bom,
      .loadPolicy = [] { return base::Future<HostVehiclePolicy>::ready(HostVehiclePolicy{}); },
      .updateBom = [](std::int64_t, base::Json) -> base::Future<void> { co_return; }};
  auto open = [](Element& root) {
    auto wells = findAll(root, find::descendant(find::byKey(ValueKey("host-vehicle-row")),
                                                find::byKind("InkWell")));
    // ASSERT_FALSE returns from this lambda only, so front() is not called on an empty list.
    ASSERT_FALSE(wells.empty());
    // Calls the tap handler directly instead of sending a pointer event; the row needs no position
    // on screen for that.
    static_cast<RenderElement*>(wells.front())->propsAs<InkWellPrimitiveProps>()->gestures.onTap();
  };
  // Each theme gets its own file name, ending in light.png or dark.png, so the second picture
  // doesn't overwrite the first.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = Scaffold({.body = HostVehicleBomSection(props)})}),
        ui::testing::shotPath(base::testing::buildPath("app/manufacturing"),
                              "host-vehicle-sheet-" + name + ".png"),
        Size{1000, 1100}, open);
    // No reference picture is compared. The checks need a width above zero and at least nine
    // colours, which an unpainted window would not have.
    EXPECT_GT(shot.width, 0);
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
