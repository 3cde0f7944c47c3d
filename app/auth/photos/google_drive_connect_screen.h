// Where an administrator connects the organization's Google Drive folder for job photos and
// shares it, and where every user signs in to Google for it.
#pragma once

#include "engine/core/widget.h"

namespace app {

class GoogleDriveConnectScreen : public ui::StatefulWidget {
 public:
  GoogleDriveConnectScreen() = default;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
