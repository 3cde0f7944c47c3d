// Where job photos are stored: the provider chosen for this device or organization.
#pragma once

#include <string>

#include "app/models/job_photo.h"
#include "base/future.h"

namespace app {

class JobAttachmentService {
 public:
  static constexpr const char* kPreferredProviderKey = "preferred_photo_storage_provider";
  static JobAttachmentService& instance();

  // The organization's provider when one is set, else this device's preference, else Google
  // Drive.
  base::Future<void> loadPreferredProvider();
  PhotoStorageProviderType currentProvider() const { return provider_; }

 private:
  PhotoStorageProviderType provider_ = PhotoStorageProviderType::googleDrive;
};

}  // namespace app
