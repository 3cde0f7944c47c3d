// "/roadside/:id": one roadside call as the dispatcher works it: where and how sure, safety
// alerts, what to ask and what to load, progress with a promised arrival, the caller, and the
// photos the customer sent and those of the linked job.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/widget.h"

namespace device {
class Geolocation;
}

namespace app {

// Keys: "roadside-detail-loading", "roadside-detail-gone", "roadside-detail-list",
// "roadside-detail-status", "roadside-detail-alert-<n>", "roadside-detail-location",
// "roadside-detail-fix", "roadside-detail-navigate", "roadside-detail-pin", "roadside-detail-eta",
// "roadside-detail-status-<wire>", "roadside-detail-gaps", "roadside-detail-reminders",
// "roadside-detail-caller", "roadside-detail-phone", "roadside-detail-copy",
// "roadside-detail-notes"; photo strips "roadside-customer-photos", "roadside-before-photos",
// "roadside-after-photos".
class RoadsideCallDetailScreen : public ui::StatefulWidget {
 public:
  // Pinning reads this geolocation, else the device's own.
  explicit RoadsideCallDetailScreen(std::int64_t callId, device::Geolocation* geolocation = nullptr,
                                    ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  std::int64_t callId;
  device::Geolocation* geolocation;
};

}  // namespace app
