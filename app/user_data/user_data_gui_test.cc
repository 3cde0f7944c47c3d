// The security settings, notification settings and my-account screens drawn by the GTK renderer under the test X server,
// in the app's light and dark themes, saved as PNG files in the build folder for a developer to
// look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/services/identity/auth_service.h"
#include "app/user_data/notification_settings_screen.h"
#include "app/user_data/profile_edit.h"
#include "app/user_data/security_settings_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/material.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// Draws three settings screens off a real GTK renderer and saves each picture under a name built
// from its state and theme. Every test prepares the shared services or the screen's actions first,
// wraps the screen with themed, and passes it to capture with a path from out. The checks are
// deliberately coarse, only that a picture has a width and more than a few colours, so judging the
// layout is left to whoever opens the files.
std::string out(const std::string& file) {
  return base::testing::buildPath(USER_DATA_OUTPUT_DIR) + "/" + file;
}

// Both themes are always supplied and the mode is set explicitly, so the picture does not depend
// on the desktop's own light or dark setting.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

struct NoReader : device::Biometrics {
  base::Future<bool> isDeviceSupported() override { return base::Future<bool>::ready(false); }
  base::Future<bool> canCheckBiometrics() override { return base::Future<bool>::ready(false); }
  base::Future<bool> authenticate(const std::string&, const device::BiometricPromptOptions&) override {
    return base::Future<bool>::ready(false);
  }
};
// Replaces only the two availability answers and inherits the failing prompt. That is enough for
// pictures in which nobody flips the switch.
struct Reader : NoReader {
  base::Future<bool> isDeviceSupported() override { return base::Future<bool>::ready(true); }
  base::Future<bool> canCheckBiometrics() override { return base::Future<bool>::ready(true); }
};

class UserDataGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
    // Without a display the test stops here with a hint. GoogleTest skips the body after a fatal
    // failure in SetUp but still runs TearDown, which therefore has to cope with a half-finished
    // set-up.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    prefs::Preferences::setInstanceForTesting(prefs_);
    // The fixture keeps no pointer to this keyring, since no test here looks inside it.
    BiometricAuthService::instance().setStorage(std::make_shared<InMemorySecureStorage>());
  }
  void TearDown() override {
    BiometricAuthService::instance().setBiometrics(nullptr);
    BiometricAuthService::instance().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
    // The profile test puts a user into the shared auth service; clearing it keeps that user out
    // of the tests that follow.
    AuthService::instance().setCurrentUser(std::nullopt);
  }
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ = std::make_shared<prefs::InMemoryPreferences>();
};

TEST_F(UserDataGuiTest, SecuritySettingsNotSetUpAndEnabledInLightAndDark) {
  // The order matters: the second pass turns the preference on in prefs_ and nothing turns it off
  // again, so the not-set-up pictures have to be drawn first.
  for (bool enabled : {false, true}) {
    if (enabled) {
      BiometricAuthService::instance().setBiometrics(std::make_shared<Reader>());
      (void)prefs_->setBool(BiometricAuthService::kEnabledPreferenceKey, true);
    } else {
      BiometricAuthService::instance().setBiometrics(std::make_shared<NoReader>());
    }
    // The enrolment action stays empty because no picture taps the set-up button.
    SecuritySettingsActions actions{
        .hasVerifiedTotp = [enabled] { return base::Future<bool>::ready(enabled); },
        .remoteBiometricPreference = [] { return base::Future<bool>::ready(false); }};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      // With enabled true and the dark theme this gives "enabled-dark", saved as
      // security-settings-enabled-dark.png.
      const std::string name = std::string(enabled ? "enabled-" : "not-set-up-") +
                               (b == Brightness::dark ? "dark" : "light");
      SCOPED_TRACE(name);
      auto shot = ui::testing::capture(themed(b, make<SecuritySettingsScreen>(actions)),
                                       out("security-settings-" + name + ".png"), {900, 640});
      EXPECT_GT(shot.width, 0);
      // A page filled with one colour would count 1, so more than 8 means that something was drawn
      // on it; it does not say that the drawing is right.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

TEST_F(UserDataGuiTest, NotificationSettingsOnAndMasterOffInLightAndDark) {
  // Only the master flag differs between the passes. Email is off in both, so the two sets of
  // pictures can be compared for what the master switch alone changes.
  for (bool master : {true, false}) {
    UserNotificationPreferencesService::LoadResult loaded;
    loaded.prefs.notificationsEnabled = master;
    loaded.prefs.emailEnabled = false;
    // load captures its own copy of the result and answers at once, so it stays valid after this
    // pass ends. save accepts any flag and stores nothing.
    NotificationSettingsActions actions{
        .load = [loaded] { return base::Future<decltype(loaded)>::ready(loaded); },
        .save = [](UserNotificationPrefs::Flag, bool) { return base::readyFuture(); }};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string name = std::string(master ? "on-" : "master-off-") +
                               (b == Brightness::dark ? "dark" : "light");
      SCOPED_TRACE(name);
      auto shot = ui::testing::capture(themed(b, make<NotificationSettingsScreen>(actions)),
                                       out("notification-settings-" + name + ".png"), {900, 720});
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

TEST_F(UserDataGuiTest, ProfileEditInLightAndDark) {
  supabase::User user;
  user.id = "u-1";
  user.email = "ann.lee@northshop.example";
  user.userMetadata = {{"full_name", "Ann Lee"}, {"phone_number", "+1 701 555 0100"}};
  // The profile screen takes its name and phone from the auth service's current user, so the user
  // must be in place before the widget is built.
  AuthService::instance().setCurrentUser(user);
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    auto shot = ui::testing::capture(themed(b, make<ProfileEditWidget>()),
                                     out("profile-edit-" + name + ".png"), {900, 900});
    EXPECT_GT(shot.width, 0);
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
