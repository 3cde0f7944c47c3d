// The shop locations screen drawn by the GTK renderer under the test X server, with and without
// the editor open, in the app's light and dark themes, saved as PNG files in the build folder for
// a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/admin/shop_locations_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// The folder comes from a macro that the build has to define; buildPath() turns it into the place
// the pictures are written to.
std::string out(const std::string& file) {
  return base::testing::buildPath(SHOP_LOCATIONS_OUTPUT_DIR) + "/" + file;
}

// Both themes are supplied and themeMode picks one explicitly, so the picture follows the argument
// and not a system preference.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

// Takes four pictures, one for each pairing of theme and editor state. The checks catch only an
// empty or flat image; the layout is left to the eye.
TEST(ShopLocationsGuiTest, TheListAndTheEditorInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check() reports a missing display by returning false, where gtk_init() would end the
  // whole process.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The rows differ in what they leave out, so the list is drawn with a full site, an inactive one
  // without code or city, and a partly filled one.
  const std::vector<Json> rows = {
      {{"id", 1},
       {"name", "North Shop"},
       {"code", "NTH"},
       {"is_primary", true},
       {"street", "1200 Main Ave"},
       {"city", "Fargo"},
       {"state", "ND"},
       {"zip", "58102"},
       {"phone", "701-555-0100"},
       {"notes", "Trailer bays behind the office; gate code at desk."}},
      {{"id", 2}, {"name", "South Yard"}, {"zip", "58103"}, {"is_active", false}},
      {{"id", 3}, {"name", "West Lot"}, {"code", "WST"}, {"city", "Moorhead"}, {"state", "MN"}},
  };
  // Holds its own copy of the rows and converts them afresh on each call, so every capture can
  // load the list again.
  ShopLocationsActions actions{.list = [rows] {
    std::vector<OrganizationLocationsRow> sites(rows.begin(), rows.end());
    return base::Future<std::vector<OrganizationLocationsRow>>::ready(std::move(sites));
  }};
  // Opens the editor by calling the tile's tap handler directly, without a pointer event. A failed
  // ASSERT here leaves only this lambda, not the test.
  auto openNorth = [](Element& root) {
    auto tiles =
        findAll(root, find::ancestor(find::text("NTH · North Shop"), find::byKind("ListTile")));
    ASSERT_FALSE(tiles.empty());
    static_cast<RenderElement*>(tiles.back())->propsAs<ListTilePrimitiveProps>()->gestures.onTap();
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    for (bool editor : {false, true}) {
      // The name joins state and theme, for example shop-location-editor-dark.png, so no picture
      // overwrites another.
      auto shot = ui::testing::capture(
          themed(b, make<ShopLocationsScreen>(actions)),
          out(std::string(editor ? "shop-location-editor-" : "shop-locations-") + name + ".png"),
          {1000, 760}, editor ? std::function<void(Element&)>(openNorth) : nullptr);
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
