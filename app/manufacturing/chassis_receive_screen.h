// Receiving a chassis by VIN when it arrives ("/chassis-receive"): typed, scanned or decoded,
// taken into stock and held or assigned to a build at once, with the chassis on hand below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/build_order.h"
#include "app/services/chassis/chassis_intake_service.h"
#include "app/services/clients/vin_history_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// A client picked for the chassis: its backend id and the label it goes by.
struct PickedClient {
  std::optional<std::int64_t> id;
  std::string label;
};

// What the screen reads and writes: the app's services by default; a test replaces members.
struct ChassisScreenServices {
  std::function<base::Future<std::vector<BuildOrder>>()> listBuildOrders;
  std::function<base::Future<std::vector<ChassisStockItem>>()> listChassisStock;
  std::function<base::Future<ChassisReceiveResult>(ChassisReceive)> receiveChassis;
  std::function<base::Future<std::optional<std::string>>(std::int64_t, ChassisAssignment)> assignChassis;
  std::function<base::Future<std::optional<std::string>>(std::int64_t)> printSlip;
  std::function<base::Future<VinHistoryConfig>()> historyConfig;
  std::function<base::Future<bool>(std::string vin)> openReport;
  std::function<base::Future<std::optional<PickedClient>>(ui::BuildContext&)> pickClient;

  static ChassisScreenServices app();
  static ChassisScreenServices current();
  static void setForTesting(std::optional<ChassisScreenServices> services);
};

// The builds a chassis may go to: planned ones, and running ones that have not issued theirs;
// without a chassis unless it is the route's build.
std::vector<BuildOrder> openBuildsForChassis(const std::vector<BuildOrder>& all,
                                             std::optional<std::int64_t> routeBuild);

class ChassisReceiveScreen : public ui::StatefulWidget {
 public:
  explicit ChassisReceiveScreen(std::optional<std::int64_t> buildOrderId, ui::Key key = {})
      : StatefulWidget(std::move(key)), buildOrderId(buildOrderId) {}
  std::optional<std::int64_t> buildOrderId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
