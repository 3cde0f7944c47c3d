#include "app/services/foundation/local_cache_service.h"

#include <memory>

#include "platform/prefs/preferences.h"

namespace app {

LocalCacheService& LocalCacheService::instance() {
  static auto* service = new LocalCacheService();
  return *service;
}

bool LocalCacheService::keepsKey(const std::string& key) {
  return key == "preferred_photo_storage_provider" || key == "oskendel_device_id" ||
         key.starts_with("multi_session_");
}

base::Future<void> LocalCacheService::clearLocalPreferences() {
  std::shared_ptr<prefs::Preferences> store = co_await prefs::Preferences::getInstance();
  for (const std::string& key : store->getKeys()) {
    if (keepsKey(key)) continue;
    co_await store->remove(key);
  }
}

}  // namespace app
