// The support hub and the help centre it leads to, drawn by the GTK renderer under the test X
// server in light and dark, captured as PNG files in the build folder for a developer to look at.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/help/help_center_screen.h"
#include "app/services/identity/auth_service.h"
#include "app/support/customer_support_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/finders.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// Opens the topic tile titled `question` as a tap would.
void expandTopic(Element& root, const std::string& question) {
  auto tiles = findAll(root, find::ancestor(find::text(question), find::byKind("ListTile")));
  ASSERT_FALSE(tiles.empty()) << question;
  static_cast<RenderElement*>(tiles.back())->propsAs<ListTilePrimitiveProps>()->gestures.onTap();
}

// Draws root in an off-screen window, runs `during` on the shown tree, saves what shows and
// counts its colours.
std::size_t captureColours(Widget root, const std::string& file, Size size,
                           const std::function<void(Element&)>& during = {}) {
  return ui::testing::capture(std::move(root),
                              base::testing::buildPath(SUPPORT_OUTPUT_DIR) + "/" + file, size,
                              during)
      .colours;
}

class SupportScreensGuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(g_chdir(base::testing::sourceDir().c_str()), 0);
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
  }
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  void TearDown() override { AuthService::instance().setOrganizationContext(std::nullopt); }

  // The two screens under one router, opened at `location`, in the app's theme.
  Widget app(Brightness brightness, const std::string& location) {
    auto requests = [] {
      return base::Future<std::vector<base::Json>>::ready(
          std::vector<base::Json>(3, base::Json::object()));
    };
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"SupportHub", "/support-hub",
                    [requests](BuildContext&, const RouterState&) {
                      return make<CustomerSupportScreen>(requests);
                    }},
                   {HelpCenterScreen::kRouteName, HelpCenterScreen::kRoutePath,
                    [](BuildContext&, const RouterState& s) {
                      auto q = s.queryParameters.find(HelpCenterScreen::kQueryParameter);
                      return make<HelpCenterScreen>(
                          q == s.queryParameters.end() ? std::nullopt : std::optional(q->second));
                    }}},
        .initialLocation = location});
    auto r = router_;
    return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }});
  }

  std::shared_ptr<Router> router_;
};

TEST_F(SupportScreensGuiTest, TheHubAndTheHelpInLightAndDark) {
  struct Case {
    Brightness brightness;
    const char* location;
    const char* file;
    Size size;
  };
  const Case cases[] = {
      {Brightness::light, "/support-hub", "support-hub-light.png", {900, 1100}},
      {Brightness::dark, "/support-hub", "support-hub-dark.png", {900, 1100}},
      {Brightness::light, "/help", "help-light.png", {900, 1000}},
      {Brightness::dark, "/help", "help-dark.png", {900, 1000}},
      {Brightness::light, "/help?q=stripe", "help-results-light.png", {900, 700}},
      {Brightness::dark, "/help?q=accounts%20receivable", "help-nothing-dark.png", {900, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_GT(captureColours(app(c.brightness, c.location), c.file, c.size), 8u)
        << "a blank or flat capture";
  }
  // An open topic with its steps and both buttons.
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    EXPECT_GT(
        captureColours(
            app(brightness, "/help?q=put%20yourself"),
            brightness == Brightness::light ? "help-topic-light.png" : "help-topic-dark.png",
            {900, 800},
            [](Element& root) { expandTopic(root, "I just signed up. What should I do first?"); }),
        8u);
  }
}

}  // namespace
}  // namespace app
