// The maintenance hub's three dialogs: a maintenance request, a service log (on its own or
// completing a request) and a request to buy equipment. Each writes, then reloads the hub.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

struct MaintenanceHubLists {
  std::vector<base::Json> tools;   // id, name, brand
  std::vector<base::Json> trucks;  // id, name
};

using MaintenanceReload = std::function<base::Future<void>()>;

base::Future<void> newMaintenanceRequest(ui::BuildContext& hub, MaintenanceHubLists lists,
                                         MaintenanceReload reload);
// True when the log was saved.
base::Future<bool> logMaintenanceService(ui::BuildContext& hub, MaintenanceHubLists lists,
                                         std::optional<std::int64_t> requestId,
                                         MaintenanceReload reload);
base::Future<void> newBuyRequest(ui::BuildContext& hub);

// A decimal number with white space around it; none when blank or unreadable.
std::optional<double> maintenanceNumber(const std::string& text);

}  // namespace app
