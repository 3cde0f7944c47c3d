// The organization's workflow settings, read from its row and kept until asked to refresh.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/foundation/network_access_service.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

// Changes for OrgWorkflowSettings::copyWith; what is left unset keeps its value.
struct OrgWorkflowSettingsChanges;

// The organization's workflow rules, one JSON object in organizations.workflow_settings.
struct OrgWorkflowSettings {
  // Changes of recorded time: the largest that applies without approval, whether every change
  // waits for one, and whether a reason is always asked for.
  long long timeChangeAutoApproveThresholdMinutes = 15;
  bool timeChangeRequireAllApproval = false;
  bool timeChangeRequireReason = true;
  // Reimbursement thresholds in dollars: approved at once up to the first, an admin approves up
  // to the second, only the owner above the third.
  Money reimbursementAutoApproveUnderUsd = Money::fromInt(50);
  Money reimbursementManagerApproveLimitUsd = Money::fromInt(200);
  Money reimbursementRequireOwnerOverUsd = Money::fromInt(500);
  bool requireCompanyWifi = false;
  std::vector<std::string> allowedWifiSsids;  // trimmed, none blank
  bool requireShippingInfoToShip = true;
  std::vector<std::string> requiredShippingFields = defaultShippingFields();
  bool notifyCustomerOnShip = true;

  static std::vector<std::string> defaultShippingFields() {
    return {"carrier", "tracking_number", "ship_date", "destination"};
  }
  // The shipping details offered, by key, with their labels, in the order offered.
  static const std::vector<std::pair<std::string, std::string>>& shippingFieldLabels();

  // Missing keys and values of the wrong kind keep the defaults; list items are taken as text,
  // trimmed, blanks left out.
  static OrgWorkflowSettings fromJson(const base::Json& value);
  base::Json toJson() const;
  OrgWorkflowSettings copyWith(const OrgWorkflowSettingsChanges& changes) const;

  bool operator==(const OrgWorkflowSettings&) const = default;
};

struct OrgWorkflowSettingsChanges {
  std::optional<long long> timeChangeAutoApproveThresholdMinutes;
  std::optional<bool> timeChangeRequireAllApproval;
  std::optional<bool> timeChangeRequireReason;
  std::optional<Money> reimbursementAutoApproveUnderUsd;
  std::optional<Money> reimbursementManagerApproveLimitUsd;
  std::optional<Money> reimbursementRequireOwnerOverUsd;
  std::optional<bool> requireCompanyWifi;
  std::optional<std::vector<std::string>> allowedWifiSsids;
  std::optional<bool> requireShippingInfoToShip;
  std::optional<std::vector<std::string>> requiredShippingFields;
  std::optional<bool> notifyCustomerOnShip;
};

class OrgWorkflowSettingsService {
 public:
  static OrgWorkflowSettingsService& instance();

  // The cached settings unless refresh is asked or none are cached; the defaults without an
  // organization, a row or an object. Backend failures reach the caller.
  base::Future<OrgWorkflowSettings> getSettings(bool refresh = false);
  // Stores the settings for the current organization; none on success, else the reason. The
  // cache takes them only once the backend has given the row back.
  base::Future<std::optional<std::string>> saveSettings(OrgWorkflowSettings settings);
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
