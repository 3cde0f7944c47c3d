// The organization's truck, chassis and tractor defaults for quotes: the disclaimer, the default
// prep charge and whether quotes offer a customer-furnished unit. Owners and admins edit them.
#pragma once

#include <functional>
#include <memory>

#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// An empty member uses HostVehiclePolicyService.
struct HostVehiclePolicyActions {
  std::function<base::Future<HostVehiclePolicy>()> load;
  std::function<base::Future<HostVehiclePolicy>(HostVehiclePolicy)> save;
};

// Keys: "host-policy-disclaimer", "host-policy-suggested", "host-policy-mode",
// "host-policy-amount", "host-policy-customer", "host-policy-save".
class HostVehiclePolicyScreen : public ui::StatefulWidget {
 public:
  explicit HostVehiclePolicyScreen(HostVehiclePolicyActions actions = {}, ui::Key key = {});
  HostVehiclePolicyActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
