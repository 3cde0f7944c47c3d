// The settings hub (an owner's and a technician's), the job form list and its editor drawn by the
// GTK renderer under the test X server, light and dark, saved as PNG files to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/admin/settings/job_form_templates_screen.h"
#include "app/admin/settings/settings_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/forms/job_form_service.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/finders.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/material.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// With `routed`, the screen is the page of a router, as in the app, so that a page it pushes
// shows its back arrow.
Widget themed(Brightness brightness, Widget home, bool routed = false) {
  // Both themes are always supplied and themeMode picks one, so a picture shows what the app
  // itself would choose in that mode.
  AppProps props{.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                 .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                 .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                 .supportedLocales = AppLocalizations::supportedLocales(),
                 .localizationsDelegates = AppLocalizations::delegates()};
  if (!routed) {
    props.home = std::move(home);
    return App(std::move(props));
  }
  // The route's builder keeps its own copy of home, since it may run again after this function has
  // returned.
  auto router = std::make_shared<Router>(RouterConfig{
      .routes = {{"Screen", "/", [home](BuildContext&, const RouterState&) { return home; }}},
      .initialLocation = "/"});
  // The lambda shares ownership of the router, which keeps it alive as long as the app holds the
  // builder.
  props.navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); };
  return App(std::move(props));
}

// The signed-in user, the organization and the preferences are process-wide, so SetUp puts known
// values in place and TearDown clears them, leaving nothing for the next test to inherit.
class SettingsGuiTest : public ::testing::Test {
 protected:
  // Once for the whole suite, ahead of the first capture, so that the text is drawn in the app's
  // fonts.
  static void SetUpTestSuite() { registerAppFonts(appFontsDir(base::testing::sourceDir())); }
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so nothing tries to draw without a
    // display. TearDown still runs.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    // In-memory preferences keep the pictures independent of what is stored on the machine.
    prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>());
    AuthService::instance().setCurrentUser(supabase::User{
        .id = "gui-user", .email = "olive@x.test", .userMetadata = {{"full_name", "Olive Owner"}}});
  }
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  // Captures home once per theme. Passing `during` does two things: it is handed to the capture to
  // act on the live tree, and it makes themed() use a router, so the callback can push a page and
  // find its back arrow.
  static void shoot(const std::string& name, Widget home, Size size,
                    const std::function<void(Element&)>& during = {}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string file = name + (b == Brightness::dark ? "-dark.png" : "-light.png");
      const auto shot = ui::testing::capture(
          themed(b, home, static_cast<bool>(during)),
          ui::testing::shotPath(base::testing::buildPath(SETTINGS_OUTPUT_DIR), file), size, during);
      // A blank or unpainted window has very few distinct colours, so at least nine are asked for.
      // This catches a failed drawing, not a wrong layout.
      EXPECT_GT(shot.colours, 8u) << file << " looks blank or flat";
    }
  }
};

TEST_F(SettingsGuiTest, TheHubForAnOwnerAndATechnician) {
  for (const char* role : {"owner", "technician"}) {
    // Set before the widget is made, and replaced on the second pass. Two roles in two themes give
    // four pictures.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = role});
    shoot(std::string("settings-hub-") + role, make<SettingsWidget>(), {1000, 1400});
  }
}

TEST_F(SettingsGuiTest, TheJobFormListWithItsStarters) {
  // The screen gets a bare pointer, so the service is static and outlives both captures. Its
  // context is ready at once and empty.
  static JobFormService none([] { return base::Future<SyncContext>::ready(SyncContext{}); });
  shoot("job-forms", make<JobFormTemplatesScreen>(JobFormTemplatesScreenProps{.service = &none}),
        {1000, 700});
}

TEST_F(SettingsGuiTest, TheJobFormEditorOnAStarter) {
  static JobFormService none([] { return base::Future<SyncContext>::ready(SyncContext{}); });
  shoot("job-form-editor",
        make<JobFormTemplatesScreen>(JobFormTemplatesScreenProps{.service = &none}), {1000, 1500},
        [](Element& root) {
          // Looks for the tile inside the starter's keyed widget, because the key alone does not
          // lead to the element that holds onTap.
          const auto tiles = ui::findAll(
              root, find::descendant(find::byKey(ValueKey("starter/Equipment service record")),
                                     find::byKind("ListTile")));
          // Fatal, because front() on an empty list would be undefined. It leaves only this
          // callback; the capture itself goes on.
          ASSERT_FALSE(tiles.empty());
          // Calls the tile's handler directly instead of sending a pointer event, so the tap does
          // not depend on where the row lies in the window.
          static_cast<RenderElement*>(tiles.front())
              ->propsAs<ListTilePrimitiveProps>()
              ->gestures.onTap();
          // The pushed page needs some frames to be built and drawn before it can be found or
          // photographed.
          ui::testing::spinFrames(15);
          EXPECT_FALSE(ui::findAll(root, find::byKey(ValueKey("form-editor"))).empty());
          // Present only because the screen is a router page here; see themed().
          EXPECT_FALSE(ui::findAll(root, find::byKey(ValueKey("app-bar-back"))).empty());
        });
}

}  // namespace
}  // namespace app
