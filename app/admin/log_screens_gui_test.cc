// The two log viewers drawn by the GTK renderer under the test X server, in the app's light and
// dark themes, captured as PNG files in the build folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/admin/debug_log_screen.h"
#include "app/admin/remote_log_rows_test_support.h"
#include "app/admin/remote_log_viewer_screen.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/run_loop.h"
#include "base/testing/build_paths.h"
#include "engine/core/binding.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/material.h"
#include "platform/device/device_info.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// The name must carry its own extension, as it is joined as it stands to the build folder's output
// directory.
std::string out(const std::string& file) {
  return base::testing::buildPath(LOGS_OUTPUT_DIR) + "/" + file;
}

// A coarse check with no stored picture to compare against: 8 colours fail, 9 pass. A wrong layout
// still passes, so the files need a person to look at them.
void expectDrawn(const ui::testing::Shot& shot) {
  EXPECT_GT(shot.width, 0);
  EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
}

// Both themes are handed over each time and the mode picks one. The mode is set outright, so the
// picture does not depend on the desktop's own setting.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

class LogScreensGuiTest : public ::testing::Test {
 protected:
  // Runs once, before the first test's SetUp, so the fonts are registered before any picture is
  // taken.
  static void SetUpTestSuite() { registerAppFonts(appFontsDir(base::testing::sourceDir())); }
  void SetUp() override {
    // The check form returns false without a display, where plain gtk_init would end the process.
    // A failure here skips the test body, but gtest still runs TearDown.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    // The directory is replaced before the logger is reset, so the instance a test makes next
    // starts with the scratch directory in force.
    device::setDocumentsDirectoryOverride(docs_.path().string());
    AppLogger::resetInstanceForTesting();
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  // The organisation, the logger and the directory override outlive a single test, so each is put
  // back here. This runs before docs_ is destroyed, so the override never names a scratch
  // directory that is gone.
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    AppLogger::resetInstanceForTesting();
    device::setDocumentsDirectoryOverride(std::nullopt);
  }
  app::testing::ScratchDir docs_;
};

TEST_F(LogScreensGuiTest, TheDeviceLogInLightAndDark) {
  // Blocks until the logger has started, before the first entry is written.
  base::runUntil(AppLogger::instance().init());
  AppLogger::info("JobSync", "Pulled 14 jobs in 320 ms (updated_at 1773100806000)");
  AppLogger::warn("Connectivity", "Network changed to offline");
  for (int i = 0; i < 6; ++i) AppLogger::info("Router", "Opened /jobs?tab=" + std::to_string(i));
  // The third argument carries the detail apart from the message, which the other entries do
  // without.
  AppLogger::error("InvoiceService", "Saving invoice 1042 failed", "HTTP 500: upstream timeout");
  // Much longer than its neighbours, so the picture shows how a row treats long text.
  AppLogger::warn("PartsCatalog",
                  "Price list import skipped 3 rows with no part number; the rest of the file was "
                  "read and saved, and the skipped rows are listed in the import report");
  // The ten entries are written once and both pictures show them; only the screen is built anew
  // for each theme.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
    expectDrawn(ui::testing::capture(
        themed(b, make<DebugLogScreen>()),
        out(b == Brightness::dark ? "debug-log-dark.png" : "debug-log-light.png"), {1000, 700}));
  }
}

TEST_F(LogScreensGuiTest, TheRemoteLogsInLightAndDark) {
  std::vector<Json> rows;
  // Both spellings of the warning level are here on purpose. The loop below counts to 7 by hand,
  // so a level added here needs that bound raised too.
  const char* levels[] = {"ERROR", "WARN", "WARNING", "STUB", "INFO", "DEBUG", "FATAL"};
  for (int i = 0; i < 7; ++i) {
    Json row = app::testing::enrichedLogRow();
    row["id"] = i;
    row["level"] = levels[i];
    // Row 0 alone gets this tag and message, which openFirst later uses to find its tile.
    row["tag"] = i == 0 ? "InvoiceService" : "JobSync";
    row["message"] = i == 0 ? "Saving invoice 1042 failed" : "Pass " + std::to_string(i);
    row["error_detail"] = "HTTP 500: upstream timeout";
    row["breadcrumbs"] =
        "[14:02:55] INFO [Router] Opened /invoices\n[14:03:01] WARN [Connectivity] Network "
        "changed to offline";
    // The digit follows a fixed 0, so i = 6 gives 14:03:06Z. This holds only while there are at
    // most ten rows.
    row["logged_at"] = "2026-03-05T14:03:0" + std::to_string(i) + "Z";
    // Odd rows have an empty organisation name, so each picture holds rows with and without one.
    row["organization_name"] = i % 2 ? "" : "Acme Trailers";
    rows.push_back(std::move(row));
  }
  // Keeps its own copy of the rows and ignores the query, so whatever filter the screen asks for,
  // it gets all seven.
  auto loader = [rows](RemoteLogQuery) { return base::Future<std::vector<Json>>::ready(rows); };
  auto openFirst = [](Element& root) {
    auto tiles = findAll(root,
                         find::ancestor(find::text("[InvoiceService] Saving invoice 1042 failed"),
                                        find::byKind("ListTile")));
    ASSERT_FALSE(tiles.empty());
    // Calls the tile's tap handler directly, with no pointer event. The cast relies on the finder
    // having asked for the ListTile kind.
    static_cast<RenderElement*>(tiles.back())->propsAs<ListTilePrimitiveProps>()->gestures.onTap();
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
    const std::string name = b == Brightness::dark ? "dark" : "light";
    expectDrawn(ui::testing::capture(themed(b, make<RemoteLogViewerScreen>(loader)),
                                     out("remote-logs-" + name + ".png"), {1000, 800}, openFirst));
  }
  // Replaces the owner set in SetUp. The loader still offers the same rows, so the role is what
  // sets this screen apart from the light one above.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "technician"});
  expectDrawn(ui::testing::capture(themed(Brightness::light, make<RemoteLogViewerScreen>(loader)),
                                   out("remote-logs-no-access.png"), {1000, 400}));
}

}  // namespace
}  // namespace app
