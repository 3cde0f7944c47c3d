// One build order from release to completion ("/build-orders/:id"): its header with progress and
// cost, its chassis, and the tabs of its materials to pick and its routing phases to run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/build_order.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct DropOffLocation {
  std::int64_t id = 0;
  std::string name;
  std::string type;
};

// What the screen reads and writes: the build-order core, chassis stock, the material handler
// and the traveler by default; a test replaces members.
struct BuildOrderDetailServices {
  using Refusal = base::Future<std::optional<std::string>>;
  std::function<base::Future<BuildOrder>(std::int64_t)> getBuildOrder;
  std::function<base::Future<std::vector<BuildMaterial>>(std::int64_t)> getMaterials;
  std::function<base::Future<std::vector<BuildPhase>>(std::int64_t)> getPhases;
  std::function<base::Future<void>(std::int64_t, std::string)> updateBuildOrderStatus;
  std::function<Refusal(std::int64_t, std::string)> reopenBuildOrder;
  std::function<Refusal(std::int64_t)> issueChassisOnBuildStart;
  std::function<Refusal(std::int64_t)> releaseChassisOnCancel;
  std::function<Refusal(std::int64_t)> unassignChassis;
  std::function<Refusal(std::int64_t, std::int64_t)> reassignChassis;
  std::function<Refusal(std::int64_t)> printChassisSlip;
  std::function<base::Future<std::vector<BuildOrder>>()> listBuildOrders;
  std::function<Refusal(std::int64_t)> startPhase;
  std::function<Refusal(std::int64_t, std::optional<double>)> completePhase;
  std::function<Refusal(std::int64_t, std::optional<std::string>)> signOffQualityPhase;
  // "none" when the part or its mode is missing.
  std::function<base::Future<std::string>(std::int64_t)> trackingMode;
  std::function<Refusal(std::int64_t, std::optional<std::string>, std::optional<std::string>)>
      recordPicked;
  std::function<base::Future<std::vector<DropOffLocation>>()> dropOffLocations;
  std::function<base::Future<std::optional<std::int64_t>>(std::int64_t, std::int64_t, std::string)>
      createRunFromBuild;
  std::function<base::Future<std::string>(std::int64_t)> costedSentence;
  // The machine record's id; none when the build has nothing a record could attach to.
  std::function<base::Future<std::optional<std::string>>(BuildOrder)> machineFor;
  std::function<base::Future<void>(std::vector<BuildMaterial>, BuildOrder, std::vector<BuildPhase>,
                                   std::optional<std::string>)>
      printTraveler;

  static BuildOrderDetailServices app();
  static BuildOrderDetailServices current();
  static void setForTesting(std::optional<BuildOrderDetailServices> services);
};

// The stations of a routing for the traveler's sheet: trimmed, blanks dropped, distinct exactly,
// in character order.
std::vector<std::string> travelerStations(const std::vector<BuildPhase>& phases);
// The subtitle of a phase's card.
std::string phaseSubtitle(const BuildPhase& phase);
// The phase menu's values ("start", "signoff", "complete"); empty when the phase is done.
std::vector<std::string> phaseMenuValues(const BuildPhase& phase);
// The WIP strip's figures.
double actualUnitCost(const BuildOrder& order);
std::string varianceText(const BuildOrder& order);
// -1 under, 0 within a cent, 1 over.
int varianceSign(const BuildOrder& order);
std::string finishedGoodsLine(const BuildOrder& order);

class BuildOrderDetailScreen : public ui::StatefulWidget {
 public:
  explicit BuildOrderDetailScreen(std::int64_t id, ui::Key key = {})
      : StatefulWidget(std::move(key)), id(id) {}
  std::int64_t id;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
