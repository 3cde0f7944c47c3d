// The backend endpoint in force (base URL and anonymous key): the hosted default, or a
// self-hosted pair kept encrypted in secure storage. Also checks and probes an entered address.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/backend/supabase/secure_storage.h"
#include "base/clock.h"
#include "base/future.h"

namespace app {

class SupabaseConfigService {
 public:
  static constexpr const char* kConfigKey = "encrypted_supabase_config";
  static constexpr const char* kIvKey = "supabase_config_iv";

  static SupabaseConfigService& instance();

  // The hosted backend, fixed when the app is built.
  static std::string defaultUrl();
  static std::string defaultAnonKey();

  // Where the pair is kept; the app sets the keyring-backed store at start-up.
  void setStorage(std::shared_ptr<SecureStorage> storage) { storage_ = std::move(storage); }
  // The same store, for other secrets of the device (null until set).
  const std::shared_ptr<SecureStorage>& secureStorage() const { return storage_; }

  const std::optional<std::string>& url() const { return url_; }
  const std::optional<std::string>& anonKey() const { return anonKey_; }

  // Never fails: a missing, unreadable or damaged stored pair gives the default.
  base::Future<void> loadConfig();
  // Storage errors reach the caller.
  base::Future<void> saveConfig(const std::string& url, const std::string& anonKey);
  base::Future<void> resetToDefault();
  bool isCustomConfig() const;

  // Null when the address is acceptable, else the message to show.
  static std::optional<std::string> validateInstanceUrl(const std::optional<std::string>& url);
  static std::optional<std::string> healthUri(const std::string& url);
  // Null when the backend answered its health check with 200, else what went wrong. Never fails.
  static base::Future<std::optional<std::string>> probeInstance(
      std::string url, std::string anonKey, base::Duration timeLimit = std::chrono::seconds(10));

  // The stored form of a pair and back, open to tests. decrypt throws on any damage.
  struct Sealed {
    std::string config;  // Base64(key) "::" Base64(ciphertext)
    std::string iv;      // Base64(initialisation vector)
  };
  static Sealed seal(const std::string& url, const std::string& anonKey);
  static std::string unseal(const std::string& config, const std::string& iv);

 private:
  SupabaseConfigService() = default;
  SecureStorage& storage();
  void useDefault();

  std::shared_ptr<SecureStorage> storage_;
  std::optional<std::string> url_;
  std::optional<std::string> anonKey_;
};

}  // namespace app
