// Connecting the user's own OneDrive as the job-photo store, checking it, signing out, and one
// test photo into a job folder.
#pragma once

#include "engine/core/widget.h"

namespace app {

class OneDriveConnectScreen : public ui::StatefulWidget {
 public:
  OneDriveConnectScreen() = default;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
