/*
 * Finds the store object for a photo store kind. A table of replacements is looked at first, and
 * when the kind's slot is empty the answer is the concrete service's own singleton. The table
 * holds plain pointers and owns nothing, so a replacement must outlive its time in the slot.
 */
#include "app/services/photos/photo_provider_instances.h"

#include "app/services/photos/apple_photos_service.h"
#include "app/services/photos/google_drive_service.h"
#include "app/services/photos/google_photos_service.h"
#include "app/services/photos/immich_service.h"
#include "app/services/photos/onedrive_service.h"

namespace app {

namespace {

// Returns the slot itself by reference, so one helper serves both reading and writing. The enum
// value is the index and is not checked, so the kinds must number from 0 up to the array's size
// without gaps.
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
  return GoogleDriveService::instance();  // every kind is named above
}

}  // namespace app
