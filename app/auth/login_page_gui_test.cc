// The login page, its code and enrolment dialogs and the account switcher drawn by the GTK
// renderer under the test X server, in light and dark, English and Spanish, captured as PNG files
// in the build folder for a developer to look at.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/auth/login_page_test_support.h"
#include "app/auth/mfa_dialogs.h"
#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/identity/auth_service.h"
#include "platform/http/http_client.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/run_loop.h"
#include "base/testing/build_paths.h"
#include "engine/core/builders.h"
#include "engine/render_gtk/embedder.h"
#include "engine/render_gtk/testing/atspi.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/text_field.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;

using ui::testing::Shot;

// Draws root in an off-screen window of that size, runs `during` once the first frames are up
// (to open a dialog), and saves what shows in the build folder.
Shot capture(Widget root, const std::string& file, Size size,
             const std::function<void()>& during = {}) {
  // The capture hands its step the root element, which callers here do not need. Without a
  // `during` the step stays empty, and there is nothing to run between the first frames and the
  // picture.
  std::function<void(Element&)> step;
  if (during) step = [during](Element&) { during(); };
  return ui::testing::capture(std::move(root),
                              base::testing::buildPath(LOGIN_OUTPUT_DIR) + "/" + file, size, step);
}

// Draws the real page without a backend where it can: the settings come from an empty memory
// store, and only the tests that need a server connect to one. app() builds the tree, capture()
// draws and saves it, and expectDrawn() judges the result.
class LoginPageGuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Relative paths are resolved from the source folder from here on. This and the fonts are
    // needed once for the suite, before the first text is drawn.
    ASSERT_EQ(g_chdir(base::testing::sourceDir().c_str()), 0);
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
  }
  void SetUp() override {
    // gtk_init_check() reports a missing display by returning false, where gtk_init() would end
    // the whole test program.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    SupabaseConfigService::instance().setStorage(secrets_);
    base::runUntil(SupabaseConfigService::instance().loadConfig());
    accounts().resetForTesting();
    base::runUntil(accounts().initialize());
  }
  void TearDown() override {
    // Runs after each test, also after those that never connected, so no client is carried over
    // into the next one.
    SupaLoom::dispose();
    accounts().resetForTesting();
    SupabaseConfigService::instance().setStorage(nullptr);
  }
  static MultiSessionManager& accounts() { return MultiSessionManager::instance(); }

  // The page under its router in the app's theme.
  Widget app(Brightness brightness, const std::string& language, const std::string& location) {
    // Each call makes a new router, so a capture starts at the given location whatever the one
    // before it did.
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{kLoginRouteName, kLoginPath,
                    [](BuildContext&, const RouterState& s) {
                      return LoginPage({.queryParameters = s.queryParameters});
                    }},
                   {"Dialog", "/dialog",
                    [this](BuildContext&, const RouterState&) {
                      // The "/dialog" route is a bare page whose use is its context: it lies under
                      // the router's navigator, so a dialog can be opened from it without the
                      // login page behind.
                      return Scaffold({.body = Builder({.builder = [this](BuildContext& c) {
                                         dialogContext_ = &c;
                                         return Center(Text(""));
                                       }})});
                    }}},
        .initialLocation = location});
    // The builder below keeps its own reference to this router. Reading router_ there instead
    // would pick up a later one once app() is called again.
    auto r = router_;
    return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                .locale = Locale{language, ""},
                .localizationsDelegates = AppLocalizations::delegates(),
                .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }});
  }

  // A failed ASSERT returns from this helper only, so the calling test goes on to its next
  // picture.
  static void expectDrawn(const Shot& shot) {
    ASSERT_GT(shot.width, 0) << "nothing captured";
    // A window that stayed blank has one colour or a few; text with smoothed edges on a themed
    // page gives far more than 8.
    EXPECT_GT(shot.colours, 8u) << "a blank or flat capture";
  }

  std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
  testing::ManagedDatabase db_;
  testing::LoginPageHarness harness_;
  std::shared_ptr<Router> router_;
  // Borrowed from the tree being drawn and set again by each build, so it may be used only while
  // that tree is up, as in the `during` step of a capture.
  BuildContext* dialogContext_ = nullptr;
};

TEST_F(LoginPageGuiTest, ThePageInLightAndDarkEnglishAndSpanish) {
  struct Case {
    Brightness brightness;
    const char* language;
    const char* file;
  };
  // Each case is a whole new app with its own file, and SCOPED_TRACE names that file when a check
  // fails. At 760 high the pages stay above kCompactHeight; the 500 of the capture after the loop
  // is below its 520.
  for (const auto& c : {Case{Brightness::light, "en", "login-light-en.png"},
                        Case{Brightness::dark, "en", "login-dark-en.png"},
                        Case{Brightness::light, "es", "login-light-es.png"},
                        Case{Brightness::dark, "es", "login-dark-es.png"}}) {
    SCOPED_TRACE(c.file);
    expectDrawn(capture(app(c.brightness, c.language, kLoginPath), c.file, {1000, 760}));
  }
  // The compact layout of a low window.
  expectDrawn(capture(app(Brightness::light, "en", kLoginPath), "login-compact.png", {800, 500}));
}

TEST_F(LoginPageGuiTest, TheSwitcherWithTwoAccounts) {
  // The switcher needs at least two saved accounts to show. Profiles added by name are enough for
  // a picture, so no one has to sign in.
  base::runUntil(accounts().addProfile("Day job"));
  base::runUntil(accounts().addProfile("Side work"));
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    expectDrawn(capture(app(brightness, "en", kLoginPath),
                        brightness == Brightness::light ? "login-switcher-light.png"
                                                        : "login-switcher-dark.png",
                        {1000, 900}));
  }
}

TEST_F(LoginPageGuiTest, TheCodeAndEnrolmentDialogs) {
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    const bool light = brightness == Brightness::light;
    // show() gives a future for the dialog's answer, which nobody will give here. Waiting for it
    // would hold up the capture, so it is dropped and the open dialog is drawn.
    expectDrawn(capture(app(brightness, "en", "/dialog"),
                        light ? "mfa-code-light.png" : "mfa-code-dark.png", {900, 700},
                        [&] { base::unawaited(MfaVerifyDialog::show(*dialogContext_)); }));
  }
  // Enrolment asks the backend for a new factor.
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  // The code dialog's pictures are already saved at this point; without a backend only the
  // enrolment half is left out, though the test is reported as skipped.
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  // A factor is enrolled for the signed-in user, so a fresh account is signed up before the dialog
  // opens.
  supabase::testing::wait(SupaLoom::client()->auth().signUp(
      supabase::testing::uniqueEmail("enrol"), "a long enough password 1"));
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    const bool light = brightness == Brightness::light;
    expectDrawn(capture(app(brightness, "en", "/dialog"),
                        light ? "mfa-enrol-light.png" : "mfa-enrol-dark.png", {900, 900},
                        [&] { base::unawaited(MfaEnrollDialog::show(*dialogContext_)); }));
  }
}

TEST_F(LoginPageGuiTest, TheNewPasswordDialogOfAResetLink) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  // Refers into the client made by reinitialize() just above, so it must not be used after another
  // reinitialize() or a dispose().
  auto& client = SupaLoom::client()->auth();
  const std::string email = supabase::testing::uniqueEmail("reset");
  supabase::testing::wait(client.signUp(email, "a long enough password 1"));
  // Signed out first, so that the session behind the dialog comes from the reset link and not from
  // the sign-up.
  supabase::testing::wait(client.signOut());
  supabase::testing::wait(client.resetPasswordForEmail(email, "baltrune://auth/callback"));
  auto mail = supabase::testing::sql(*env,
                                     "select link from public.email_outbox where to_email = $1 "
                                     "and kind = 'recovery' order by created_at desc limit 1",
                                     {email});
  ASSERT_EQ(mail.size(), 1u);
  std::string url = mail[0]["link"].get<std::string>();
  http::HttpClient browser;
  // Follows the mail's link one redirect at a time until it points to the app's scheme. The final
  // address is kept, not fetched, as the client takes it in below.
  for (int hop = 0; hop < 6 && url.rfind("baltrune://", 0) != 0; ++hop) {
    auto location = supabase::testing::wait(browser.send({.url = url, .followRedirects = false}))
                        .header("Location");
    ASSERT_TRUE(location);
    url = *location;
  }
  // AuthService has to be listening before the link is handled, or the page would not learn that a
  // recovery has begun.
  supabase::testing::wait(AuthService::instance().initialize());
  for (auto brightness : {Brightness::light, Brightness::dark}) {
    const bool light = brightness == Brightness::light;
    expectDrawn(capture(app(brightness, "en", kLoginPath),
                        light ? "new-password-light.png" : "new-password-dark.png", {1000, 760},
                        [&] {
                          // The link is taken in once, during the light picture. The dark one
                          // relies on the recovery still being open, since neither capture sets a
                          // new password.
                          if (light) base::unawaited(client.handleIncomingLink(url));
                        }));
  }
}

// A screen reader on the painted window: it finds the button by role and name, types the address
// through the field's editable text and presses the button through its action.
TEST_F(LoginPageGuiTest, AScreenReaderTypesTheEmailAndPressesSignIn) {
  // Uses a real top-level window in place of capture(), because the accessibility client has to
  // find and operate the page while it is running.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 760);
  GtkWidget* host = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), host);
  auto embedder = std::make_unique<render_gtk::Embedder>(host);
  gtk_widget_show_all(window);
  embedder->run(app(Brightness::light, "en", kLoginPath));
  // One turn of the app's loop: handle the pending GTK events without blocking, draw a frame if
  // one is due, then rest for 2 ms. The client's requests are answered on this thread, so without
  // these turns it would wait in vain.
  auto turn = [&] {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (embedder->binding().hasScheduledFrame()) embedder->drawFrameNow();
    g_usleep(2000);
  };

  using base::Json;
  // The steps run in order and each builds on the last: find the button, fill in the address,
  // press, then look for the message. The message about the password also shows that the address
  // was accepted.
  auto run = ui::testing::runAtspiClient(
      Json::array({Json{{"role", "push button"}, {"name", "Sign in"}},
                   Json{{"role", "text"}, {"name", "Email"}, {"setText", "ann@example.com"}},
                   Json{{"role", "push button"}, {"name", "Sign in"}, {"action", "press"}},
                   // Signing in without a password says what is missing.
                   Json{{"role", "label"}, {"name", "Password is required."}}}),
      turn);
  // On failure the client's errors and its last line of output are printed, which tell how far the
  // steps got.
  EXPECT_EQ(run.status, 0) << run.errors << (run.lines.empty() ? "" : run.lines.back().dump());
  Json button = run.step(0)["found"];
  EXPECT_EQ(button["actions"], Json::array({"press"}));
  EXPECT_EQ(run.step(1)["found"]["text"], "ann@example.com");

  // The address reached the page's own field.
  std::string typed;
  // Looks at the widget's own properties rather than at what the accessibility side reports, so it
  // shows that the text went through to the page. Elements that are not render elements, or not
  // editable texts, give null and are passed over.
  visitTree(*embedder->binding().rootElement(), [&](Element& e) {
    auto* r = dynamic_cast<RenderElement*>(&e);
    auto* field = r ? r->propsAs<EditableTextProps>() : nullptr;
    if (field && field->decoration.labelText == "Email") typed = field->text;
  });
  EXPECT_EQ(typed, "ann@example.com");

  // The embedder works inside the window's box, so it goes first; the pending events are then run
  // so that the destruction is finished before the next test.
  embedder.reset();
  gtk_widget_destroy(window);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace
}  // namespace app
