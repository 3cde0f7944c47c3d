// Where the technicians who share their position were last seen, on a street map with a strip of
// cards below it; and the switch with which a user shares their own device's position.
#pragma once

#include <functional>
#include <vector>

#include "app/services/location/location_tracking_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct TeamLocationScreenProps {
  ui::Key key;
  // Where the pins come from; none: LocationTrackingService.
  std::function<base::Future<std::vector<TechLocationPin>>()> loadPins;
};

class TeamLocationScreen : public ui::StatefulWidget {
 public:
  explicit TeamLocationScreen(TeamLocationScreenProps props = {})
      : StatefulWidget(props.key), props(std::move(props)) {}
  TeamLocationScreenProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// "Share my location": a list row over LocationTrackingService's switch.
class LocationSharingTile : public ui::StatefulWidget {
 public:
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
