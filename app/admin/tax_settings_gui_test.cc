// The tax settings screen drawn by the GTK renderer under the test X server, the list and the
// editor sheet open on a profile, in the app's light and dark themes, saved as PNG files (in
// BALTRUNE_SHOTS_DIR when set, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/admin/tax_settings_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// Gives the path of a picture: the build folder's output directory is the default that shotPath
// receives.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(TAX_SETTINGS_OUTPUT_DIR), file);
}

// Both themes are handed over each time, and themeMode picks the one that is drawn, so the picture
// does not follow the desktop's own setting.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

TEST(TaxSettingsGuiTest, TheListAndTheEditorInLightAndDark) {
  // Registered before the first capture, so that the pictures can use the app's fonts.
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The rate is a fraction, so "0.056" stands for 5.6 %. The text must parse, as the result is
  // dereferenced unchecked.
  auto rate = [](const char* name, const char* fraction, int order) {
    return TaxRateLine{.name = name, .rate = *Money::parse(fraction), .sortOrder = order};
  };
  TaxProfile phoenix{.id = 2,
                     .name = "Phoenix AZ · job sites",
                     .country = "US",
                     .stateRegion = "AZ",
                     .city = "Phoenix",
                     .notes = "Work at the customer's address inside city limits",
                     .isDefault = true,
                     .rates = {rate("State", "0.056", 0), rate("County", "0.007", 1),
                               rate("City", "0.023", 2)}};
  // Differs from the other profile in basis, taxed kinds and default flag, so the two cards show
  // different labels.
  TaxProfile shop{.id = 1,
                  .name = "Arizona shop work",
                  .country = "US",
                  .stateRegion = "AZ",
                  .taxServices = false,
                  .locationBasis = TaxLocationBasis::shop,
                  .rates = {rate("State", "0.056", 0)}};
  // The screen fills the actions left empty here from the real services, but this test neither
  // saves nor deletes, so they are not called.
  TaxSettingsActions actions{
      .list =
          [phoenix, shop] {
            return base::Future<std::vector<TaxProfile>>::ready(
                std::vector<TaxProfile>{phoenix, shop});
          },
      .activeShops = [] {
        return base::Future<std::vector<OrganizationLocationsRow>>::ready({});
      }};
  // Opens the editor by calling the tap handler of the first InkWell inside the card. The key ends
  // in the profile's id, so it must match the id 2 given to phoenix above.
  auto openPhoenix = [](Element& root) {
    auto wells = findAll(root, find::descendant(find::byKey(ValueKey("tax-profile-2")),
                                                find::byKind("InkWell")));
    // Leaves just this lambda when it fails; the loop below still goes on to its own checks.
    ASSERT_FALSE(wells.empty());
    static_cast<RenderElement*>(wells.front())->propsAs<InkWellPrimitiveProps>()->gestures.onTap();
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    // Two themes times two views make four pictures, for example "tax-profile-editor-dark.png".
    // The editor gets a taller window because its form is longer than the list.
    for (bool editor : {false, true}) {
      auto shot = ui::testing::capture(
          themed(b, make<TaxSettingsScreen>(actions)),
          out(std::string(editor ? "tax-profile-editor-" : "tax-settings-") + name + ".png"),
          editor ? Size{1000, 1500} : Size{1000, 820},
          editor ? std::function<void(Element&)>(openPhoenix) : nullptr);
      EXPECT_GT(shot.width, 0);
      // A rough test for a drawn page: more than eight colours, which an empty window would not
      // reach.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
