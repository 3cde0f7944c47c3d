// "/roadside": the dispatcher's roadside calls, newest first, with who is waiting and for how
// long, the promised arrival, safety alerts and the first thing still to find out.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace device {
class Geolocation;
}

namespace app {

// Keys: "roadside-loading", "roadside-empty", "roadside-list", "roadside-waiting-header",
// "roadside-toggle-closed", "roadside-refresh", "roadside-take-call", each card
// "roadside-call-<id>" with "roadside-call-waiting", "roadside-call-gap", "roadside-call-map",
// "roadside-call-phone" and "roadside-call-photos" inside it.
class RoadsideBoardScreen : public ui::StatefulWidget {
 public:
  // The intake sheet's position comes from this geolocation, else the device's own.
  explicit RoadsideBoardScreen(device::Geolocation* geolocation = nullptr, ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  device::Geolocation* geolocation;
};

}  // namespace app
