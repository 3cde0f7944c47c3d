// Wipes this device's preferences except those that identify the device and the saved accounts.
#pragma once

#include <string>

#include "base/future.h"

namespace app {

class LocalCacheService {
 public:
  static LocalCacheService& instance();
  static bool keepsKey(const std::string& key);
  // A failure of the preference store reaches the caller.
  base::Future<void> clearLocalPreferences();
};

}  // namespace app
