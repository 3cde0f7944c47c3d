// The bootstrap screen and the error page drawn by the GTK renderer under the test X server,
// captured as PNG files in the build folder; the failure is a real one of the local database.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/l10n/app_localizations.h"
#include "app/main/bootstrap_app.h"
#include "app/wexloom/nav/nav.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/router/router_view.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return base::testing::buildPath(APP_OUTPUT_DIR) + "/" + file;
}

// A blank window has very few colours, so more than three is taken as a sign that something was
// drawn. The look itself is not compared.
void expectDrawn(const ui::testing::Shot& shot) {
  EXPECT_GT(shot.width, 0);
  EXPECT_GT(shot.colours, 3u) << "the picture looks blank";
}

class AppGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // gtk_init_check reports a missing display instead of ending the process, and the fatal
    // assertion keeps the test body from running without one.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    // Keeps the configuration service away from the user's real secure storage.
    SupabaseConfigService::instance().setStorage(std::make_shared<InMemorySecureStorage>());
  }
  void TearDown() override {
    // The database manager and its folder override are shared by the process, so both are put back
    // for the next test.
    SQLiteManager::resetForTesting();
    SQLiteManager::setDatabasesDirectoryOverride(std::nullopt);
    SupabaseConfigService::instance().setStorage(nullptr);
  }
};

TEST_F(AppGuiTest, BootstrapStartingAndFailed) {
  // Held at the sign-in step.
  base::Completer<void> never;
  // Starts from the real steps and replaces those before sign-in with ones that finish at once, so
  // the screen reaches sign-in without a server or a database.
  BootstrapSteps held = BootstrapSteps::real();
  held.connect = [] { return base::readyFuture(); };
  held.openDatabase = held.loadAccounts = held.loadPhotoProvider = [] {
    return base::readyFuture();
  };
  // This future never completes, which holds the screen in its starting state while the picture is
  // taken.
  held.restoreSignIn = [&] { return never.future(); };
  expectDrawn(ui::testing::capture(make<BootstrapApp>(held), out("bootstrap-starting.png"),
                                   {1000, 700}));

  // The databases folder is a file: opening the local database fails for real.
  app::testing::ScratchDir dir;
  const std::string blocker = dir.file("not-a-folder");
  // The temporary stream closes at the end of this statement, so the file exists before the
  // database is opened.
  std::ofstream(blocker) << "x";
  SQLiteManager::resetForTesting();
  // A folder cannot be created beneath a regular file, so the open fails whatever the user's
  // permissions are.
  SQLiteManager::setDatabasesDirectoryOverride(blocker + "/databases");
  expectDrawn(ui::testing::capture(make<BootstrapApp>(), out("bootstrap-failed.png"), {1000, 700}));
}

TEST_F(AppGuiTest, ErrorPageLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // The only route is "/", so the initial location matches nothing and the router falls to
    // errorBuilder.
    auto router = std::make_shared<Router>(RouterConfig{
        .routes = {{"Home", "/", [](BuildContext&, const RouterState&) { return Widget(); }}},
        .initialLocation = "/no/such/page?tab=2",
        .errorBuilder = routeErrorPage,
    });
    // Both themes are supplied each time and themeMode alone picks one, as in a running app.
    Widget app = App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .localizationsDelegates = AppLocalizations::delegates(),
        .navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); },
    });
    expectDrawn(ui::testing::capture(
        std::move(app), out(b == Brightness::dark ? "error-page-dark.png" : "error-page.png"),
        {1000, 700}));
  }
}

}  // namespace
}  // namespace app
