// The platform's protected key/value store (the desktop keyring in the app). Errors (no keyring,
// locked, refused) reach the caller as failed futures.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"

namespace app {

class SecureStorage {
 public:
  virtual ~SecureStorage() = default;
  virtual base::Future<std::optional<std::string>> read(const std::string& key) = 0;
  virtual base::Future<void> write(const std::string& key, const std::string& value) = 0;
  virtual base::Future<void> remove(const std::string& key) = 0;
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
