// Connecting a personal Google Photos library as the store of the photos this user adds, and the
// Google Cloud set-up a build needs for it.
#pragma once

#include "engine/core/widget.h"

namespace app {

class GooglePhotosConnectScreen : public ui::StatefulWidget {
 public:
  GooglePhotosConnectScreen() = default;
  std::shared_ptr<ui::StateBase> createState() const override;

  static constexpr const char* kCloudConsoleUrl =
      "https://console.cloud.google.com/apis/library/photoslibrary.googleapis.com";
};

}  // namespace app
