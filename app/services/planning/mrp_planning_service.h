// Material planning for the current organization, computed on demand and never stored: what open
// builds and stock allocations still need bought, a what-if for building N of one assembly, the
// purchase-order lines still to come, and one purchase request covering every shortage.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/time.h"

namespace app {

struct MrpRequirementLine {
  std::int64_t partId = 0;
  std::string partNumber;  // "#" and the id when the source has none
  std::string description;
  double gross = 0;
  double onHand = 0;
  double onOrder = 0;  // in stock units
  double allocated = 0;
  double netShort = 0;  // never below 0
  std::optional<base::DateTime> needBy;

  bool isShort() const { return netShort > 0; }
};

struct PartsOnOrderLine {
  std::string poNumber;  // "PO-" and the id when the order has none
  std::optional<std::int64_t> partId;
  std::string partLabel;  // the part number, "#" and the id, or "—" for a free-text line
  std::string description;
  double ordered = 0;  // in the order's own units
  double received = 0;
  std::optional<base::DateTime> expectedDelivery;
  std::optional<std::string> supplierName;

  double remaining() const { return ordered - received > 0 ? ordered - received : 0; }
  // From the day after the expected delivery date, while something is still to come.
  bool overdueOn(const base::DateTime& today) const;
  bool overdue() const { return overdueOn(base::DateTime::now()); }
};

class MrpPlanningService {
 public:
  static MrpPlanningService& instance();

  // Refreshes the organization's stock allocations of open sales orders and jobs first. Short
  // lines first, most short first; empty without an organization. Failures reach the caller,
  // except that of the job allocations.
  base::Future<std::vector<MrpRequirementLine>> regenerateMrp();
  // Building `quantity` of the BOM on top of today's allocations; empty for 0 or less, without
  // reading anything.
  base::Future<std::vector<MrpRequirementLine>> whatIfBuild(std::int64_t bomId, double quantity);
  // Overdue lines first, then by PO number.
  base::Future<std::vector<PartsOnOrderLine>> partsOnOrder();
  // The id of one pending purchase request for every shortage of the aging report and of the
  // requirements, or none when nothing is short.
  base::Future<std::optional<std::int64_t>> generatePurchaseRequestFromShortages(
      std::optional<std::string> notes = std::nullopt);

  // Still to come on open purchase orders, per part, in stock units.
  base::Future<std::map<std::int64_t, double>> _qtyOnOrderByPart();

 private:
  MrpPlanningService() = default;
};

}  // namespace app
