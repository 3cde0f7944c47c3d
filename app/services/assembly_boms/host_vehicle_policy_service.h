// The organization's host-vehicle defaults, one backend row per organization.
#pragma once

#include <string>

#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "base/future.h"

namespace app {

// Offered as the disclaimer's hint wherever none is set, and by the policy screen's button.
extern const char* const kSuggestedHostVehicleDisclaimer;
// A prep amount as its field shows it: two decimals, 350 gives "350.00".
std::string hostVehicleAmountText(double amount);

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
