// The organization's workflow settings, read from its row and kept until asked to refresh.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/services/foundation/network_access_service.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

struct OrgWorkflowSettings {
  bool requireCompanyWifi = false;
  std::vector<std::string> allowedWifiSsids;
  // Changes of recorded time: the largest that applies without approval, whether every change
  // waits for one, and whether a reason is always asked for.
  long long timeChangeAutoApproveThresholdMinutes = 15;
  bool timeChangeRequireAllApproval = false;
  bool timeChangeRequireReason = true;
  // Reimbursement thresholds in dollars: approved at once up to the first, an admin approves up
  // to the second, only the owner above the third.
  double reimbursementAutoApproveUnderUsd = 50.0;
  double reimbursementManagerApproveLimitUsd = 200.0;
  double reimbursementRequireOwnerOverUsd = 500.0;
  base::Json raw = base::Json::object();

  static OrgWorkflowSettings fromJson(const base::Json& value);
};

class OrgWorkflowSettingsService {
 public:
  static OrgWorkflowSettingsService& instance();

  // The cached settings unless refresh is asked or none are cached; the defaults without an
  // organization, a row or an object. Backend failures reach the caller.
  base::Future<OrgWorkflowSettings> getSettings(bool refresh = false);
  void clearCache() { cached_.reset(); }

 private:
  std::optional<std::pair<std::string, OrgWorkflowSettings>> cached_;  // by organization
};

// The company Wi-Fi rule as the network access service reads it.
class OrgNetworkAccessBackend : public NetworkAccessBackend {
 public:
  bool canManageOrganization() override;
  base::Future<CompanyWifiRule> companyWifiRule() override;
};

}  // namespace app
