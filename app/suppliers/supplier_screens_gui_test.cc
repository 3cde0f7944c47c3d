// The supplier list and form drawn by the GTK renderer under the test X server, in the app's
// light and dark themes, saved as PNG files in the build folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/suppliers/supplier_screens.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Places the file in the suppliers output folder below the build folder, which the build passes in
// as a macro.
std::string out(const std::string& file) {
  return base::testing::buildPath(SUPPLIERS_OUTPUT_DIR) + "/" + file;
}

// Both themes are supplied and themeMode names one outright, so the picture does not depend on the
// desktop's own light or dark setting.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

// Draws both screens in both themes, four pictures in all, from "suppliers-light.png" to
// "supplier-form-dark.png".
TEST(SupplierScreensGuiTest, TheListAndTheFormInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Without a display GTK cannot start, and the test stops here before anything is drawn.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The rows run from complete to bare: the last has just an id, so it is drawn as "Supplier 9"
  // without a subtitle.
  const std::vector<Json> rows = {
      {{"id", 7},
       {"supplier_name", "Zenith Fasteners"},
       {"supplier_street", "1200 Dock Rd"},
       {"supplier_city", "Austin"},
       {"supplier_state", "TX"},
       {"supplier_zip", "02134"},
       {"supplier_phone", "512-555-0100"},
       {"supplier_email", "orders@zenith.test"},
       {"supplier_notes", "Net 30. Call before a large order."}},
      {{"id", 3}, {"supplier_name", "Harbor Hydraulics"}, {"supplier_city", "Salem"}},
      {{"id", 2}, {"supplier_name", "Acme Tool Supply"}, {"supplier_email", "sales@acme.test"}},
      {{"id", 9}},
  };
  // Drawing needs no more than list and get; the members left empty receive their defaults, which
  // nothing here calls.
  SupplierScreenServices services{
      .list =
          [rows] {
            return base::Future<std::vector<SupplierRow>>::ready(
                std::vector<SupplierRow>(rows.begin(), rows.end()));
          },
      .get =
          [rows](std::int64_t) {
            // Ignores the id and returns the first row, which is supplier 7, the one the form is
            // opened for.
            return base::Future<std::optional<SupplierRow>>::ready(SupplierRow(rows[0]));
          }};
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    for (bool form : {false, true}) {
      Widget screen =
          form ? make<SupplierFormWidget>(7, services) : make<SupplierListWidget>(services);
      auto shot = ui::testing::capture(
          themed(b, std::move(screen)),
          out(std::string(form ? "supplier-form-" : "suppliers-") + name + ".png"),
          form ? Size{1000, 900} : Size{1000, 760});
      EXPECT_GT(shot.width, 0);
      // Not a comparison with a stored picture: counting colours just tells a drawn screen from an
      // empty one.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
