// The security settings screen headless, with a stand-in biometric reader, an in-memory keyring
// and preferences: the authenticator row before and after set-up, what the biometric switch shows
// for each mix of device and backend choices, and the outcomes of flipping it.
#include "app/user_data/security_settings_screen.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// Tests the security settings screen with no device or backend: the fixture hands fake biometrics,
// an in-memory keyring and in-memory preferences to the shared services, and answers the screen's
// other questions through SecuritySettingsActions. A test sets those fakes first, then opens the
// screen, taps, settles and reads the result back from the widget tree or the keyring. The fakes
// answer with futures that are already complete, so settling is enough and nothing has to poll.
// Tables of cases reuse one fixture, so state left by one case has to be reset before the next.
struct FakeBiometrics : device::Biometrics {
  bool supported = true, enrolled = true, passes = true;
  base::Future<bool> isDeviceSupported() override { return base::Future<bool>::ready(supported); }
  base::Future<bool> canCheckBiometrics() override { return base::Future<bool>::ready(enrolled); }
  base::Future<bool> authenticate(const std::string& reason,
                                  const device::BiometricPromptOptions&) override {
    reasons.push_back(reason);
    return base::Future<bool>::ready(passes);
  }
  // Holds one entry per prompt shown, so an empty list proves that the user was never asked.
  std::vector<std::string> reasons;
};

class SecuritySettingsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Preferences::setInstanceForTesting(prefs_);
    BiometricAuthService::instance().setBiometrics(biometrics_);
    BiometricAuthService::instance().setStorage(storage_);
  }
  // The service and the preferences instance outlive the fixture, so all three replacements are
  // taken out again before another test runs.
  void TearDown() override {
    BiometricAuthService::instance().setBiometrics(nullptr);
    BiometricAuthService::instance().setStorage(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  // The lambdas read the fixture's fields when they are called, not when the screen is built, so a
  // change to mfaEnabled_ while the screen is open shows up the next time it asks.
  SecuritySettingsActions actions() {
    return {.hasVerifiedTotp = [this] { return base::Future<bool>::ready(mfaEnabled_); },
            .remoteBiometricPreference = [this] { return base::Future<bool>::ready(remote_); },
            .enrollAuthenticator =
                [this](BuildContext&) -> base::Future<std::optional<bool>> {
              ++dialogs_;
              // Only a true answer changes the state that hasVerifiedTotp reports; false and no
              // answer both leave it alone.
              if (dialogAnswer_.value_or(false)) mfaEnabled_ = true;
              co_return dialogAnswer_;
            }};
  }

  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<SecuritySettingsScreen>(actions())}));
    t.pumpAndSettle();
  }
  // Writes the keyring entry directly instead of going through the service, so a test can have a
  // kept session without signing in.
  void keepSession() { storage_->entries()[BiometricAuthService::kRefreshTokenKey] = "kept"; }
  void turnOnHere() {
    (void)prefs_->setBool(BiometricAuthService::kEnabledPreferenceKey, true);
  }

  // Dereferences the toggle's value unchecked, so the screen must be open and must have given the
  // switch a value.
  static bool switchOn(WidgetTester& t) {
    return *t.props<ToggleProps>(find::byKey(ValueKey("biometric-switch"))).value;
  }
  static bool switchEnabled(WidgetTester& t) {
    return t.props<ToggleProps>(find::byKey(ValueKey("biometric-switch"))).enabled;
  }
  // Gives an empty string when the line is not in the tree, so a comparison with "" also covers a
  // line that is left out.
  static std::string secondLine(WidgetTester& t) {
    auto f = find::byKey(ValueKey("biometric-line"));
    return t.exists(f) ? t.props<RawTextProps>(f).text : "";
  }
  // Joins every Text inside the snack bar; with no snack bar showing the result is empty.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_ = std::make_shared<prefs::InMemoryPreferences>();
  std::shared_ptr<FakeBiometrics> biometrics_ = std::make_shared<FakeBiometrics>();
  std::shared_ptr<InMemorySecureStorage> storage_ = std::make_shared<InMemorySecureStorage>();
  bool mfaEnabled_ = false, remote_ = false;
  // Three outcomes: true for completed, false for cancelled, and empty for a dialog dismissed
  // without an answer.
  std::optional<bool> dialogAnswer_;
  int dialogs_ = 0;
};

// The cases amount to: on when chosen locally, or when the backend says on and a refresh token is
// kept here. A backend choice without a token stays off, and so does a token without any choice.
TEST_F(SecuritySettingsScreenTest, TheSwitchShowsTheDeviceChoiceOrTheBackendsWithASessionKeptHere) {
  struct Case {
    const char* name;
    bool local, remote, stored, on;
  };
  const Case cases[] = {
      {"nothing chosen", false, false, false, false},
      {"on for this device", true, false, false, true},
      {"on in the backend, session kept here", false, true, true, true},
      {"on in the backend, no session here", false, true, false, false},
      {"a session but switched off everywhere", false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // turnOnHere writes into the preferences, so each case gets a new object, which must be
    // installed again because the shared instance still points at the old one. The keyring is the
    // same object throughout and is emptied in place.
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    storage_->entries().clear();
    if (c.local) turnOnHere();
    if (c.stored) keepSession();
    remote_ = c.remote;
    WidgetTester t;
    open(t);
    EXPECT_EQ(switchOn(t), c.on);
    // Off is not disabled: with a usable reader the switch can be flipped in all five cases.
    EXPECT_TRUE(switchEnabled(t));
    EXPECT_EQ(secondLine(t),
              c.on ? "After you sign out, use Sign in with biometrics on the login screen." : "");
  }
}

TEST_F(SecuritySettingsScreenTest, WithoutAUsableReaderTheSwitchIsDisabledWithTheServicesReason) {
  struct Case {
    bool supported, enrolled;
    std::string line;
  };
  // With neither support nor enrolment, the missing support is the reason shown; the enrolment
  // message needs a supported device.
  const Case cases[] = {
      {false, false, "This device does not support biometric unlock."},
      {true, false, "No fingerprint or face unlock is enrolled in system settings."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    biometrics_->supported = c.supported;
    biometrics_->enrolled = c.enrolled;
    WidgetTester t;
    open(t);
    EXPECT_FALSE(switchEnabled(t));
    EXPECT_EQ(secondLine(t), c.line);
    t.tap(find::byKey(ValueKey("biometric-switch")));
    t.pumpAndSettle();
    // The list is never cleared between the cases, so this also covers a prompt raised by an
    // earlier one.
    EXPECT_TRUE(biometrics_->reasons.empty());
  }
}

TEST_F(SecuritySettingsScreenTest, TheAuthenticatorRowChangesOnlyWhenSetUpCompletes) {
  struct Case {
    const char* name;
    std::optional<bool> answer;
    bool enabledAfter;
  };
  const Case cases[] = {
      {"completed", true, true},
      {"cancelled", false, false},
      {"tapped away", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The completed case leaves this true, which would make the next case open with the row
    // already enabled.
    mfaEnabled_ = false;
    dialogAnswer_ = c.answer;
    WidgetTester t;
    open(t);
    EXPECT_TRUE(t.exists(find::text("Not set up")));
    t.tap(find::byKey(ValueKey("setup-mfa")));
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(find::text("Authenticator enabled")), c.enabledAfter);
    EXPECT_EQ(t.exists(find::text("Not set up")), !c.enabledAfter);
    EXPECT_EQ(t.exists(find::byKey(ValueKey("setup-mfa"))), !c.enabledAfter);
  }
  // One dialog for each of the three cases: a tap opens it once, and neither a cancel nor a
  // dismissal opens it again.
  EXPECT_EQ(dialogs_, 3);
}

// The three blocks share one fixture. The first two must leave the switch off and nothing stored,
// as each opens a new screen on the same preferences and keyring.
TEST_F(SecuritySettingsScreenTest, FlippingTheSwitchMovesItOnlyThroughWhatWasStored) {
  {
    SCOPED_TRACE("the prompt is cancelled");
    biometrics_->passes = false;
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("biometric-switch")));
    t.pumpAndSettle();
    // Comparing the whole list checks the wording and also that one tap raised exactly one prompt.
    EXPECT_EQ(biometrics_->reasons,
              (std::vector<std::string>{"Enable biometric unlock for Baltrune"}));
    EXPECT_EQ(snackText(t), "Authentication was cancelled or did not succeed.");
    EXPECT_FALSE(switchOn(t));
    EXPECT_TRUE(switchEnabled(t));
  }
  {
    SCOPED_TRACE("the prompt passes but there is no session to keep");
    biometrics_->passes = true;
    // A client nobody signed in to; nothing is sent.
    SupaLoom::reinitialize("anon", "http://127.0.0.1:9");
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("biometric-switch")));
    t.pumpAndSettle();
    // This message can only come after the prompt has passed, since a failed prompt gives the
    // cancelled message of the block above.
    EXPECT_EQ(snackText(t), "No active session to protect.");
    EXPECT_FALSE(switchOn(t));
    EXPECT_TRUE(switchEnabled(t));
    SupaLoom::dispose();
  }
  {
    SCOPED_TRACE("turning it off forgets the kept session");
    // The preference alone would turn the switch on; the token is added so that there is something
    // to forget.
    turnOnHere();
    keepSession();
    WidgetTester t;
    open(t);
    // Stops here if the switch starts off, because the tap below would then try to turn it on and
    // the checks after it would mean nothing.
    ASSERT_TRUE(switchOn(t));
    t.tap(find::byKey(ValueKey("biometric-switch")));
    t.pumpAndSettle();
    EXPECT_FALSE(switchOn(t));
    EXPECT_FALSE(storage_->entries().contains(BiometricAuthService::kRefreshTokenKey));
  }
}

}  // namespace
}  // namespace app
