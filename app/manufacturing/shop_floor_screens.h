// The work-instruction packet of a build or a BOM ("/build-orders/:id/instructions",
// "/boms/:bomId/instructions"), the traveler view of a build ("/traveler/:id"), the shop-floor
// hub ("/shop-floor") and the workstation queue ("/workstations").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/assembly_bom.h"
#include "app/models/build_order.h"
#include "app/services/shop_floor/shop_floor_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the shop-floor screens read and write: the build-order core and the shop-floor service
// by default; a test replaces members.
struct ShopFloorScreenServices {
  std::function<base::Future<BuildOrder>(std::int64_t)> getBuildOrder;
  std::function<base::Future<std::vector<BuildPhase>>(std::int64_t)> getPhases;
  std::function<base::Future<std::vector<AssemblyBom>>()> listAllBoms;
  std::function<base::Future<std::vector<BomOperation>>(std::int64_t)> getOperationsForBom;
  // A step checked or unchecked on the live packet; none when done, else the refusal.
  std::function<base::Future<std::optional<std::string>>(BuildOrder, BuildPhase, bool)> setStepDone;
  std::function<base::Future<std::optional<TravelerDocument>>(std::int64_t)> buildTraveler;
  std::function<base::Future<void>(std::int64_t)> snapshotEstimates;
  std::function<base::Future<std::vector<ShopLoadLine>>()> shopLoad;
  std::function<base::Future<std::vector<WoVarianceLine>>()> woVariance;
  std::function<base::Future<std::vector<SerialGenealogyNode>>(std::string)> genealogyFor;
  std::function<base::Future<void>(std::optional<std::string> childLot,
                                   std::optional<std::string> childSerial, std::string parentSerial,
                                   double quantity)>
      recordGenealogy;
  std::function<base::Future<std::vector<WorkstationQueueItem>>()> listOpenWorkstationQueue;
  std::function<base::Future<std::vector<BuildMaterial>>(std::int64_t)> getMaterials;
  std::function<base::Future<void>(std::vector<BuildMaterial>, BuildOrder, std::vector<BuildPhase>,
                                   std::optional<std::string> workCenterFilter)>
      printTraveler;

  static ShopFloorScreenServices app();
  static ShopFloorScreenServices current();
  static void setForTesting(std::optional<ShopFloorScreenServices> services);
};

class WorkInstructionsScreen : public ui::StatefulWidget {
 public:
  WorkInstructionsScreen(std::int64_t bomId, std::optional<std::int64_t> buildOrderId,
                         ui::Key key = {})
      : StatefulWidget(std::move(key)), bomId(bomId), buildOrderId(buildOrderId) {}
  static std::string pathForBuild(std::int64_t buildOrderId) {
    return "/build-orders/" + std::to_string(buildOrderId) + "/instructions";
  }
  std::int64_t bomId;
  std::optional<std::int64_t> buildOrderId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class TravelerPrintScreen : public ui::StatefulWidget {
 public:
  explicit TravelerPrintScreen(std::int64_t id, ui::Key key = {})
      : StatefulWidget(std::move(key)), id(id) {}
  std::int64_t id;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class ShopFloorHubScreen : public ui::StatefulWidget {
 public:
  explicit ShopFloorHubScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

class WorkstationQueueScreen : public ui::StatefulWidget {
 public:
  explicit WorkstationQueueScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The distinct work centers of the queue, trimmed, blanks dropped, in plain character order.
std::vector<std::string> queueStations(const std::vector<WorkstationQueueItem>& items);
// The items at that station (trimmed and compared in lower case); all without one.
std::vector<WorkstationQueueItem> queueAtStation(const std::vector<WorkstationQueueItem>& items,
                                                 const std::optional<std::string>& station);

}  // namespace app
