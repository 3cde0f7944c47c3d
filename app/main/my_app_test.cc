// The root view headless: the theme mode it keeps and saves, its lookup from below, and the
// language it follows.
#include "app/main/my_app.h"

#include <gtest/gtest.h>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/auth/login_page.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/l10n/locale_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/job_auto_sync_observer.h"
#include "app/services/workspace/workspace.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/run_loop.h"
#include "engine/core/localizations.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// Runs the root view on in-memory stores. The services behind it are process-wide singletons, so
// whatever a test changes in them has to be put back before the next one.
class MyAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake preferences go in first, so that the theme and language initialisation below works
    // on them and not on the user's real settings.
    prefs::Preferences::setInstanceForTesting(prefs_);
    BiometricAuthService::instance().setStorage(std::make_shared<InMemorySecureStorage>());
    base::runUntil(WexloomTheme::initialize());
    base::runUntil(LocaleService::instance().initialize());
  }
  void TearDown() override {
    // The language is cleared while the fake preferences are still installed. After the last line
    // of this method the write would no longer go to them.
    base::runUntil(LocaleService::instance().setLanguageCode(std::nullopt));
    WexloomTheme::resetForTesting();
    BiometricAuthService::instance().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  // Held by the fixture as well as by the preferences singleton, so a test can look at the stored
  // keys directly.
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ = std::make_shared<prefs::InMemoryPreferences>();
};

// The saved form has three states in one boolean key: dark is true, light is false, and system is
// the absence of the key.
TEST_F(MyAppTest, TheThemeModeIsKeptAndSaved) {
  WidgetTester t;
  t.pumpWidget(make<MyApp>());
  auto& root = t.state<MyAppState>(find::byType<MyApp>());
  EXPECT_EQ(root.themeMode(), ThemeMode::system);

  root.setThemeMode(ThemeMode::dark);
  t.pump();
  // Gives the run loop a turn before the stored value is read.
  base::runUntil(base::readyFuture());
  EXPECT_EQ(root.themeMode(), ThemeMode::dark);
  EXPECT_EQ(prefs_->getBool(WexloomTheme::kThemeModeKey), true);
  root.setThemeMode(ThemeMode::light);
  t.pump();
  EXPECT_EQ(prefs_->getBool(WexloomTheme::kThemeModeKey), false);
  root.setThemeMode(ThemeMode::system);
  t.pump();
  // Going back to system must remove the key, since a leftover false would mean light.
  EXPECT_FALSE(prefs_->containsKey(WexloomTheme::kThemeModeKey));
}

// Covers both sides of the lookup: the very same state object is found from below the root, and an
// exception is thrown where there is none.
TEST_F(MyAppTest, ViewsBelowFindTheRootAndOthersAreTold) {
  WidgetTester t;
  t.pumpWidget(make<MyApp>());
  // The auth wrapper's spinner frame sits below the root while sign-in is not restored.
  auto* below = t.findAll(find::byKey(ValueKey("auth-wrapper-spinner"))).at(0);
  EXPECT_EQ(&MyApp::of(*below), &t.state<MyAppState>(find::byType<MyApp>()));
  // This pump replaces the whole tree, so the builder's context has no root view among its
  // ancestors.
  t.pumpWidget(Builder({.builder = [](BuildContext& c) -> Widget {
    EXPECT_THROW(MyApp::of(c), std::logic_error);
    return Text("no root");
  }}));
}

TEST_F(MyAppTest, TheLanguageChoiceRebuildsTheRootWithItsLocale) {
  // Ready and signed out: the router shows the login page under the root's own app view.
  SupaLoom::reinitialize("anon", "http://127.0.0.1:9");
  AuthService::instance().ensureReadyForUi();
  WidgetTester t;
  t.pumpWidget(make<MyApp>());
  t.pumpAndSettle();
  // The page is looked up afresh on each call, because a rebuild for a new language may replace
  // the element.
  auto page = [&]() -> Element& { return t.findOne(find::byType<LoginPageWidget>()); };
  // Spanish comes first and English second, so the second check also shows that the root follows a
  // later change and not just the first.
  base::runUntil(LocaleService::instance().setLanguageCode("es"));
  t.pumpAndSettle();
  EXPECT_EQ(Localizations::localeOf(page()).languageCode, "es");
  base::runUntil(LocaleService::instance().setLanguageCode("en"));
  t.pumpAndSettle();
  EXPECT_EQ(Localizations::localeOf(page()).languageCode, "en");
  t.takeErrors();  // the page's keyring and server checks have no engine behind them here
  SupaLoom::dispose();
}

// The launch config carries an empty JSON object, but the route must end up with a null extra, as
// if none had been given.
TEST_F(MyAppTest, ASubWindowStartsOnItsRouteAndGoesThereAgainWithoutAnEmptyExtra) {
  WorkspaceTabService::instance().resetForTesting();
  WidgetTester t;
  t.pumpWidget(make<MyApp>(SubWindowLaunchConfig{.route = "/finance", .extra = base::Json::object()}));
  t.pump();
  auto& root = t.state<MyAppState>(find::byType<MyApp>());
  EXPECT_EQ(root.router()->location(), "/finance");
  EXPECT_TRUE(root.router()->current().extra.is_null());
  EXPECT_TRUE(WorkspaceTabService::instance().tabs().empty());  // nobody is signed in
}

// The counterpart of the empty case: an extra with content must reach the router unchanged.
TEST_F(MyAppTest, ASubWindowsExtraGoesWithItsRoute) {
  WidgetTester t;
  t.pumpWidget(make<MyApp>(SubWindowLaunchConfig{.route = "/time-adjustments",
                                                 .extra = base::Json{{"sessionId", "s1"}}}));
  t.pump();
  auto& root = t.state<MyAppState>(find::byType<MyApp>());
  EXPECT_EQ(root.router()->location(), "/time-adjustments");
  EXPECT_EQ(root.router()->current().extra, (base::Json{{"sessionId", "s1"}}));
}

// Two windows sharing one key would overwrite each other's tabs. The sub-window's key is derived
// from its window id, here the arbitrary 4242.
TEST_F(MyAppTest, EachWindowKeepsItsTabsUnderItsOwnKey) {
  SupaLoom::reinitialize("anon", "http://127.0.0.1:9");
  AuthService::instance().ensureReadyForUi();
  auto& tabs = WorkspaceTabService::instance();
  // Each round pumps a new root in its own tester while the tab service stays the same, so the
  // main window also has to replace the key the sub-window set.
  for (bool main : {false, true}) {
    SCOPED_TRACE(main ? "main window" : "sub-window");
    WidgetTester t;
    t.pumpWidget(main ? make<MyApp>()
                      : make<MyApp>(SubWindowLaunchConfig{.route = "/finance", .windowId = 4242}));
    t.pumpAndSettle();
    // One comparison serves both rounds: the key must equal the main one for the main window and
    // differ from it for the sub-window.
    EXPECT_EQ(tabs.prefsKey() == WorkspaceTabService::kPrefsKey, main);
    if (!main) EXPECT_EQ(tabs.prefsKey(), WorkspaceTabService::prefsKeyForWindow(4242));
    t.takeErrors();
  }
  // The tab service outlives the testers and would otherwise keep the last window's key.
  tabs.resetForTesting();
  SupaLoom::dispose();
}

// The observer widget must be in the tree of the main window and missing from a sub-window, so
// that several open windows do not each run the sync.
TEST_F(MyAppTest, OnlyTheMainWindowRunsTheAutomaticJobSync) {
  SupaLoom::reinitialize("anon", "http://127.0.0.1:9");
  AuthService::instance().ensureReadyForUi();
  for (bool main : {true, false}) {
    SCOPED_TRACE(main ? "main window" : "sub-window");
    WidgetTester t;
    t.pumpWidget(main ? make<MyApp>() : make<MyApp>(SubWindowLaunchConfig{.route = "/finance"}));
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(find::byType<JobAutoSyncObserverWidget>()), main);
    t.takeErrors();
  }
  SupaLoom::dispose();
}

}  // namespace
}  // namespace app
