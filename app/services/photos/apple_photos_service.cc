/*
 * Answers each upload with none after a console note, so callers must expect no address and no
 * error from this store.
 */
#include "app/services/photos/apple_photos_service.h"

#include "base/debug_log.h"

namespace app {

ApplePhotosService& ApplePhotosService::instance() {
  static auto* service = new ApplePhotosService();
  return *service;
}

base::Future<std::optional<std::string>> ApplePhotosService::uploadJobPhoto(PhotoUpload) {
  base::debugConsole("Apple Photos is only available on iOS and macOS.");
  co_return std::nullopt;
}

}  // namespace app
