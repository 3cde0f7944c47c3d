#include "app/services/photos/photo_provider_instances.h"

#include <string>

#include "app/services/photos/apple_photos_service.h"
#include "app/services/photos/google_drive_service.h"
#include "app/services/photos/google_photos_service.h"
#include "app/services/photos/immich_service.h"
#include "app/services/photos/onedrive_service.h"

namespace app {

namespace {

// Stands in for a store whose provider is not part of this build: it keeps nothing and says so.
class MissingPhotoStore : public PhotoStorageProvider {
 public:
  explicit MissingPhotoStore(PhotoStorageProviderType type) : type_(type) {}
  PhotoStorageProviderType type() const override { return type_; }
  std::optional<std::string> configurationBlocker() const override { return unavailable(); }
  std::optional<std::string> lastError() const override { return unavailable(); }
  base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload) override {
    co_return std::nullopt;
  }

 private:
  std::string unavailable() const {
    return std::string(photoStorageProviderDisplayName(type_)) + " is not available in this build.";
  }
  PhotoStorageProviderType type_;
};

PhotoStorageProvider& missing(PhotoStorageProviderType type) {
  static auto* stores =
      new MissingPhotoStore[4]{MissingPhotoStore(PhotoStorageProviderType::googleDrive),
                               MissingPhotoStore(PhotoStorageProviderType::googlePhotos),
                               MissingPhotoStore(PhotoStorageProviderType::oneDrive),
                               MissingPhotoStore(PhotoStorageProviderType::immich)};
  return stores[static_cast<int>(type)];
}

PhotoStorageProvider*& overrideOf(PhotoStorageProviderType type) {
  static PhotoStorageProvider* overrides[kPhotoStorageProviderTypes.size()] = {};
  return overrides[static_cast<int>(type)];
}

}  // namespace

void overridePhotoStorageProvider(PhotoStorageProviderType type, PhotoStorageProvider* store) {
  overrideOf(type) = store;
}

PhotoStorageProvider& photoStorageProviderFor(PhotoStorageProviderType type) {
  if (PhotoStorageProvider* store = overrideOf(type)) return *store;
  switch (type) {
    case PhotoStorageProviderType::applePhotos:
      return ApplePhotosService::instance();
    case PhotoStorageProviderType::googleDrive:
      return GoogleDriveService::instance();
    case PhotoStorageProviderType::googlePhotos:
      return GooglePhotosService::instance();
    case PhotoStorageProviderType::oneDrive:
      return OneDriveService::instance();
    case PhotoStorageProviderType::immich:
      return ImmichService::instance();
  }
  return missing(PhotoStorageProviderType::googleDrive);
}

}  // namespace app
