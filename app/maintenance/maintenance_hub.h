// "/maintenance" and the "Maintenance" tab: open maintenance requests for tools and trucks, the
// fleet, the company's tools and the service log under one app bar; requests, service logs and
// buy requests are entered in its dialogs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// The fleet pieces the hub embeds; empty members use the fleet screens.
struct MaintenanceHubFleet {
  std::function<ui::Widget(ui::Key)> tab;
  // Adds a vehicle; true when one was saved.
  std::function<base::Future<bool>(ui::BuildContext&)> addVehicle;
};

class MaintenanceHubWidget : public ui::StatefulWidget {
 public:
  explicit MaintenanceHubWidget(MaintenanceHubFleet fleet = {}, ui::Key key = {});
  MaintenanceHubFleet fleet;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The asset a request names: its tool, else (naming neither) its own title or asset type, else
// its truck.
std::string maintenanceAssetLabel(const base::Json& request);
// "$" and two decimals; empty for no cost.
std::string maintenanceCostLabel(const base::Json& cost);

// Keys: "hub-loading", "hub-retry", "hub-tabs", "hub-fab", "hub-prefs", "hub-new-request",
// "hub-prefs-card", "hub-buy-card", "hub-empty", "hub-empty-action", "hub-requests", "hub-logs",
// per request id N "request-N" and "request-N-menu", per log id N "log-N"; in the dialogs
// "dialog-cancel", "dialog-confirm", "asset-type", "asset-tool", "asset-truck", "request-title",
// "request-details", "request-priority", "log-type", "log-work", "log-odometer", "log-cost",
// "buy-kind", "buy-item", "buy-reason", "buy-cost".

}  // namespace app
