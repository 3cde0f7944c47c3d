// The platform's protected key/value store (the desktop keyring in the app). Errors (no keyring,
// locked, refused) reach the caller as failed futures.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/channels/method_channel.h"

namespace app {

class SecureStorage {
 public:
  virtual ~SecureStorage() = default;
  virtual base::Future<std::optional<std::string>> read(const std::string& key) = 0;
  virtual base::Future<void> write(const std::string& key, const std::string& value) = 0;
  virtual base::Future<void> remove(const std::string& key) = 0;
};

// The desktop keyring through the secure-storage plugin's channel. The plugin's error codes
// ("no_keyring", "locked", "failed") arrive as ui::PlatformException.
class ChannelSecureStorage : public SecureStorage {
 public:
  static constexpr char kChannel[] = "baltrune/secure_storage";
  // Without an endpoint the channel uses the app's (set at the entry point).
  explicit ChannelSecureStorage(ui::MessageEndpoint* endpoint = nullptr);

  base::Future<std::optional<std::string>> read(const std::string& key) override;
  base::Future<void> write(const std::string& key, const std::string& value) override;
  base::Future<void> remove(const std::string& key) override;

 private:
  ui::MethodChannel channel_;
};

// For headless tests; `failWith` makes every call fail as a locked keyring would.
class InMemorySecureStorage : public SecureStorage {
 public:
  base::Future<std::optional<std::string>> read(const std::string& key) override;
  base::Future<void> write(const std::string& key, const std::string& value) override;
  base::Future<void> remove(const std::string& key) override;

  std::map<std::string, std::string>& entries() { return entries_; }
  std::optional<std::string> failWith;

 private:
  std::map<std::string, std::string> entries_;
};

}  // namespace app
