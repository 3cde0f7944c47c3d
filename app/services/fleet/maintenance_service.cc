/*
 * Lists an organization's trucks, tools, maintenance logs and requests as plain JSON, and records
 * new requests and finished work. Methods that need an organization take the id the auth service
 * already holds, without refreshing it, and answer with an empty list or none when there is none.
 * Logging work can also complete the request it belongs to. Both creating methods insert first,
 * then report to analytics, and last return the new row's id.
 */
#include "app/services/fleet/maintenance_service.h"

#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/backend_values.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/text_format.h"

namespace app {
namespace {

// Gives null when nobody is signed in, so the row can still be written without a person.
base::Json requester() {
  const auto& user = AuthService::instance().currentUser();
  return user ? base::Json(user->id) : base::Json();
}

std::vector<base::Json> rowsOf(const supabase::Rows& rows) {
  std::vector<base::Json> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.toJson());
  return out;
}

}  // namespace

// One shared instance, created on the first call and kept until the process ends.
MaintenanceService& MaintenanceService::instance() {
  static auto* service = new MaintenanceService();
  return *service;
}

// Trucks are storage locations of type "truck", and inactive ones are left out. An empty list can
// mean either no trucks or no current organization.
base::Future<std::vector<base::Json>> MaintenanceService::listTrucks() {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("storage_locations");
  query.select("*")
      .eq("organization_id", *organization)
      .in("location_type", {"truck"})
      .eq("is_active", true)
      .order("name")
      .order("id");
  co_return rowsOf(co_await query.listAll());
}

base::Future<std::vector<base::Json>> MaintenanceService::listTools() {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("tool_assets");
  // Only these four columns are fetched; a caller that needs another one must have it added here.
  query.select("id, name, barcode, brand")
      .eq("organization_id", *organization)
      .order("name")
      .order("id");
  co_return rowsOf(co_await query.listAll());
}

base::Future<std::vector<base::Json>> MaintenanceService::listLogs() {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("maintenance_logs");
  // The names in parentheses pull columns from related tables into each log as nested values,
  // which saves a query per log. A log without a tool, location or request still appears, with
  // null in that place.
  query.select("*, tool_assets(name), storage_locations(name), maintenance_requests(title)")
      .eq("organization_id", *organization)
      .order("performed_at")
      .limit(kLogLimit);
  // Uses list and not listAll, because the query is capped at kLogLimit rows.
  co_return rowsOf(co_await query.list());
}

base::Future<std::vector<base::Json>> MaintenanceService::listRequests() {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from("maintenance_requests");
  query.select("*, tool_assets(name, barcode), storage_locations(name, location_type)")
      .eq("organization_id", *organization)
      .order("created_at")
      .order("id");
  // Requests have no cap, unlike the logs, so the list grows with the organization's history.
  co_return rowsOf(co_await query.listAll());
}

base::Future<std::optional<std::int64_t>> MaintenanceService::createRequest(
    std::string assetType, std::optional<std::string> description,
    std::optional<std::int64_t> storageLocationId, std::string title,
    std::optional<std::int64_t> toolAssetId, std::string priority) {
  const auto organization = AuthService::instance().currentOrganizationId();
  // Leaves before anything is written or tracked, so none here means that no request was made.
  if (!organization) co_return std::nullopt;
  auto insert = SupaLoom::client()->from("maintenance_requests");
  // No status is sent, so a new request starts with whatever the table itself supplies.
  insert
      .insert({{"organization_id", *organization},
               {"asset_type", assetType},
               {"tool_asset_id", numberOrNull(toolAssetId)},
               {"storage_location_id", numberOrNull(storageLocationId)},
               {"title", trimmedText(title)},
               {"description", numberOrNull(description)},
               {"priority", priority},
               {"requested_by", requester()},
               {"due_date", nullptr}})
      .select("*");
  // The select after the insert asks for the stored row back, and single expects exactly one; the
  // id returned below comes from it.
  const base::Json row = co_await insert.single();
  // Tracked only after the insert has succeeded, so a failed one is not counted.
  co_await AnalyticsService::instance().track("maintenance_requested",
                                              {{"asset_type", assetType}, {"priority", priority}});
  co_return usableId(row.value("id", base::Json()));
}

// Also called by logService. Changing the status moves updated_at, but listRequests sorts by
// created_at, so the request keeps its place in the list.
base::Future<void> MaintenanceService::updateRequestStatus(std::int64_t id, std::string status) {
  auto update = SupaLoom::client()->from("maintenance_requests");
  update.update({{"status", status}, {"updated_at", nowUtcIso()}}).eq("id", id);
  co_await update.execute();
}

// Stores the work done and, when it answers a request, completes that request. With requestId 12
// the log gets request_id 12 and request 12 then becomes "completed"; without one, no request is
// touched.
base::Future<std::optional<std::int64_t>> MaintenanceService::logService(
    std::string assetType, std::optional<double> cost, std::string description, std::string logType,
    std::optional<double> odometerMiles, std::optional<std::int64_t> requestId,
    std::optional<std::int64_t> storageLocationId, std::optional<std::int64_t> toolAssetId) {
  const auto organization = AuthService::instance().currentOrganizationId();
  if (!organization) co_return std::nullopt;
  auto insert = SupaLoom::client()->from("maintenance_logs");
  insert
      .insert({{"organization_id", *organization},
               {"request_id", numberOrNull(requestId)},
               {"asset_type", assetType},
               {"tool_asset_id", numberOrNull(toolAssetId)},
               {"storage_location_id", numberOrNull(storageLocationId)},
               {"log_type", logType},
               {"description", trimmedText(description)},
               {"odometer_miles", numberOrNull(odometerMiles)},
               {"cost", numberOrNull(cost)},
               {"performed_by", requester()},
               {"performed_at", nowUtcIso()}})
      .select("*");
  const base::Json row = co_await insert.single();
  // Comes after the insert so that a request is not completed when its log could not be stored.
  // These are two separate writes.
  if (requestId) co_await updateRequestStatus(*requestId, "completed");
  co_await AnalyticsService::instance().track("maintenance_logged",
                                              {{"asset_type", assetType}, {"log_type", logType}});
  // A row without an id falls back to a null value, which usableId then has to judge.
  co_return usableId(row.value("id", base::Json()));
}

}  // namespace app
