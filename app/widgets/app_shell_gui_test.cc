// The tab shell wide and narrow (with its More sheet open) and a screen in the secondary shell,
// drawn by the GTK renderer under the test X server in light and dark, captured as PNG files in
// the build folder for a developer to look at.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/not_available_screen.h"
#include "app/widgets/primary_nav.h"
#include "app/widgets/secondary_shell.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/finders.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// Draws root in an off-screen window of that size, runs `during` on the tree once the first
// frames are up, saves what shows and counts its colours.
std::size_t capture(Widget root, const std::string& file, Size size,
                    const std::function<void(Element&)>& during = {}) {
  return ui::testing::capture(std::move(root),
                              base::testing::buildPath(SHELL_OUTPUT_DIR) + "/" + file, size, during)
      .colours;
}

// What a tap on the keyed element does.
void tap(Element& root, const char* key) {
  auto found =
      findAll(root, find::ancestor(find::byKey(ValueKey(key)), find::byKind("GestureDetector")));
  ASSERT_FALSE(found.empty());
  auto* detector = static_cast<RenderElement*>(found.back());
  detector->propsAs<GestureDetectorPrimitiveProps>()->gestures.onTap();
}

class AppShellGuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(g_chdir(base::testing::sourceDir().c_str()), 0);
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
  }
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    AuthService::instance().setCurrentUser(supabase::User{
        .id = "user-1", .email = "ann@shop.com", .userMetadata = {{"full_name", "Ann Lee"}}});
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  void TearDown() override {
    AuthService::instance().setCurrentUser(std::nullopt);
    AuthService::instance().setOrganizationContext(std::nullopt);
  }

  static Widget app(Brightness brightness, const std::string& location) {
    auto router = std::make_shared<Router>(RouterConfig{
        .routes = {{"_initialize", "/",
                    [](BuildContext&, const RouterState&) { return make<NavBarPage>("Finance"); }},
                   {"InvoiceListAll", "/invoices",
                    [](BuildContext&, const RouterState&) {
                      return make<SecondaryShell>(
                          NotAvailableScreen({.screen = "InvoiceListWidget"}), "Finance");
                    }}},
        .initialLocation = location});
    return App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
         .localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); }});
  }
};

TEST_F(AppShellGuiTest, TheShellWideNarrowAndAroundAScreen) {
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    const std::string mode = brightness == Brightness::light ? "light" : "dark";
    SCOPED_TRACE(mode);
    EXPECT_GT(capture(app(brightness, "/"), "shell-wide-" + mode + ".png", {1280, 720}), 8u);
    EXPECT_GT(capture(app(brightness, "/"), "shell-narrow-" + mode + ".png", {600, 800}), 8u);
    EXPECT_GT(capture(app(brightness, "/"), "shell-narrow-more-" + mode + ".png", {600, 800},
                      [](Element& root) { tap(root, "nav-slot-more"); }),
              8u);
    EXPECT_GT(
        capture(app(brightness, "/invoices"), "secondary-shell-" + mode + ".png", {1280, 720}), 8u);
    EXPECT_GT(capture(app(brightness, "/invoices"), "profile-menu-" + mode + ".png", {1280, 720},
                      [](Element& root) { tap(root, "profile-menu"); }),
              8u);
  }
}

}  // namespace
}  // namespace app
