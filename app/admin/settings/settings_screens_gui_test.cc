// The company branding, workflow and trade settings screens and the quick pick editor drawn by the
// GTK renderer under the test X server, in the app's light and dark themes, saved as PNG files (in
// BALTRUNE_SHOTS_DIR when set, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/admin/settings/company_branding_screen.h"
#include "app/admin/settings/quick_pick_steps_editor.h"
#include "app/admin/settings/workflow_settings_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/trade_settings_screen.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;

// Called with names such as "trade-settings-dark.png"; the capture writes its picture to the path
// this returns.
std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SETTINGS_SCREENS_OUTPUT_DIR), file);
}

// Carries both themes and lets themeMode choose. Unlike an app with a router, it shows home
// directly, which is enough for screens that are only looked at.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

// Feeds each screen canned data through its actions or props and captures it in both themes. The
// futures are ready from the start, so no screen waits for a service.
TEST(SettingsScreensGuiTest, BrandingAndWorkflowInLightAndDark) {
  // Has to come before the first capture, or the text would be drawn without the app's fonts.
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Stops the test when there is no display, before a widget reaches the renderer.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Fills enough fields for the form to be drawn with values rather than as empty boxes.
  OrganizationBranding branding;
  branding.organizationId = "org-1";
  branding.name = "Pipe Co";
  branding.phone = "555-0100";
  branding.email = "office@pipe.example";
  branding.street = "1 Main St";
  branding.city = "Springfield";
  branding.state = "OR";
  branding.zip = "97477";
  branding.paymentProvider = PaymentProviderType::zelle;
  branding.paymentLinkUrl = "pay@pipe.example";
  // parse() returns an optional, and dereferencing it is only valid because this literal is a
  // proper decimal. Check any replacement text likewise.
  branding.defaultHourlyRate = *Money::parse("87.5");
  branding.invoiceWarrantySections = {{"Warranty", "Workmanship is warranted for 90 days."}};
  // The lambdas hold their own copy of the data, so load can be called again for the second theme
  // with the same answer.
  CompanyBrandingActions brandingActions{
      .load =
          [branding] { return base::Future<std::optional<OrganizationBranding>>::ready(branding); },
      .canEdit = [] { return true; }};
  // Starts from the default settings and changes two of them, so the Wi-Fi list is drawn with
  // entries.
  const auto workflow = OrgWorkflowSettings{}.copyWith(
      {.requireCompanyWifi = true, .allowedWifiSsids = std::vector<std::string>{"Shop", "Yard"}});
  WorkflowSettingsActions workflowActions{
      .load = [workflow] { return base::Future<OrgWorkflowSettings>::ready(workflow); },
      .canManage = [] { return true; }};
  // Shows a mix on one screen: four quick picks, none with custom steps and only "Oil Change" with
  // a resource of its own.
  const TradeSettingsActions tradeActions{
      .primaryTrade = [] { return base::Future<std::string>::ready("automotive"); },
      .quickPicks =
          [] {
            return base::Future<std::vector<std::string>>::ready(
                std::vector<std::string>{"Oil Change", "Brakes", "Tires", "Diagnostics"});
          },
      .customSteps = [] { return base::Future<QuickPickStepsMap>::ready({}); },
      .customResources =
          [] {
            return base::Future<QuickPickResourcesMap>::ready(
                QuickPickResourcesMap{{"Oil Change", {{3, "Bay 3", "workstation"}}}});
          },
      .requireHomeowner = [] { return base::Future<bool>::ready(true); },
      .jobIdSettings =
          [] {
            return base::Future<JobIdSettings>::ready(JobIdSettings{"WO", 4, 27});
          },
      .canManage = [] { return true; }};
  // Four screens in two themes give eight pictures. The widgets are made anew on each pass.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    // Adds the theme to any failure message, since the size checks do not name it.
    SCOPED_TRACE(name);
    // The default steps, the other names and onDuplicate stay empty. That is enough because no
    // button is pressed here.
    const QuickPickStepsEditorProps pick{
        .initialName = "Oil Change",
        .initialSteps = {"Vehicle intake / mileage", "Drain engine oil", "Replace oil filter"},
        .initialResources = {{3, "Bay 3", "workstation"}},
        .resourceCatalog = {{3, "Bay 3", "workstation"}, {7, "Service van", "truck"}}};
    // The first half of each pair is a file name stem that the theme completes, as in
    // "company-branding-" and "dark". The stems must differ, or one picture would overwrite
    // another.
    const std::pair<const char*, Widget> screens[] = {
        {"company-branding-", make<CompanyBrandingScreen>(brandingActions)},
        {"workflow-settings-", make<WorkflowSettingsScreen>(workflowActions)},
        {"quick-pick-editor-", make<QuickPickStepsEditor>(pick)},
        {"trade-settings-", TradeSettingsScreen({.actions = tradeActions})},
    };
    for (const auto& [file, screen] : screens) {
      // The widget is copied into the themed app, which leaves the array entry untouched.
      auto shot =
          ui::testing::capture(themed(b, screen), out(file + name + ".png"), Size{900, 1600});
      EXPECT_GT(shot.width, 0);
      // More than eight distinct colours tells a drawn screen from an empty one; the layout is
      // left to the eye.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
