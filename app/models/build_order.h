// A build order as the build, pick-run and availability screens read it, with its material lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/time.h"
#include "platform/supabase/rows.h"

namespace app {

struct BuildOrder {
  std::int64_t id = 0;
  std::int64_t bomId = 0;  // 0 for a build without a BOM
  std::string orderNumber;
  double quantity = 0;
  std::string status = "draft";
  std::optional<base::DateTime> requiredDate;
  std::optional<std::string> bomName;
  std::optional<std::string> assemblyNumber;
  double materialCost = 0;
  double laborCost = 0;
  double wipTotal = 0;
  double estimatedMaterialCost = 0;
  double estimatedLaborCost = 0;
  std::optional<std::int64_t> finishedPartId;
  std::optional<base::DateTime> fgPostedAt;
  std::optional<double> fgUnitCost;
  std::optional<double> fgQty;
  std::optional<std::int64_t> clientId;
  std::optional<std::string> jobRef;
  std::optional<std::string> machineSerial;
  std::optional<std::string> customerName;
  std::optional<std::string> chassisVin;
  std::optional<std::int64_t> chassisPartId;
  std::optional<std::int64_t> chassisLotId;
  std::optional<int> chassisYear;
  std::optional<std::string> chassisMake;
  std::optional<std::string> chassisModel;
  std::optional<std::string> chassisTrim;
  std::optional<std::string> chassisColor;
  std::optional<base::DateTime> chassisReceivedAt;
  std::optional<base::DateTime> chassisIssuedAt;
  std::optional<std::string> machineId;

  // A `build_orders` row with its `assembly_boms` embed. Throws base::JsonTypeError without
  // id, order_number or quantity; dates that do not parse read as none.
  static BuildOrder fromMap(const base::Json& row);
  // The same, read in place from an answer's row.
  static BuildOrder fromRow(const supabase::Row& row);

  std::string statusLabel() const;
  bool hasChassis() const { return chassisVin && !chassisVin->empty(); }
  bool canReassignChassis() const { return hasChassis() && !chassisIssuedAt; }
  // Above zero when the build has cost more than its estimate.
  double totalVariance() const {
    return wipTotal - (estimatedMaterialCost + estimatedLaborCost);
  }
};

struct BuildMaterial {
  std::int64_t id = 0;
  std::int64_t buildOrderId = 0;
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;
  double requiredQty = 0;
  double availableQty = 0;
  double toPurchaseQty = 0;
  int leadTimeDays = 0;
  std::optional<base::DateTime> orderByDate;
  double pickedQty = 0;
  std::string status = "pending";
  std::optional<double> unitCostAtPick;

  // A `build_order_materials` row; throws base::JsonTypeError without id, build_order_id or
  // required_qty.
  static BuildMaterial fromMap(const base::Json& row);
};

// One step of a build's routing (`build_order_phases`), worked in sequence order.
struct BuildPhase {
  std::int64_t id = 0;
  std::int64_t buildOrderId = 0;
  int sequence = 10;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> workCenter;
  std::optional<double> estimatedHours;
  std::optional<double> actualHours;
  std::optional<base::DateTime> plannedStart;
  std::optional<base::DateTime> plannedEnd;
  std::string status = "pending";
  bool isQualityGate = false;
  bool requiresQualitySignoff = false;
  std::optional<base::DateTime> qualitySignedOffAt;

  // Throws base::JsonTypeError without id, build_order_id or name.
  static BuildPhase fromMap(const base::Json& row);

  bool isComplete() const { return status == "complete"; }
  bool isInProgress() const { return status == "in_progress"; }
  // "complete" and "skipped" both count as done.
  bool isDone() const { return status == "complete" || status == "skipped"; }
  bool blocksWithoutSignoff() const {
    return (isQualityGate || requiresQualitySignoff) && !qualitySignedOffAt;
  }
};

// One open phase of a build that is planned or under way, for a work centre's queue.
struct WorkstationQueueItem {
  BuildPhase phase;
  BuildOrder order;
};

}  // namespace app
