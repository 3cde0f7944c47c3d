// Availability per part ("/inventory-availability"): stock plus what is on order, less the known
// demand and the safety stock, shortages first; shortages can be turned into a purchase request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/inventory/inventory_availability_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct InventoryAvailabilityActions {
  // Empty: the availability service.
  std::function<base::Future<std::vector<InventoryAvailabilityLine>>()> compute;
  // Empty: material planning's request from the shortages (its id, none when nothing is short).
  std::function<base::Future<std::optional<std::int64_t>>(std::string notes)> requestFromShortages;
};

// "On hand 10 · On order 5 · Safety 3 · Demand 12 · Avail 0", whole numbers; on order and safety
// only when above 0.
std::string availabilitySubtitle(const InventoryAvailabilityLine& line);

class InventoryAvailabilityWidget : public ui::StatefulWidget {
 public:
  explicit InventoryAvailabilityWidget(InventoryAvailabilityActions actions = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), actions(std::move(actions)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  InventoryAvailabilityActions actions;
};

// Keys: "availability-refresh", "availability-shortages-only", "availability-list", per row
// "availability-" + part id, and the button "availability-request".

}  // namespace app
