// The payment-return page and the company-network gate's blocked page drawn by the GTK renderer
// under the test X server, in light and dark, captured as PNG files in the build folder for a
// developer to look at.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/admin/stripe_return_screen.h"
#include "app/services/foundation/network_access_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/network_access_gate.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

// A user who can't manage the organization, under a rule that names two networks. Together with
// the reader below, which reports "Cafe", this makes the gate show its blocked page.
class OffTheList : public NetworkAccessBackend {
 public:
  bool canManageOrganization() override { return false; }
  base::Future<CompanyWifiRule> companyWifiRule() override {
    return base::Future<CompanyWifiRule>::ready(CompanyWifiRule{true, {"Shop-Floor", "Office 5G"}});
  }
};
class CafeWifi : public net::WifiNameReader {
 public:
  base::Future<std::optional<std::string>> currentSsid() override {
    return base::Future<std::optional<std::string>>::ready(std::string("Cafe"));
  }
};

class ShellPagesGuiTest : public ::testing::Test {
 protected:
  // Moves to the source folder so that relative paths resolve from there, and registers the app's
  // fonts once, before a page is drawn.
  static void SetUpTestSuite() {
    ASSERT_EQ(g_chdir(base::testing::sourceDir().c_str()), 0);
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
  }
  void SetUp() override {
    // gtk_init_check reports a missing display by returning false, where gtk_init would end the
    // whole process.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  }

  // The page under a router, in the app's theme.
  Widget app(Brightness brightness, RouteEntry page) {
    // Kept in the fixture so that a test can read the location after the capture; each call
    // replaces it with a new router.
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = {std::move(page)}, .initialLocation = "/page"});
    // The builder holds its own shared pointer, so an app keeps its router even after the member
    // moves on to the next one.
    auto r = router_;
    return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }});
  }
  // A blank page has a single colour, so more than eight means that something was drawn. The size
  // check ends just this helper, which skips the colour check when there is no picture.
  static void expectDrawn(const ui::testing::Shot& shot) {
    ASSERT_GT(shot.width, 0) << "nothing captured";
    EXPECT_GT(shot.colours, 8u) << "a blank or flat capture";
  }
  static std::string output(const std::string& file) {
    return base::testing::buildPath(SHELL_PAGES_OUTPUT_DIR) + "/" + file;
  }

  std::shared_ptr<Router> router_;
};

TEST_F(ShellPagesGuiTest, ThePaymentReturnPage) {
  // The refresh never answers, so the page stays up to be drawn.
  base::Completer<void> never;
  // The refresh hooks are shared by the whole process, so they are copied here and put back at the
  // end.
  const StripeReturnRefresh saved = stripeReturnRefresh();
  // Refers to the local completer, so this hook must not stay installed after the test returns.
  stripeReturnRefresh().accountStatus = [&never] { return never.future(); };
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    const bool light = brightness == Brightness::light;
    expectDrawn(ui::testing::capture(
        app(brightness, {"StripeReturn", "/page",
                         [](BuildContext&, const RouterState&) {
                           return StripeReturnScreen({.action = "connect-return"});
                         }}),
        output(light ? "stripe-return-light.png" : "stripe-return-dark.png"), {900, 600}));
    // Confirms that the picture shows the return page itself and that it had not yet moved on to
    // another route.
    EXPECT_EQ(router_->location(), "/page");
  }
  stripeReturnRefresh() = saved;
}

TEST_F(ShellPagesGuiTest, TheCompanyNetworkGatesBlockedPage) {
  // The backend and the reader are set before the first capture, so the gate finds both when it is
  // built.
  NetworkAccessService::instance().setBackend(std::make_shared<OffTheList>());
  NetworkAccessService::instance().setWifiReader(std::make_shared<CafeWifi>());
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    const bool light = brightness == Brightness::light;
    expectDrawn(ui::testing::capture(
        app(brightness, {"Gate", "/page",
                         [](BuildContext&, const RouterState&) {
                           return NetworkAccessGate({.child = Text("shop data")});
                         }}),
        output(light ? "network-gate-light.png" : "network-gate-dark.png"), {900, 600}));
  }
  // The service is a single shared instance, so the fakes are taken out again to keep them from
  // reaching later tests.
  NetworkAccessService::instance().setBackend(nullptr);
  NetworkAccessService::instance().setWifiReader(std::make_shared<net::NetworkManagerWifiReader>());
}

}  // namespace
}  // namespace app
