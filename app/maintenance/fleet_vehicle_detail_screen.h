// The page of one fleet vehicle or trailer: its facts and meter reminder, its expenses and its
// maintenance schedules; where a service is marked done, a schedule added or removed, and an
// expense logged or connected to a schedule.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/widget.h"

namespace app {

class FleetVehicleDetailScreen : public ui::StatefulWidget {
 public:
  explicit FleetVehicleDetailScreen(std::int64_t vehicleId) : vehicleId(vehicleId) {}
  std::int64_t vehicleId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
