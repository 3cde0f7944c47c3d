#include "app/services/inventory/inventory_service.h"

#include <cmath>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

std::optional<std::string> currentOrganization() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context) return std::nullopt;
  return context->organizationId;
}

base::Json orNull(const auto& value) {
  return value ? base::Json(*value) : base::Json(nullptr);
}

}  // namespace

InventoryService& InventoryService::instance() {
  static InventoryService service;
  return service;
}

base::Future<std::vector<StorageLocationsRow>> InventoryService::listLocations() {
  std::vector<StorageLocationsRow> out;
  const auto org = currentOrganization();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("storage_locations");
  query.select("*").eq("organization_id", *org).eq("is_active", true).order("name");
  const base::Json rows = co_await query.list();
  for (const auto& row : rows) out.emplace_back(row);
  co_return out;
}

base::Future<int> InventoryService::ensureDefaultLocations() {
  const auto org = currentOrganization();
  if (!org) co_return 0;
  const auto existing = co_await listLocations();
  if (!existing.empty()) co_return static_cast<int>(existing.size());
  for (const auto& [name, type] :
       {std::pair{"Warehouse", "warehouse"}, std::pair{"Service Truck", "truck"}}) {
    auto insert = SupaLoom::client()->from("storage_locations");
    insert.insert({{"organization_id", *org}, {"name", name}, {"location_type", type}});
    co_await insert.execute();
  }
  co_return 2;
}

base::Future<std::optional<std::int64_t>> InventoryService::createLocation(
    const std::string& name, const std::string& locationType) {
  const auto org = currentOrganization();
  if (!org) co_return std::nullopt;
  auto insert = SupaLoom::client()->from("storage_locations");
  insert
      .insert(
          {{"organization_id", *org}, {"name", trimmedText(name)}, {"location_type", locationType}})
      .select("id");
  const base::Json row = co_await insert.single();
  co_return StorageLocationsRow(row).id();
}

base::Future<std::optional<std::string>> InventoryService::transferInventory(
    std::int64_t fromLocationId, std::int64_t partId, std::int64_t toLocationId, double quantity,
    std::optional<std::string> barcode, std::optional<std::int64_t> jobId,
    std::optional<std::string> notes) {
  if (fromLocationId == toLocationId)
    co_return std::optional<std::string>("Source and destination must differ.");
  const auto org = currentOrganization();
  if (!org) co_return std::optional<std::string>("Not signed in.");
  const base::Json refusal = co_await SupaLoom::client()->rpc(
      "transfer_inventory", {{"p_organization_id", *org},
                             {"p_from_location_id", fromLocationId},
                             {"p_part_id", partId},
                             {"p_to_location_id", toLocationId},
                             {"p_quantity", quantity},
                             {"p_barcode", orNull(barcode)},
                             {"p_job_id", orNull(jobId)},
                             {"p_notes", orNull(notes)}});
  if (refusal.is_string()) co_return refusal.get<std::string>();
  co_await AnalyticsService::instance().track("inventory_transferred",
                                              {{"part_id", partId},
                                               {"from", fromLocationId},
                                               {"to", toLocationId},
                                               {"quantity", std::round(quantity)}});
  co_return std::nullopt;
}

}  // namespace app
