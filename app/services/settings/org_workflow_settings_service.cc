#include "app/services/settings/org_workflow_settings_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"

namespace app {

OrgWorkflowSettings OrgWorkflowSettings::fromJson(const base::Json& value) {
  OrgWorkflowSettings out;
  if (!value.is_object()) return out;
  out.raw = value;
  if (auto wifi = value.find("requireCompanyWifi"); wifi != value.end() && wifi->is_boolean()) {
    out.requireCompanyWifi = wifi->get<bool>();
  }
  if (auto ssids = value.find("allowedWifiSsids"); ssids != value.end() && ssids->is_array()) {
    for (const auto& s : *ssids) {
      if (s.is_string()) out.allowedWifiSsids.push_back(s.get<std::string>());
    }
  }
  if (auto t = value.find("time_change_auto_approve_threshold_minutes");
      t != value.end() && t->is_number()) {
    // A fraction is cut off: 20.7 allows 20 minutes.
    const double minutes = std::clamp(t->get<double>(), -1e15, 1e15);
    if (minutes == minutes)
      out.timeChangeAutoApproveThresholdMinutes = static_cast<long long>(minutes);
  }
  if (auto a = value.find("time_change_require_all_approval");
      a != value.end() && a->is_boolean()) {
    out.timeChangeRequireAllApproval = a->get<bool>();
  }
  if (auto r = value.find("time_change_require_reason"); r != value.end() && r->is_boolean()) {
    out.timeChangeRequireReason = r->get<bool>();
  }
  for (auto [key, field] :
       {std::pair{"reimbursement_auto_approve_under_usd", &out.reimbursementAutoApproveUnderUsd},
        std::pair{"reimbursement_manager_approve_limit_usd",
                  &out.reimbursementManagerApproveLimitUsd},
        std::pair{"reimbursement_require_owner_over_usd", &out.reimbursementRequireOwnerOverUsd}}) {
    if (auto v = value.find(key); v != value.end() && v->is_number()) {
      const double usd = v->get<double>();
      if (std::isfinite(usd)) *field = usd;
    }
  }
  return out;
}

OrgWorkflowSettingsService& OrgWorkflowSettingsService::instance() {
  static OrgWorkflowSettingsService* service = new OrgWorkflowSettingsService();
  return *service;
}

base::Future<OrgWorkflowSettings> OrgWorkflowSettingsService::getSettings(bool refresh) {
  const auto& context = AuthService::instance().organizationContext();
  if (!context) co_return OrgWorkflowSettings{};
  const std::string org = context->organizationId;
  if (!refresh && cached_ && cached_->first == org) co_return cached_->second;
  auto query = SupaLoom::client()->from("organizations");
  query.select("workflow_settings").eq("id", org).limit(1);
  auto row = co_await query.maybeSingle();
  OrgWorkflowSettings settings;
  // Without the row (not visible, or not there yet) the defaults hold for this call only.
  if (!row || !row->is_object()) co_return settings;
  if (auto value = row->find("workflow_settings"); value != row->end()) {
    settings = OrgWorkflowSettings::fromJson(*value);
  }
  cached_ = {org, settings};
  co_return settings;
}

bool OrgNetworkAccessBackend::canManageOrganization() {
  return AuthService::instance().canManageOrganization();
}

base::Future<CompanyWifiRule> OrgNetworkAccessBackend::companyWifiRule() {
  OrgWorkflowSettings s = co_await OrgWorkflowSettingsService::instance().getSettings(true);
  co_return CompanyWifiRule{s.requireCompanyWifi, s.allowedWifiSsids};
}

}  // namespace app
