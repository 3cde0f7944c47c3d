// What no single build order answers by itself: the open hours waiting at each work centre, the
// estimate against the actual cost of running and finished builds, a build's estimate priced at
// release, the serials and lots that went into a unit, and a build gathered for its traveler.
// Keeps nothing between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/assembly_bom.h"
#include "app/models/build_order.h"
#include "base/future.h"

namespace app {

struct ShopLoadLine {
  std::string workCenter;
  double hours = 0;
  int count = 0;
};

// A variance is actual minus estimated, so a positive one is an overrun.
struct WoVarianceLine {
  std::int64_t id = 0;
  std::string orderNumber;
  double estimatedMaterialCost = 0;
  double actualMaterialCost = 0;
  double estimatedLaborCost = 0;
  double actualLaborCost = 0;

  double materialVariance() const { return actualMaterialCost - estimatedMaterialCost; }
  double laborVariance() const { return actualLaborCost - estimatedLaborCost; }
};

struct SerialGenealogyNode {
  std::optional<std::string> childSerial;
  std::optional<std::string> childLot;
  std::optional<std::int64_t> buildOrderId;
  double quantity = 1;
};

struct TravelerDocument {
  BuildOrder order;
  std::vector<BomOperation> operations;  // as the build-order core reads them
  std::vector<BuildMaterial> materials;  // highest id first
};

// One open build as shop load counts it: its quantity (absent reads 1) and BOM (0: none).
struct ShopLoadBuild {
  std::int64_t id = 0;
  double quantity = 1;
  std::int64_t bomId = 0;
};
// One phase of a build without a BOM.
struct ShopLoadPhase {
  std::int64_t buildOrderId = 0;
  std::optional<std::string> name;
  std::optional<double> estimatedHours;
  std::optional<std::string> status;
};
// One routing operation of a BOM.
struct ShopLoadOperation {
  std::int64_t bomId = 0;
  std::string name;
  std::optional<std::string> workCenter;
  double estimatedHours = 0;
};

class ShopFloorService {
 public:
  static ShopFloorService& instance();

  // The fixed labour rate a snapshot prices operation hours at, per hour.
  static constexpr double kEstimateLaborRate = 45;

  // Hours of open work per work centre over the organization's planned, running and draft
  // builds, largest first; three reads at most. None without an organization.
  base::Future<std::vector<ShopLoadLine>> shopLoad();
  // The running and finished builds, in the backend's order. None without an organization.
  base::Future<std::vector<WoVarianceLine>> woVariance();
  // Prices the build's materials by their parts' costing methods and its BOM hours at the fixed
  // rate, and stores both as its estimate. Writes only once every read has succeeded.
  base::Future<void> snapshotEstimates(std::int64_t buildOrderId);
  // The direct children of that parent serial, matched exactly, newest link first.
  base::Future<std::vector<SerialGenealogyNode>> genealogyFor(std::string parentSerial);
  // Fails with "Organization required" without an organization.
  base::Future<void> recordGenealogy(std::optional<std::string> childLot,
                                     std::optional<std::string> childSerial,
                                     std::string parentSerial, double quantity);
  // None when the build order cannot be read.
  base::Future<std::optional<TravelerDocument>> buildTraveler(std::int64_t buildOrderId);

  // The load lines of those builds: a build with a BOM counts every operation of it, times its
  // quantity, under its work centre as stored (its name when the centre is blank); a build
  // without one counts its phases that are not complete, under their name ("General" without).
  static std::vector<ShopLoadLine> sumShopLoad(const std::vector<ShopLoadBuild>& builds,
                                               const std::vector<ShopLoadOperation>& operations,
                                               const std::vector<ShopLoadPhase>& phases);
  // A part's unit cost by its costing method, falling back to its cost, else 0.
  static double unitCostByMethod(const std::optional<std::string>& costingMethod,
                                 std::optional<double> standardCost,
                                 std::optional<double> averageCost,
                                 std::optional<double> lastPurchaseCost,
                                 std::optional<double> cost);
};

}  // namespace app
