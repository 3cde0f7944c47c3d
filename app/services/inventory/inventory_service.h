// Where the organization keeps stock, and every change of it: receipts, issues, counted
// quantities and transfers. Each change is one backend procedure, all or nothing, queued behind
// the other changes of the same part, so two at once cannot both take the last units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "base/future.h"

namespace app {

// The optional values of a receipt. A missing unit cost takes the part's catalog cost.
struct ReceiptDetails {
  std::optional<std::string> barcode;
  std::optional<std::int64_t> buildOrderId;
  std::optional<std::string> expiryDate;  // YYYY-MM-DD
  std::optional<std::string> lotNumber;
  std::optional<std::string> notes;
  std::optional<std::int64_t> purchaseOrderId;
  std::optional<std::int64_t> purchaseOrderItemId;
  std::optional<std::string> serialNumber;
  std::string sourceType = "manual_receive";  // "po_receive", "build_fg", "chassis_receive"
  std::optional<std::int64_t> supplierId;
  std::optional<double> unitCost;
};

struct InventoryIssueResult {
  std::optional<std::string> error;
  double unitCost = 0;  // the first-in, first-out average of the units issued
  std::optional<std::int64_t> lotId;
};

class InventoryService {
 public:
  static InventoryService& instance();

  // The number of active locations; an organization that has none gets a "Warehouse" and a
  // "Service Truck" (and 2). 0 without an organization.
  base::Future<int> ensureDefaultLocations();
  // The same made sure of, answered as the active locations (as listLocations gives them): an
  // organization that has some needs one read.
  base::Future<std::vector<StorageLocationsRow>> defaultedLocations();
  // The organization's active locations by name descending, unnamed last; empty without one.
  base::Future<std::vector<StorageLocationsRow>> listLocations();
  // The new location's id (name trimmed); none, and nothing written, without an organization or
  // when the trimmed name is empty or already names one of its locations.
  base::Future<std::optional<std::int64_t>> createLocation(
      const std::string& name, const std::string& locationType = "other");
  // Sets (or, with none, clears) the location's custodian. "Not signed in." without an
  // organization; another organization's location is left alone.
  base::Future<std::optional<std::string>> setLocationCustodian(
      std::optional<std::string> custodianUserId, std::int64_t locationId);
  // The organization's 25 latest moves, newest first; empty without one.
  base::Future<std::vector<InventoryMovesRow>> recentMoves();
  // Moves the part's stock between two of the organization's locations in one backend
  // transaction: a fraction is rounded once and that whole amount is moved. Answers the
  // refusal's text, or none when the stock moved; backend failures reach the caller.
  base::Future<std::optional<std::string>> transferInventory(
      std::int64_t fromLocationId, std::int64_t partId, std::int64_t toLocationId, double quantity,
      std::optional<std::string> barcode = std::nullopt,
      std::optional<std::int64_t> jobId = std::nullopt,
      std::optional<std::string> notes = std::nullopt);

  // Receives units into a location: stock, lot, purchase record, move and cost layer together.
  // The location's stock stays whole; everything else records the quantity as given. Answers
  // the refusal's text or none; backend failures reach the caller.
  base::Future<std::optional<std::string>> receiveInventory(std::int64_t locationId,
                                                            std::int64_t partId, double quantity,
                                                            ReceiptDetails details = {});
  // Issues units out of a location, drawing the quantity as given from the oldest cost layers
  // first; only the location's stock is rounded.
  base::Future<InventoryIssueResult> issueInventory(
      std::int64_t locationId, std::optional<std::string> notes, std::int64_t partId,
      std::optional<std::string> serialNumber, double quantity,
      std::optional<std::int64_t> buildOrderMaterialId = std::nullopt,
      std::optional<std::string> lotNumber = std::nullopt);
  // Sets the part's stock at a location to a counted figure, journalling the difference.
  base::Future<std::optional<std::string>> setQuantityAtLocation(std::int64_t locationId,
                                                                 std::optional<std::string> notes,
                                                                 std::int64_t partId,
                                                                 double quantity);

  // The lot and serial rules of a part's tracking mode ("none", "lot", "serial").
  static std::optional<std::string> validateTracking(bool receiving,
                                                     const std::optional<std::string>& lotNumber,
                                                     const std::optional<std::string>& serialNumber,
                                                     const std::string& trackingMode,
                                                     double quantity);
};

}  // namespace app
