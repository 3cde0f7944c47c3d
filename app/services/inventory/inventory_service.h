// Where the organization keeps stock, and moving a part's stock from one place to another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "base/future.h"

namespace app {

class InventoryService {
 public:
  static InventoryService& instance();

  // The number of active locations; an organization that has none gets a "Warehouse" and a
  // "Service Truck" (and 2). 0 without an organization.
  base::Future<int> ensureDefaultLocations();
  // The organization's active locations by name descending, unnamed last; empty without one.
  base::Future<std::vector<StorageLocationsRow>> listLocations();
  // The new location's id (name trimmed); none, and nothing written, without an organization.
  base::Future<std::optional<std::int64_t>> createLocation(
      const std::string& name, const std::string& locationType = "other");
  // Moves the part's stock between two of the organization's locations in one backend
  // transaction: a fraction is rounded once and that whole amount is moved. Answers the
  // refusal's text, or none when the stock moved; backend failures reach the caller.
  base::Future<std::optional<std::string>> transferInventory(
      std::int64_t fromLocationId, std::int64_t partId, std::int64_t toLocationId, double quantity,
      std::optional<std::string> barcode = std::nullopt,
      std::optional<std::int64_t> jobId = std::nullopt,
      std::optional<std::string> notes = std::nullopt);
};

}  // namespace app
