/*
 * Reads and saves an organization's host-vehicle defaults, with HostVehiclePolicy doing the
 * conversion to and from the row. Reading falls back to the default policy on trouble, while
 * saving lets errors through, so a caller learns when nothing was stored.
 */
#include "app/services/assembly_boms/host_vehicle_policy_service.h"

#include <cstdio>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"

namespace app {

const char* const kSuggestedHostVehicleDisclaimer =
    "If the customer supplies the chassis, tractor, or truck, delivery may be delayed until that "
    "unit arrives and is prepared for the body or implement. A chassis prep charge may apply at a "
    "quoted amount or an amount to be determined.";

std::string hostVehicleAmountText(double amount) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

namespace {
constexpr const char* kTable = "organization_host_vehicle_policies";
}

HostVehiclePolicyService& HostVehiclePolicyService::instance() {
  static HostVehiclePolicyService service;
  return service;
}

// Because a failed read and a missing row give the same answer, callers can't tell from it whether
// defaults were ever saved.
base::Future<HostVehiclePolicy> HostVehiclePolicyService::getPolicy() {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return HostVehiclePolicy{};
  try {
    auto query = SupaLoom::client()->from(kTable);
    query.select("*").eq("organization_id", *organizationId).limit(1);
    const auto row = co_await query.maybeSingle();
    if (row) co_return HostVehiclePolicy::fromMap(*row);
  } catch (...) {
    // A missing table or a refused read looks like an organization without defaults.
  }
  co_return HostVehiclePolicy{};
}

base::Future<HostVehiclePolicy> HostVehiclePolicyService::savePolicy(HostVehiclePolicy policy) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::runtime_error("Not signed in.");
  base::Json row{{"organization_id", *organizationId}};
  // toMap has no organization_id key, so the id set above survives the merge.
  row.update(policy.toMap());
  auto query = SupaLoom::client()->from(kTable);
  // The stored row is selected back, so the caller gets the policy as normalized by toMap, with
  // the disclaimer trimmed for example.
  query.upsert(std::move(row)).select("*");
  co_return HostVehiclePolicy::fromMap(co_await query.single());
}

}  // namespace app
