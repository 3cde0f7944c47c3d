// The manufacturing hub and the shop report builder with a result, drawn by the GTK renderer
// under the test X server in the light and dark themes and saved as PNG files
// (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/make_hub_screen.h"
#include "app/manufacturing/open_network_for_tests.h"
#include "app/manufacturing/shop_report_builder_screen.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;
using Id = ShopReportTemplateId;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath("app/manufacturing"), file);
}

TEST(MakeReportScreensGuiTest, HubAndBuilderInLightAndDark) {
  // The fonts are read from the source tree and registered before the first capture, so that the
  // pictures are laid out with the app's own type.
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // An ASSERT, so that without a display the test ends here, before it has changed any of the
  // shared services set up below.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "member"});
  // The same group is given as the whole list and again as the second argument. It holds view
  // access to two areas and nothing more.
  PermissionGroup group{.id = "g", .organizationId = "org-1"};
  group.levels[AppArea::inventoryOps] = AreaAccessLevel::view;
  group.levels[AppArea::financePurchasing] = AreaAccessLevel::view;
  PermissionGroupService::instance().setGroups({group}, group);
  // Set before savePreset runs, so that whatever it writes through Preferences stays in memory.
  prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>());
  // The get() at the end waits for the save, so the preset is there before any screen is built.
  ShopReportBuilderService::instance()
      .savePreset({.name = "Overdue shorts", .filters = {.overdueOnly = true}})
      .get();
  std::vector<ShopReportRow> rows;
  const char* parts[][2] = {{"HB-100", "Hydraulic hose 3/8 in \u00d7 48 in"},
                            {"PL-220", "Steel plate 10 ga"},
                            {"BR-12", "Bracket weldment"},
                            {"LT-7", "LED marker light"}};
  // The index is glued on as a single digit, so the list must stay short. Row 0 gives short 12.50,
  // on hand 0, order by 2026-12-10, 9 days overdue, BO-2026-0014; row 3 gives 5, 3, 2026-12-13, 3
  // days and BO-2026-0011.
  for (int i = 0; i < 4; ++i)
    rows.push_back({{"part_number", parts[i][0]},
                    {"description", parts[i][1]},
                    {"short_qty", i == 0 ? "12.50" : std::to_string(2 + i)},
                    {"on_hand", std::to_string(i)},
                    {"order_by", "2026-12-1" + std::to_string(i)},
                    {"days_overdue", std::to_string(9 - 2 * i)},
                    {"source", "Build order"},
                    {"build_order", "BO-2026-001" + std::to_string(4 - i)}});
  // The rows are captured by copy and returned in a finished future, so each run of the report
  // gets the same four at once.
  ShopReportBuilderService::instance().setSourceForTesting(
      Id::shortageAging, [rows] { return base::Future<std::vector<ShopReportRow>>::ready(rows); });

  // A screen is a factory because each theme needs a newly built widget. The last member acts on
  // the running window before the picture is taken, and is null where nothing has to be pressed.
  struct Shot {
    std::string name;
    std::function<Widget()> screen;
    Size size;
    std::function<void(Element&)> during;
  } shots[] = {
      {"make-hub", [] { return make<MakeHubScreen>(); }, {900, 2200}, nullptr},
      {"shop-report-builder",
       [] { return make<ShopReportBuilderScreen>(); },
       {1100, 1200},
       [](Element& root) {
         // The first frames let the builder appear before its button is looked up; the later ones
         // let the result be drawn before the capture.
         ui::testing::spinFrames(5);
         ui::testing::pressButton(root, "srb-run");
         ui::testing::spinFrames(10);
       }},
  };
  // Two themes times two screens give four files, such as make-hub-dark.png.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name + " " + theme);
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = s.screen()}),
          out(s.name + "-" + theme + ".png"), s.size, s.during);
      EXPECT_GT(shot.width, 0);
      // This only catches an empty picture; whether it looks right is left to the person who opens
      // it.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // A failed EXPECT does not leave the test, so these resets are still reached, and later tests in
  // the same process do not inherit this setup.
  ShopReportBuilderService::instance().setSourceForTesting(Id::shortageAging, std::nullopt);
  prefs::Preferences::setInstanceForTesting(nullptr);
  PermissionGroupService::instance().setGroups({}, std::nullopt);
  AuthService::instance().setOrganizationContext(std::nullopt);
  NetworkAccessService::instance().setBackend(nullptr);
}

}  // namespace
}  // namespace app
