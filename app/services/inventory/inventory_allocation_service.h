// Stock reserved for open work: each material line of an open job and the unshipped rest of each
// line of an open sales order. A rebuild replaces every open reservation of its kind at once, in
// one backend transaction.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct InventoryAllocation {
  std::int64_t id = 0;
  std::int64_t partId = 0;
  double quantity = 0;
  std::optional<std::string> sourceType;  // "job" or "sales_order"
  std::optional<std::int64_t> sourceId;
  std::optional<std::string> status;  // "open" or "cancelled"
  std::optional<base::DateTime> needBy;
  std::optional<std::string> notes;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;

  // Throws std::invalid_argument when `id` or `part_id` is not an integer or `quantity` is not a
  // number; an unreadable need-by date reads as none.
  static InventoryAllocation fromMap(const base::Json& row);
};

class InventoryAllocationService {
 public:
  static InventoryAllocationService& instance();

  // The organization's open allocations, latest need-by first, undated last; empty without one.
  base::Future<std::vector<InventoryAllocation>> listOpen();
  // The open quantity per part.
  base::Future<std::map<std::int64_t, double>> openQtyByPart();
  // Reserves a quantity; fails with "Organization required" without an organization. The need-by
  // is the date of the given time as it reads in its own zone.
  base::Future<InventoryAllocation> allocate(std::int64_t partId, double quantity,
                                             const std::string& sourceType, std::int64_t sourceId,
                                             std::optional<base::DateTime> needBy = std::nullopt,
                                             std::optional<std::string> notes = std::nullopt);
  // The number of allocations made; 0 without an organization.
  base::Future<int> syncFromOpenJobs();
  base::Future<int> syncFromOpenSalesOrders();
};

}  // namespace app
