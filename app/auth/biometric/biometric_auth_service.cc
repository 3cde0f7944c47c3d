/*
 * Keeps a refresh token and its user id in secure storage and hands the token back to the backend
 * client to reopen the session. Enabling stores both, then sets the device preference, then tries
 * to record the choice in the backend row; disabling clears the device first. Whether unlock is on
 * depends on the token, then on the device preference, and on the backend row only when that
 * preference is off. The biometric prompt is a separate step: restoreSession does not ask for it,
 * so the caller has to run authenticate beforehand.
 */
#include "app/auth/biometric/biometric_auth_service.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/database/tables/user_notification_preferences.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_state.h"
#include "base/debug_log.h"
#include "platform/http/http_client.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

constexpr const char* kColumn = "biometric_unlock_enabled";

// Known codes win over the platform's own message. An unknown code shows that message, or the code
// itself when the message is empty: code Odd then gives "Biometric error (Odd)."
std::string errorSentence(const device::BiometricError& e) {
  const std::string& code = e.code();
  if (code == "no_fragment_activity")
    return "This build cannot show the biometric prompt. Update the app and try again.";
  if (code == "NotAvailable" || code == "PasscodeNotSet")
    return "Set a screen lock (PIN/pattern/password) in system settings, then try again.";
  if (code == "NotEnrolled") return "Add a fingerprint or face in system settings, then try again.";
  if (code == "LockedOut" || code == "PermanentlyLockedOut")
    return "Biometrics are locked. Unlock the device with your PIN, then try again.";
  const std::string message = e.what();
  if (!message.empty()) return message;
  return "Biometric error (" + code + ").";
}

// The user's notification-preference row holds the cross-device choice. The row is read as the
// one with the user's id, as every reader of these preferences does.
base::Future<std::optional<UserNotificationPreferencesRow>> remotePreferences(std::string userId) {
  auto rows = co_await UserNotificationPreferencesTable().queryRows(
      [userId](supabase::PostgrestQuery q) { return q.eq("user_id", userId); }, 1);
  if (rows.empty()) co_return std::nullopt;
  co_return rows.front();
}

base::Future<bool> remoteUnlockEnabled() {
  auto user = SupaLoom::client()->auth().currentUser();
  if (!user) co_return false;
  auto row = co_await remotePreferences(user->id);
  co_return row && row->biometricUnlockEnabled();
}

// Updates the user's row when there is one and inserts it otherwise. Only the insert needs an
// organization, so a user who already has a row can change the choice without one. Throws when
// signed out or when a new row has no organization to belong to; enabling and disabling both
// absorb that.
base::Future<void> saveRemoteUnlockEnabled(bool enabled) {
  auto user = SupaLoom::client()->auth().currentUser();
  if (!user) throw std::logic_error("Must be signed in.");
  const std::string userId = user->id;
  auto row = co_await remotePreferences(userId);
  UserNotificationPreferencesTable table;
  if (row) {
    co_await table.update({{kColumn, enabled}}, [userId](supabase::PostgrestQuery q) {
      return q.eq("user_id", userId);
    });
    co_return;
  }
  // The signed-in organization, as the auth service mirrors it into the app state.
  const auto org = WxAppState::instance().organizationId;
  if (!org || org->empty()) throw std::runtime_error("no organization to keep the preference in");
  co_await table.insert({{"organization_id", *org}, {"user_id", userId}, {kColumn, enabled}});
}

}  // namespace

BiometricAuthService& BiometricAuthService::instance() {
  static BiometricAuthService service;
  return service;
}

void BiometricAuthService::setBiometrics(std::shared_ptr<device::Biometrics> biometrics) {
  biometrics_ = std::move(biometrics);
}

void BiometricAuthService::setStorage(std::shared_ptr<SecureStorage> storage) {
  storage_ = std::move(storage);
}

// Created on first use, so a test can put in its own before the default client exists. Setting
// null brings the default back on the next call.
device::Biometrics& BiometricAuthService::biometrics() {
  if (!biometrics_) biometrics_ = std::make_shared<device::FprintdBiometrics>();
  return *biometrics_;
}

SecureStorage& BiometricAuthService::storage() {
  if (!storage_) storage_ = std::make_shared<ChannelSecureStorage>();
  return *storage_;
}

base::Future<bool> BiometricAuthService::hasStoredSession() {
  auto token = co_await storage().read(kRefreshTokenKey);
  co_return token && !token->empty();
}

base::Future<bool> BiometricAuthService::isLocalPreferenceEnabled() {
  auto store = co_await prefs::Preferences::getInstance();
  co_return store->getBool(kEnabledPreferenceKey).value_or(false);
}

base::Future<void> BiometricAuthService::setLocalPreference() {
  auto store = co_await prefs::Preferences::getInstance();
  co_await store->setBool(kEnabledPreferenceKey, true);
}

// A storage failure passes to the caller; only the backend question may fail quietly, which counts
// as off. A backend yes is copied to the device preference, and while that is on the backend is
// not asked again.
base::Future<bool> BiometricAuthService::isUnlockEnabled() {
  if (!co_await hasStoredSession()) co_return false;
  if (co_await isLocalPreferenceEnabled()) co_return true;
  bool remote = false;
  try {
    remote = co_await remoteUnlockEnabled();
  } catch (...) {
    // The backend may be out of reach; the device answer stands.
  }
  if (!remote) co_return false;
  co_await setLocalPreference();
  co_return true;
}

// Support is asked before enrolment, as an unsupported device needs a different sentence. The
// reason is cleared first and set on each path that answers false.
base::Future<bool> BiometricAuthService::canCheckBiometrics() {
  lastError_.reset();
  try {
    if (!co_await biometrics().isDeviceSupported()) {
      lastError_ = "This device does not support biometric unlock.";
      co_return false;
    }
    const bool enrolled = co_await biometrics().canCheckBiometrics();
    if (!enrolled) lastError_ = "No fingerprint or face unlock is enrolled in system settings.";
    co_return enrolled;
  } catch (const device::BiometricError& e) {
    lastError_ = errorSentence(e);
    base::debugConsole(std::string("BiometricAuthService.canCheckBiometrics: ") + e.what());
  } catch (const std::exception& e) {
    lastError_ = std::string("Biometrics unavailable: ") + e.what();
    base::debugConsole(std::string("BiometricAuthService.canCheckBiometrics: ") + e.what());
  }
  co_return false;
}

base::Future<bool> BiometricAuthService::authenticate(const std::string& reason) {
  lastError_.reset();
  device::BiometricPromptOptions options;
  options.useErrorDialogs = true;
  options.stickyAuth = true;
  options.sensitiveTransaction = true;
  options.biometricOnly = false;
  try {
    const bool passed = co_await biometrics().authenticate(reason, options);
    if (!passed) lastError_ = "Authentication was cancelled or did not succeed.";
    co_return passed;
  } catch (const device::BiometricError& e) {
    lastError_ = errorSentence(e);
    base::debugConsole(std::string("BiometricAuthService.authenticate: ") + e.what());
  } catch (const std::exception& e) {
    lastError_ = std::string("Biometric authentication failed: ") + e.what();
    base::debugConsole(std::string("BiometricAuthService.authenticate: ") + e.what());
  }
  co_return false;
}

base::Future<void> BiometricAuthService::writeSession(std::string refreshToken,
                                                      std::string userId) {
  co_await storage().write(kRefreshTokenKey, refreshToken);
  co_await storage().write(kUserIdKey, userId);
}

// The token is written before the preference is switched on, so a storage failure does not turn
// the feature on. A failed write of the backend row is only logged: the device copy alone is
// enough for unlocking here.
base::Future<void> BiometricAuthService::enableForCurrentSession() {
  const auto& session = SupaLoom::client()->auth().currentSession();
  // Checked before the first write, so a refused call changes nothing.
  if (!session || session->user.id.empty() || session->refreshToken.empty())
    throw std::logic_error("No active session to protect.");
  co_await writeSession(session->refreshToken, session->user.id);
  co_await setLocalPreference();
  try {
    co_await saveRemoteUnlockEnabled(true);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("BiometricAuthService remote prefs upsert: ") + e.what());
  }
}

base::Future<void> BiometricAuthService::disable() {
  // Awaited outside the try, so a failure to forget the token reaches the caller, unlike a failure
  // of the backend copy.
  co_await clearStoredSession();
  try {
    co_await saveRemoteUnlockEnabled(false);
  } catch (...) {
    // Off on this device is what the user asked for; the backend copy catches up next time.
  }
}

// The token goes first: isUnlockEnabled answers false without it, so unlock is already off if a
// later removal throws.
base::Future<void> BiometricAuthService::clearStoredSession() {
  co_await storage().remove(kRefreshTokenKey);
  co_await storage().remove(kUserIdKey);
  auto store = co_await prefs::Preferences::getInstance();
  co_await store->remove(kEnabledPreferenceKey);
}

base::Future<bool> BiometricAuthService::restoreSession() {
  auto token = co_await storage().read(kRefreshTokenKey);
  if (!token || token->empty()) co_return false;
  // A flag carries the verdict out of the handlers because C++ does not allow co_await inside a
  // catch block, and forgetting the token has to be awaited.
  bool refused = true;
  try {
    auto reply = co_await SupaLoom::client()->auth().setSession(*token);
    co_return reply.session.has_value();
  } catch (const http::HttpError& e) {
    // Offline is not a verdict on the token: it is kept for the next try.
    refused = false;
    base::debugConsole(std::string("BiometricAuthService.restoreSession: ") + e.what());
  } catch (const supabase::AuthException& e) {
    // A status of 500 or more speaks of the backend, not of the token: 400 clears the kept
    // session, 503 keeps it. An auth error without a status counts as a refusal.
    refused = !e.status() || *e.status() < 500;
    base::debugConsole(std::string("BiometricAuthService.restoreSession: ") + e.what());
  } catch (const std::exception& e) {
    base::debugConsole(std::string("BiometricAuthService.restoreSession: ") + e.what());
  }
  // A token the backend refused will not work later either.
  if (refused) co_await clearStoredSession();
  co_return false;
}

// Goes by the device preference and not the backend one, so with the feature off here no token is
// stored. A missing or empty kept user id means no owner, and the current session then takes the
// place.
base::Future<void> BiometricAuthService::refreshStoredSessionIfEnabled() {
  if (!co_await isLocalPreferenceEnabled()) co_return;
  const auto& session = SupaLoom::client()->auth().currentSession();
  if (!session || session->user.id.empty() || session->refreshToken.empty()) co_return;
  // Both are copied before the storage read suspends, as session only refers to the client's
  // current one, which may change meanwhile.
  const std::string userId = session->user.id;
  const std::string refreshToken = session->refreshToken;
  auto keptUser = co_await storage().read(kUserIdKey);
  // Only one session is kept per device: another user's sign-in leaves it alone.
  if (keptUser && !keptUser->empty() && *keptUser != userId) co_return;
  co_await writeSession(refreshToken, userId);
}

}  // namespace app
