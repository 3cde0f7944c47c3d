// Biometric unlock: one backend session kept in secure storage, restored after the device's
// biometric check, plus the on/off choice on the device and in the user's backend preferences.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/backend/supabase/secure_storage.h"
#include "base/future.h"
#include "platform/device/biometrics.h"

namespace app {

class BiometricAuthService {
 public:
  static constexpr const char* kRefreshTokenKey = "biometric_refresh_token";
  static constexpr const char* kUserIdKey = "biometric_user_id";
  static constexpr const char* kEnabledPreferenceKey = "baltrune_biometric_unlock_enabled";

  static BiometricAuthService& instance();

  // Both default on first use: fprintd, and the keyring through the secure-storage channel.
  void setBiometrics(std::shared_ptr<device::Biometrics> biometrics);
  void setStorage(std::shared_ptr<SecureStorage> storage);

  base::Future<bool> hasStoredSession();
  base::Future<bool> isLocalPreferenceEnabled();
  // A kept token and the feature on here or in the user's backend preferences (which then
  // switches it on here too).
  base::Future<bool> isUnlockEnabled();

  // Never fail: false, with the reason in lastError().
  base::Future<bool> canCheckBiometrics();
  base::Future<bool> authenticate(const std::string& reason);

  // Keeps the current backend session; std::logic_error "No active session to protect." without
  // one.
  base::Future<void> enableForCurrentSession();
  base::Future<void> disable();
  base::Future<void> clearStoredSession();
  // Sets the backend session from the kept token; a token the backend refuses is forgotten.
  base::Future<bool> restoreSession();
  // After the backend issued new tokens: keeps the kept token current, for its own user only.
  base::Future<void> refreshStoredSessionIfEnabled();

  const std::optional<std::string>& lastError() const { return lastError_; }

 private:
  BiometricAuthService() = default;
  device::Biometrics& biometrics();
  SecureStorage& storage();
  base::Future<void> setLocalPreference();
  base::Future<void> writeSession(std::string refreshToken, std::string userId);

  std::shared_ptr<device::Biometrics> biometrics_;
  std::shared_ptr<SecureStorage> storage_;
  std::optional<std::string> lastError_;
};

}  // namespace app
