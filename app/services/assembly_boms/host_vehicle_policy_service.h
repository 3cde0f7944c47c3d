// The organization's host-vehicle defaults, one backend row per organization.
#pragma once

#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "base/future.h"

namespace app {

class HostVehiclePolicyService {
 public:
  static HostVehiclePolicyService& instance();

  // The current organization's defaults; the default policy without an organization, without a
  // row, or when the read fails. Never fails.
  base::Future<HostVehiclePolicy> getPolicy();
  // The defaults as stored. Fails with "Not signed in." without an organization and with the
  // backend's refusal (members who may not manage the organization are refused).
  base::Future<HostVehiclePolicy> savePolicy(HostVehiclePolicy policy);
};

}  // namespace app
