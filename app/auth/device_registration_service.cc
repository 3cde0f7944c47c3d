/*
 * Gives the installation one lasting id: a single flight runs the coroutine, which reads the store
 * and generates and writes a new id only when no usable text is found.
 */
#include "app/auth/device_registration_service.h"

#include <glib.h>

#include <memory>
#include <optional>

#include "platform/prefs/preferences.h"

namespace app {
namespace {

base::Future<std::string> readOrMakeDeviceId() {
  std::shared_ptr<prefs::Preferences> store = co_await prefs::Preferences::getInstance();
  std::optional<std::string> stored;
  try {
    stored = store->getString(DeviceRegistrationService::kDeviceIdKey);
  } catch (const prefs::PreferenceTypeError&) {
    // A value that is not text is no id; it is replaced below.
  }
  if (stored && !stored->empty()) co_return *stored;
  gchar* uuid = g_uuid_string_random();
  std::string id(uuid);
  g_free(uuid);
  // Awaited before the id is returned, so no caller gets an id whose write failed.
  co_await store->setString(DeviceRegistrationService::kDeviceIdKey, id);
  co_return id;
}

}  // namespace

DeviceRegistrationService& DeviceRegistrationService::instance() {
  static auto* service = new DeviceRegistrationService();
  return *service;
}

base::Future<std::string> DeviceRegistrationService::getDeviceId() {
  return flight_.run([] { return readOrMakeDeviceId(); });
}

}  // namespace app
