/*
 * Reads an organization's workflow rules from a JSON column, holds them in memory for one
 * organization at a time and writes them back whole. Reading is lenient: a value of the wrong kind
 * falls back to the default built into the settings type, so callers get a complete set of rules.
 * The service looks up the current organization through the auth service, and both loading and
 * saving fill the same cache entry, keyed by organization id. The network access adapter at the
 * end goes through the same service but asks for a fresh read.
 */
#include "app/services/settings/org_workflow_settings_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/time.h"

namespace app {

namespace {

// Collects the items in stored order and keeps duplicates. An item that is not a string is taken
// as its JSON text, so 5 becomes "5" and null becomes "null". A missing key or a value that is not
// an array gives an empty list.
std::vector<std::string> textList(const base::Json& object, const char* key) {
  std::vector<std::string> out;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    std::string text = item.is_string() ? item.get<std::string>() : item.dump();
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) continue;
    // With "  Shop " the first kept character is at 2 and the last at 5, so 5 - 2 + 1 = 4
    // characters are copied.
    text = text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
    out.push_back(std::move(text));
  }
  return out;
}

// Writes the field for a real JSON boolean and otherwise leaves it alone, so null, 1 or "true"
// keeps the value the caller put there before.
void readFlag(const base::Json& object, const char* key, bool& field) {
  if (auto v = object.find(key); v != object.end() && v->is_boolean()) field = v->get<bool>();
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& OrgWorkflowSettings::shippingFieldLabels() {
  // Built on first use and never deleted, so the returned reference stays valid even for code that
  // runs while the process is exiting.
  static const auto* labels = new std::vector<std::pair<std::string, std::string>>{
      {"carrier", "Carrier"},
      {"tracking_number", "Tracking number"},
      {"ship_date", "Ship date"},
      {"destination", "Destination / ship-to"},
      {"bol_number", "BOL / freight #"},
      {"contact_name", "Receiver contact"},
      {"contact_phone", "Receiver phone"},
      {"notes", "Shipping notes"},
  };
  return *labels;
}

OrgWorkflowSettings OrgWorkflowSettings::fromJson(const base::Json& value) {
  OrgWorkflowSettings out;
  if (!value.is_object()) return out;
  if (auto t = value.find("time_change_auto_approve_threshold_minutes");
      t != value.end() && t->is_number()) {
    // A fraction is cut off: 20.7 allows 20 minutes.
    const double minutes = std::clamp(t->get<double>(), -1e15, 1e15);
    // NaN is not equal to itself and so keeps the default. The bounds of 1e15 above keep the
    // conversion to long long in range, which would be undefined for a larger double.
    if (minutes == minutes)
      out.timeChangeAutoApproveThresholdMinutes = static_cast<long long>(minutes);
  }
  readFlag(value, "time_change_require_all_approval", out.timeChangeRequireAllApproval);
  readFlag(value, "time_change_require_reason", out.timeChangeRequireReason);
  // Pairs each key with the address of its field in the result, so one loop fills all three
  // amounts. A number that Money cannot take leaves that field at its default.
  for (auto [key, field] :
       {std::pair{"reimbursement_auto_approve_under_usd", &out.reimbursementAutoApproveUnderUsd},
        std::pair{"reimbursement_manager_approve_limit_usd",
                  &out.reimbursementManagerApproveLimitUsd},
        std::pair{"reimbursement_require_owner_over_usd", &out.reimbursementRequireOwnerOverUsd}}) {
    if (auto v = value.find(key); v != value.end() && v->is_number()) {
      if (auto usd = Money::fromJson(*v)) *field = *usd;
    }
  }
  readFlag(value, "require_company_wifi", out.requireCompanyWifi);
  out.allowedWifiSsids = textList(value, "allowed_wifi_ssids");
  readFlag(value, "require_shipping_info_to_ship", out.requireShippingInfoToShip);
  out.requiredShippingFields = textList(value, "required_shipping_fields");
  // An absent list, an empty one and one of blanks all end here as empty, and all three take the
  // four default fields.
  if (out.requiredShippingFields.empty()) out.requiredShippingFields = defaultShippingFields();
  readFlag(value, "notify_customer_on_ship", out.notifyCustomerOnShip);
  return out;
}

base::Json OrgWorkflowSettings::toJson() const {
  // The keys must match those read in fromJson letter for letter; a key that differs would be
  // ignored on reading and its setting would fall back to the default.
  return {
      {"time_change_auto_approve_threshold_minutes", timeChangeAutoApproveThresholdMinutes},
      {"time_change_require_all_approval", timeChangeRequireAllApproval},
      {"time_change_require_reason", timeChangeRequireReason},
      // Floating-point even when whole, as the readers of the column expect.
      {"reimbursement_auto_approve_under_usd", reimbursementAutoApproveUnderUsd.toDouble()},
      {"reimbursement_manager_approve_limit_usd", reimbursementManagerApproveLimitUsd.toDouble()},
      {"reimbursement_require_owner_over_usd", reimbursementRequireOwnerOverUsd.toDouble()},
      {"require_company_wifi", requireCompanyWifi},
      {"allowed_wifi_ssids", allowedWifiSsids},
      {"require_shipping_info_to_ship", requireShippingInfoToShip},
      {"required_shipping_fields", requiredShippingFields},
      {"notify_customer_on_ship", notifyCustomerOnShip},
  };
}

OrgWorkflowSettings OrgWorkflowSettings::copyWith(const OrgWorkflowSettingsChanges& c) const {
  OrgWorkflowSettings out = *this;
  // Tests whether a change is present, not what it holds, so a change to false, zero or an empty
  // list is applied.
  auto take = [](auto& field, const auto& change) {
    if (change) field = *change;
  };
  take(out.timeChangeAutoApproveThresholdMinutes, c.timeChangeAutoApproveThresholdMinutes);
  take(out.timeChangeRequireAllApproval, c.timeChangeRequireAllApproval);
  take(out.timeChangeRequireReason, c.timeChangeRequireReason);
  take(out.reimbursementAutoApproveUnderUsd, c.reimbursementAutoApproveUnderUsd);
  take(out.reimbursementManagerApproveLimitUsd, c.reimbursementManagerApproveLimitUsd);
  take(out.reimbursementRequireOwnerOverUsd, c.reimbursementRequireOwnerOverUsd);
  take(out.requireCompanyWifi, c.requireCompanyWifi);
  take(out.allowedWifiSsids, c.allowedWifiSsids);
  take(out.requireShippingInfoToShip, c.requireShippingInfoToShip);
  take(out.requiredShippingFields, c.requiredShippingFields);
  take(out.notifyCustomerOnShip, c.notifyCustomerOnShip);
  return out;
}

OrgWorkflowSettingsService& OrgWorkflowSettingsService::instance() {
  static OrgWorkflowSettingsService* service = new OrgWorkflowSettingsService();
  return *service;
}

base::Future<OrgWorkflowSettings> OrgWorkflowSettingsService::getSettings(bool refresh) {
  const auto& context = AuthService::instance().organizationContext();
  if (!context) co_return OrgWorkflowSettings{};
  // Copied before the await, so the query and the cache entry name the same organization even if
  // the context changes meanwhile.
  const std::string org = context->organizationId;
  // The entry counts only for the organization it was stored under; after a switch to another one
  // the row is read again.
  if (!refresh && cached_ && cached_->first == org) co_return cached_->second;
  auto query = SupaLoom::client()->from("organizations");
  query.select("workflow_settings").eq("id", org).limit(1);
  auto row = co_await query.maybeSingle();
  OrgWorkflowSettings settings;
  // Without the row (not visible, or not there yet) the defaults hold for this call only.
  if (!row || !row->is_object()) co_return settings;
  // A null column is not an object, so it gives the defaults; unlike a missing row, that result is
  // cached.
  if (auto value = row->find("workflow_settings"); value != row->end()) {
    settings = OrgWorkflowSettings::fromJson(*value);
  }
  cached_ = {org, settings};
  co_return settings;
}

base::Future<std::optional<std::string>> OrgWorkflowSettingsService::saveSettings(
    OrgWorkflowSettings settings) {
  auto& auth = AuthService::instance();
  // Both refusals come before the query is built, so a refused save sends nothing and leaves the
  // cache as it was.
  if (!auth.canManageOrganization()) co_return "Only admins can change workflow settings.";
  const auto& context = auth.organizationContext();
  if (!context || context->organizationId.empty()) co_return "No organization found.";
  const std::string org = context->organizationId;
  auto query = SupaLoom::client()->from("organizations");
  query
      .update({{"workflow_settings", settings.toJson()},
               {"updated_at", base::DateTime::nowUtc().toIso8601String()}})
      .eq("id", org)
      .select("id");
  // A row the rules hide is updated silently as none: only a row given back was saved.
  const base::Json rows = co_await query.execute();
  if (!rows.is_array() || rows.empty()) co_return "Could not save workflow settings.";
  // The update already carries its own JSON form of the settings, so they can be moved into the
  // cache here.
  cached_ = {org, std::move(settings)};
  co_return std::nullopt;
}

bool OrgNetworkAccessBackend::canManageOrganization() {
  return AuthService::instance().canManageOrganization();
}

base::Future<CompanyWifiRule> OrgNetworkAccessBackend::companyWifiRule() {
  // Asks for a refresh so that a rule changed elsewhere is seen at once and not hidden by the
  // cache; the price is a backend request on each call made with an organization.
  OrgWorkflowSettings s = co_await OrgWorkflowSettingsService::instance().getSettings(true);
  co_return CompanyWifiRule{s.requireCompanyWifi, s.allowedWifiSsids};
}

}  // namespace app
