// Where job photos are stored: the provider chosen for this device or organization.
#pragma once

#include <string>

#include "base/future.h"

namespace app {

enum class PhotoStorageProvider { googleDrive, googlePhotos, oneDrive, immich, applePhotos };

class JobAttachmentService {
 public:
  static constexpr const char* kPreferredProviderKey = "preferred_photo_storage_provider";
  static JobAttachmentService& instance();

  // The organization's provider when one is set, else this device's preference, else Google
  // Drive.
  base::Future<void> loadPreferredProvider();
  PhotoStorageProvider currentProvider() const { return provider_; }

  static PhotoStorageProvider providerFromName(const std::string& name);

 private:
  PhotoStorageProvider provider_ = PhotoStorageProvider::googleDrive;
};

}  // namespace app
