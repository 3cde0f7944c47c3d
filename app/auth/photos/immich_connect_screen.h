// The user's own Immich server as the job-photo store: address and API key tested, saved, and one
// test photo into a job album.
#pragma once

#include "engine/core/widget.h"

namespace app {

class ImmichConnectScreen : public ui::StatefulWidget {
 public:
  ImmichConnectScreen() = default;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
