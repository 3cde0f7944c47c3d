// The create/edit part screen drawn by the GTK renderer under the test X server, light and dark:
// a new part, a stored part and a stored part seen by a viewer, saved as PNG files
// (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/inventory/create_part_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;

// Walks three cases through two brightness modes, so one run writes six pictures. The checks only
// catch a missing or near-empty picture; whether the layout looks right is left to the person
// viewing the files.
TEST(CreatePartScreenGuiTest, NewStoredAndViewOnlyInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // This is an ASSERT because nothing below can draw without a display, so the test stops here
  // instead of failing once for each picture.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  testing::ManagedDatabase local;
  // The stored row fills every listed column, so the two shots that open this part have a value to
  // draw for each of them.
  local.db()
      .rawInsert(
          "INSERT INTO local_parts (part_id, part_number, mfg_part_number, description, "
          "quantity, unit, cost, barcode, notes, part_type, status, sourcing, website_url, "
          "file_path) VALUES ('PN-1700000000000', 'VB-075', 'B-1001', 'Ball valve 3/4\" brass', "
          "5, 'ea', 12.5, '0123456789012', 'Aisle 3, bin 12', 'valve', 'active', 'make', "
          "'https://example.com/valves/b-1001', '/srv/drawings/vb-075.pdf')")
      .get();
  struct Shot {
    const char* name;
    // Empty opens the screen for a new part; an id opens the stored row.
    std::optional<std::string> partId;
    const char* role;
  };
  // The last two cases share one part id and differ only in role, so any difference between their
  // pictures comes from the role.
  const Shot shots[] = {{"create-part-new", std::nullopt, "owner"},
                        {"create-part-existing", "PN-1700000000000", "owner"},
                        {"create-part-view-only", "PN-1700000000000", "technician"}};
  for (const auto& s : shots) {
    // The context lives in a process-wide instance, so it is set before the screen is built for
    // this case.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "00000000-0000-0000-0000-000000000001",
                            .role = s.role});
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      // The name carries both case and mode, as in "create-part-new-dark", so no picture
      // overwrites another.
      const std::string file = std::string(s.name) + (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(file);
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = make<CreatePartScreen>(CreatePartScreenProps{
                   .barcode = std::nullopt, .partNumber = "VB-1", .partId = s.partId})}),
          ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file + ".png"),
          {1280, 1900});
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // Clears the shared context, or tests that run later in the same process would start with the
  // technician role.
  AuthService::instance().setOrganizationContext(std::nullopt);
}

}  // namespace
}  // namespace app
