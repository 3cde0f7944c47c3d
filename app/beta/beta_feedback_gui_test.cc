// The feedback form and its thank-you view drawn by the GTK renderer under the test X server, in
// light and dark, captured as PNG files in the build folder for a developer to look at.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/beta/beta_feedback_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/finders.h"
#include "engine/widgets/material.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;

using ui::testing::Shot;
using ui::testing::capture;

// Presses the button that shows `label`, as a click would.
void press(Element& root, const std::string& label) {
  // Starts from the text and goes up to the Button around it, because the label is a widget of its
  // own. With several matches, the last one is pressed.
  auto buttons = findAll(root, find::ancestor(find::text(label), find::byKind("Button")));
  ASSERT_FALSE(buttons.empty()) << label;
  auto* button = static_cast<RenderElement*>(buttons.back())->propsAs<ButtonProps>();
  // A button without a tap handler fails the test here instead of calling an empty function.
  ASSERT_TRUE(button && button->gestures.onTap) << label;
  button->gestures.onTap();
}

class BetaFeedbackGuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Changes the working directory of the whole process, so relative paths start at the source
    // folder from here on.
    ASSERT_EQ(g_chdir(base::testing::sourceDir().c_str()), 0);
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
  }
  void SetUp() override {
    // gtk_init_check reports a missing display by returning false, where gtk_init would end the
    // process, so the test can fail with a hint.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    // Preferences and secrets stay in memory, so a run neither reads nor changes those of the
    // developer's account.
    prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>());
    SupabaseConfigService::instance().setStorage(std::make_shared<InMemorySecureStorage>());
  }
  void TearDown() override {
    // The sign-in state and the client are cleared while the stores are still in place; the stores
    // go last.
    AuthService::instance().clearSignedInState();
    SupaLoom::dispose();
    SupabaseConfigService::instance().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  Widget app(Brightness brightness) {
    // A new router for each call makes a capture start from an empty form, not from the thank-you
    // view of the one before. The builder below keeps a shared pointer to it, so it lives on after
    // this function returns.
    auto router = std::make_shared<Router>(
        RouterConfig{.routes = {{BetaFeedbackWidget::kRouteName, BetaFeedbackWidget::kRoutePath,
                                 [](BuildContext&, const RouterState&) {
                                   return std::make_shared<BetaFeedbackWidget>();
                                 }}},
                     .initialLocation = BetaFeedbackWidget::kRoutePath});
    // Both themes are passed in and themeMode picks one.
    return App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
         .localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); }});
  }

  static std::string output(const char* file) {
    return base::testing::buildPath(BETA_OUTPUT_DIR) + "/" + file;
  }
  // The picture is not compared with a reference. This rejects an empty capture and one with eight
  // colours or fewer; the rest is left to the eye.
  static void expectDrawn(const Shot& shot) {
    ASSERT_GT(shot.width, 0) << "nothing captured";
    EXPECT_GT(shot.colours, 8u) << "a blank or flat capture";
  }
};

TEST_F(BetaFeedbackGuiTest, TheFormAndTheThanksInLightAndDark) {
  // Needs no backend and comes before the skip below, so these two pictures are made even without
  // one.
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    const bool light = brightness == Brightness::light;
    expectDrawn(capture(app(brightness),
                        output(light ? "beta-feedback-light.png" : "beta-feedback-dark.png"),
                        {900, 900}));
  }
  // The thank-you view follows a send that the backend took.
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  // The key comes first and the address second; both are strings, so the compiler would not notice
  // a swap.
  SupaLoom::reinitialize(env->anonKey, env->url);
  auto signUp = supabase::testing::wait(SupaLoom::client()->auth().signUp(
      supabase::testing::uniqueEmail("feedback-gui"), "a long enough password 1"));
  ASSERT_TRUE(signUp.session);
  // Both captures below send as this one user, which is why two rows are expected at the end.
  AuthService::instance().setCurrentUser(signUp.session->user);
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    const bool light = brightness == Brightness::light;
    // The callback presses the button during the capture, so each pass sends one row.
    expectDrawn(capture(app(brightness),
                        output(light ? "beta-thanks-light.png" : "beta-thanks-dark.png"),
                        {900, 700}, [](Element& root) { press(root, "Send feedback"); }));
  }
  // The capture may end before the second send has landed on a busy machine.
  auto sent = [&] {
    return supabase::testing::sql(*env, "select 1 from public.beta_feedback where user_id = $1",
                                  {signUp.session->user.id})
        .size();
  };
  // The clock counts microseconds, so the limit is 30 * 1,000,000 from now. Being monotonic, it is
  // not moved by changes to the system time.
  const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
  while (sent() < 2u && g_get_monotonic_time() < deadline) {
    // Handles the events that are waiting, without blocking, so a pending send can finish.
    // Sleeping alone would leave it stuck, as this thread is the one that runs the main loop.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // Pauses 20 ms between queries to spare the processor and the database.
    g_usleep(20'000);
  }
  // Reached after a timeout as well, where it fails and shows how many rows had arrived.
  EXPECT_EQ(sent(), 2u);
}

}  // namespace
}  // namespace app
