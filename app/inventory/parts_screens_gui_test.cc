// The parts screens drawn by the GTK renderer under the test X server, light and dark: the parts
// list over 20,000 parts, the naming rules, the parts by active state and the add-part form page,
// saved as PNG files (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/admin/part_naming_screen.h"
#include "app/inventory/create_part_widget.h"
#include "app/inventory/inactive_parts_screen.h"
#include "app/inventory/part_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/parts/part_naming.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;

// Puts the file name under the folder that SHOTS_DIR resolves to; the extension is left to the
// caller.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

// Builds 20,000 rows that are the same on every run and have gaps at fixed places. Row 3 has
// neither number, since 3 % 97 == 3 and 3 % 3 == 0, and is described as "Copper elbow 3". Row 100
// lacks its part number but keeps "MF700".
std::vector<GetPartsRow> manyParts() {
  const char* const kinds[] = {"Brass valve", "Steel fitting", "Hex bolt M8 x 20", "Copper elbow",
                               "Gasket"};
  std::vector<GetPartsRow> rows;
  rows.reserve(20000);
  // The longest text is "P-19999", which takes eight bytes with its terminator. A larger row count
  // has to keep the number within these 16 bytes.
  char number[16];
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(number, sizeof number, "P-%05d", i);
    // Both branches of each conditional spell out sqlite::Value, because a null pointer and a
    // string have no common type of their own.
    rows.emplace_back(sqlite::Row(
        {{"part_id", sqlite::Value("PN-" + std::to_string(i))},
         {"part_number", i % 97 == 3 ? sqlite::Value(nullptr) : sqlite::Value(number)},
         {"mfg_part_number",
          i % 3 == 0 ? sqlite::Value(nullptr) : sqlite::Value("MF" + std::to_string(i * 7))},
         {"description", sqlite::Value(std::string(kinds[i % 5]) + " " + std::to_string(i))}}));
  }
  return rows;
}

TEST(PartsScreensGuiTest, EveryScreenInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // ASSERT leaves the test at once, which is harmless here because no override has been set yet.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  const auto parts = manyParts();
  auto& list = PartListServices::overrides();
  // The rows are held by reference, so this override must be gone before parts is destroyed. The
  // future is complete from the start and the string argument is ignored.
  list.loadParts = [&parts](std::string) {
    return base::Future<std::vector<GetPartsRow>>::ready(parts);
  };
  list.can = [](AppArea) { return true; };
  list.canEdit = [](AppArea) { return true; };
  const PartNamingScreenActions naming{
      .load = [] { return base::Future<base::Json>::ready(PartNamingService::defaults()); }};
  // The three rows differ in how they speak of activity: the first says nothing, the second has
  // is_active false, and the third has only a status, with no number or description to show.
  const InactivePartsActions inactive{.listAll = [] {
    std::vector<PartsRow> rows;
    rows.emplace_back(
        base::Json{{"id", 1}, {"part_number", "A-100"}, {"description", "Brass valve"}});
    rows.emplace_back(base::Json{{"id", 2},
                                 {"part_number", "B-200"},
                                 {"description", "Steel fitting, retired"},
                                 {"is_active", false}});
    rows.emplace_back(base::Json{{"id", 3}, {"status", "inactive"}});
    return base::Future<std::vector<PartsRow>>::ready(std::move(rows));
  }};
  // Factories rather than widgets, so each capture starts from a newly made screen. Two of them
  // refer to naming and inactive, which live until the test ends.
  const std::vector<std::pair<std::string, std::function<Widget()>>> screens = {
      {"parts-list", [] { return make<PartListWidget>(); }},
      {"part-naming", [&] { return make<PartNamingScreen>(naming); }},
      {"inactive-parts", [&] { return make<InactivePartsScreen>(inactive); }},
      {"create-part", [] { return make<CreatePartWidget>(); }},
  };
  for (const auto& [name, screen] : screens) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string file = name + (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(file);
      // Both themes are passed every time and themeMode chooses between them, so the dark pass
      // over the last screen writes create-part-dark.png.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = screen()}),
          out(file + ".png"), {1280, 720});
      // EXPECT lets the loop go on, so one bad picture does not keep the others from being saved.
      // Nine colours pass and eight fail.
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // The overrides are shared state. Clearing them keeps later tests from calling a loadParts that
  // refers to this test's rows.
  PartListServices::overrides() = {};
}

}  // namespace
}  // namespace app
