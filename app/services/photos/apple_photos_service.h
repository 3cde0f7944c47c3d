// Apple Photos cannot be reached from the desktop: a store that can be chosen but keeps nothing.
#pragma once

#include "app/services/photos/photo_storage_provider.h"

namespace app {

class ApplePhotosService : public PhotoStorageProvider {
 public:
  static ApplePhotosService& instance();

  PhotoStorageProviderType type() const override { return PhotoStorageProviderType::applePhotos; }
  // Stores nothing and records no row.
  base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload upload) override;
};

}  // namespace app
