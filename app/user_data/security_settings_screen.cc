/*
 * Shows whether an authenticator app is set up and whether biometric sign-in is on, and lets the
 * user change both. One load collects the state from the MFA service, the device's biometric
 * service and the user's stored preference, then applies it in a single setState. Setting up the
 * authenticator or flipping the switch doesn't edit the shown values directly: after the change
 * the same load runs again, so the rows show what the services report. Until the first load ends,
 * a spinner stands in place of the rows.
 */
#include "app/user_data/security_settings_screen.h"

#include <exception>
#include <string>

#include "app/auth/biometric/biometric_auth_service.h"
#include "app/auth/mfa_dialogs.h"
#include "app/auth/mfa_service.h"
#include "app/backend/supabase/database/tables/user_notification_preferences.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

const IconData kVerifiedUser{0xe8e8}, kSecurity{0xe32a};

// The cross-device choice kept with the user's notification preferences; off when there is no
// row, no user or the read fails.
base::Future<bool> readRemoteBiometricPreference() {
  try {
    auto user = SupaLoom::client()->auth().currentUser();
    if (!user) co_return false;
    // The id is copied and then captured by value, so the query's filter doesn't depend on the
    // user object.
    const std::string userId = user->id;
    auto rows = co_await UserNotificationPreferencesTable().queryRows(
        [userId](supabase::PostgrestQuery q) { return q.eq("user_id", userId); }, 1);
    // No row counts as off, and front() is reached only when there is one.
    co_return !rows.empty() && rows.front().biometricUnlockEnabled();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("UserNotificationPreferencesService.load: ") + e.what());
  }
  co_return false;
}

// Keeps the last loaded state and two flags for work in progress. loading_ goes from true to false
// once, so later reloads leave the list on screen instead of bringing back the spinner.
class SecuritySettingsScreenState : public State<SecuritySettingsScreen> {
 public:
  // Empty actions get their defaults before _load runs, because _load calls them without checking.
  void initState() override {
    actions_ = widget().actions;
    if (!actions_.hasVerifiedTotp)
      actions_.hasVerifiedTotp = [] { return MfaService::instance().hasVerifiedTotp(); };
    if (!actions_.remoteBiometricPreference)
      actions_.remoteBiometricPreference = readRemoteBiometricPreference;
    if (!actions_.enrollAuthenticator)
      actions_.enrollAuthenticator = [](BuildContext& c) { return MfaEnrollDialog::show(c); };
    (void)_load();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Security"}),
        .body = loading_ ? Center(CircularProgressIndicator({.key = ValueKey("security-loading")}))
                         : rows(context),
    });
  }

 private:
  Widget rows(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    auto heading = [&](const char* title, const char* line) {
      return ListTile({.title = Text(title, {.style = theme.titleMedium()}),
                       .subtitle = Text(line)});
    };
    // The two tiles share a key, so the row can be found in either state; only the one for "Not
    // set up" has a button.
    Widget authenticator =
        mfaEnabled_
            ? ListTile({.key = ValueKey("authenticator-status"),
                        .leading = Icon(kVerifiedUser, {.color = theme.success()}),
                        .title = Text("Authenticator enabled"),
                        .subtitle = Text("Codes from your authenticator app are required at sign-in."),
                        .trailing = Icon(Icons::check_circle, {.color = theme.success()})})
            : ListTile({.key = ValueKey("authenticator-status"),
                        .leading = Icon(kSecurity, {.color = theme.secondaryText()}),
                        .title = Text("Not set up"),
                        .subtitle = Text("Opens Google / Microsoft Authenticator (or another TOTP "
                                         "app) on this phone."),
                        .trailing = FilledButton({.key = ValueKey("setup-mfa"),
                                                  .onPressed = [this] { (void)_setupMfa(); },
                                                  .child = Text("Set up")})});
    // The line under the switch: a hint when biometrics are available and on, nothing when
    // available and off, and the reason when unavailable. An empty reason from the service is
    // replaced by a fixed text.
    std::optional<std::string> second;
    if (biometricsAvailable_) {
      if (biometricOn_) second = "After you sign out, use Sign in with biometrics on the login screen.";
    } else {
      const auto& reason = BiometricAuthService::instance().lastError();
      second = reason && !reason->empty() ? *reason : "Not available on this device";
    }
    // One condition rules the switch, the row's tap and its enabled look, so they can't disagree.
    // It is false without biometrics and while a change is running. The switch still shows
    // biometricOn_ when it can't be flipped.
    const bool canFlip = biometricsAvailable_ && !switching_;
    Widget biometric = ListTile({
        .key = ValueKey("biometric-row"),
        .title = Text("Biometric sign-in"),
        .subtitle = second ? Text(*second, {.key = ValueKey("biometric-line")}) : Widget(),
        .trailing = Switch({.key = ValueKey("biometric-switch"),
                            .value = biometricOn_,
                            .onChanged = canFlip ? std::function<void(bool)>([this](bool on) {
                              (void)_toggleBiometric(on);
                            })
                                                 : std::function<void(bool)>()}),
        .enabled = canFlip,
        .onTap = canFlip ? std::function<void()>([this] { (void)_toggleBiometric(!biometricOn_); })
                         : std::function<void()>(),
    });
    return ListView({.key = ValueKey("security-list"),
                     .padding = EdgeInsets::symmetric(8, 0),
                     .children = {heading("Authenticator app",
                                          "Add a second factor with Google Authenticator or "
                                          "similar apps."),
                                  authenticator, Divider(),
                                  heading("Biometric unlock",
                                          "Use Face ID, fingerprint, or device PIN to sign in "
                                          "faster on this device."),
                                  biometric}});
  }

  void snack(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Reads the sources one after another into locals and applies them together at the end, so the
  // screen doesn't show a half-updated mix.
  Task<> _load() {
    auto& bio = BiometricAuthService::instance();
    const bool mfa = co_await actions_.hasVerifiedTotp();
    const bool available = co_await bio.canCheckBiometrics();
    // A device store that cannot be read counts as nothing kept there.
    bool local = false, stored = false;
    try {
      local = co_await bio.isLocalPreferenceEnabled();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("SecuritySettingsScreen._load preference: ") + e.what());
    }
    try {
      stored = co_await bio.hasStoredSession();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("SecuritySettingsScreen._load storage: ") + e.what());
    }
    bool remote = false;
    try {
      remote = co_await actions_.remoteBiometricPreference();
    } catch (...) {
      remote = false;
    }
    // The screen may have been closed during the awaits above, and setState needs a mounted state.
    if (!mounted()) co_return;
    setState([&] {
      mfaEnabled_ = mfa;
      biometricsAvailable_ = available;
      // The device's own choice is enough by itself. The choice from another device counts only if
      // this one holds a stored session: with local false and remote true, the switch is on when
      // stored is true and off when it is false.
      biometricOn_ = local || (remote && stored);
      loading_ = false;
    });
  }

  Task<> _setupMfa() {
    auto done = co_await actions_.enrollAuthenticator(context());
    // A dialog closed without a result counts as not done, so nothing is loaded again.
    if (!mounted() || !done.value_or(false)) co_return;
    co_await _load();
  }

  // Turning off needs no biometric prompt; turning on asks for one first and stores the session
  // only after it succeeds. The switch isn't moved here: _load sets it from what was actually
  // stored.
  Task<> _toggleBiometric(bool on) {
    auto& bio = BiometricAuthService::instance();
    // Set before the first await, so the rebuilt row ignores further taps while the prompt or the
    // store is at work.
    setState([&] { switching_ = true; });
    try {
      if (!on) {
        co_await bio.disable();
        co_await _load();
      } else if (co_await bio.authenticate("Enable biometric unlock for Baltrune")) {
        co_await bio.enableForCurrentSession();
        co_await _load();
      } else if (mounted()) {
        const auto& reason = bio.lastError();
        snack(reason && !reason->empty() ? *reason : "Biometric authentication failed.");
      }
    } catch (const std::exception& e) {
      if (mounted()) snack(e.what());
    }
    // Reached after success, refusal and a caught error alike, so the row can be used again if
    // biometrics are available.
    if (mounted()) setState([&] { switching_ = false; });
  }

  SecuritySettingsActions actions_;
  // loading_ starts true so that the first build, which can come before the load ends, draws the
  // spinner and not the false defaults.
  bool loading_ = true, mfaEnabled_ = false, biometricsAvailable_ = false, biometricOn_ = false,
       switching_ = false;
};

}  // namespace

SecuritySettingsScreen::SecuritySettingsScreen(SecuritySettingsActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> SecuritySettingsScreen::createState() const {
  return std::make_shared<SecuritySettingsScreenState>();
}

}  // namespace app
