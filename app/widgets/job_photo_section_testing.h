// What tests put in place of the Google Photos picker, whose selection happens in Google's page.
#pragma once

#include <functional>
#include <vector>

#include "app/services/photos/google_photos_service.h"
#include "base/future.h"

namespace app {

struct JobPhotoSectionHooks {
  std::function<base::Future<std::vector<PickedGooglePhoto>>()> pickGooglePhotos;

  static JobPhotoSectionHooks& forTesting();
};

}  // namespace app
