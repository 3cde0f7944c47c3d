// A company-network rule that lets everyone through, for screens that stand behind the gate.
#pragma once

#include "app/services/foundation/network_access_service.h"

namespace app::testing {

class OpenNetwork : public NetworkAccessBackend {
 public:
  bool canManageOrganization() override { return false; }
  base::Future<CompanyWifiRule> companyWifiRule() override {
    return base::Future<CompanyWifiRule>::ready(CompanyWifiRule{});
  }
};

}  // namespace app::testing
