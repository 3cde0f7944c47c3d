/*
 * Reads and writes a client's vehicles and reads the jobs done on them, through the table classes
 * and one database function. Reads of vehicles drop archived rows after the query, because
 * archiving only stamps deleted_at. A save first settles the organization, then cleans the fields,
 * and leaves the write to save_client_vehicle. The service keeps no data between calls;
 * organization and user come from the shared AuthService.
 */
#include "app/services/clients/client_vehicle_service.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/backend_values.h"
#include "app/services/identity/auth_service.h"
#include "base/secure_random.h"

namespace app {
namespace {

// Refreshes at most once and throws if there is still no context. As a coroutine it delivers the
// exception when awaited, before saveVehicle has built or sent anything.
base::Future<std::string> requireVehicleOrganizationId() {
  auto& auth = AuthService::instance();
  if (!auth.organizationContext()) co_await auth.refreshOrganizationContext();
  if (!auth.organizationContext()) throw std::logic_error(ClientVehicleService::kNoOrganization);
  co_return auth.organizationContext()->organizationId;
}

}  // namespace

ClientVehicleService& ClientVehicleService::instance() {
  // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
  static ClientVehicleService* service = new ClientVehicleService();
  return *service;
}

base::Future<std::vector<ClientVehiclesRow>> ClientVehicleService::listForClient(
    std::int64_t clientId) {
  // The flag's order comes first, so updated_at only sorts vehicles with the same flag. Both run
  // descending with nulls last, which puts a null flag behind false.
  auto rows = co_await ClientVehiclesTable().queryRows([clientId](supabase::PostgrestQuery q) {
    return q.eq("client_id", clientId).order("is_primary").order("updated_at");
  });
  // Done after the fetch, so a row limit on the query would count archived vehicles too.
  std::erase_if(rows, [](const ClientVehiclesRow& row) { return row.isArchived(); });
  co_return rows;
}

base::Future<std::optional<ClientVehiclesRow>> ClientVehicleService::getById(
    std::int64_t vehicleId) {
  auto rows = co_await ClientVehiclesTable().queryRows(
      [vehicleId](supabase::PostgrestQuery q) { return q.eq("id", vehicleId); }, 1);
  if (rows.empty() || rows.front().isArchived()) co_return std::nullopt;
  co_return std::move(rows.front());
}

base::Future<ClientVehiclesRow> ClientVehicleService::saveVehicle(
    std::int64_t clientId, std::optional<std::int64_t> vehicleId, VehicleFields fields,
    bool isPrimary) {
  const std::string orgId = co_await requireVehicleOrganizationId();
  const std::string now = nowUtc();
  // A missing or blank field is sent as null and not left out, so an edit overwrites all the
  // details: a save without the mileage clears it.
  base::Json values = {{"organization_id", orgId},
                       {"client_id", clientId},
                       {"year", numberOrNull(fields.year)},
                       {"make", textOrNull(fields.make)},
                       {"model", textOrNull(fields.model)},
                       {"trim", textOrNull(fields.trim)},
                       {"color", textOrNull(fields.color)},
                       {"vin", textOrNull(fields.vin, /*upperCase=*/true)},
                       {"license_plate", textOrNull(fields.licensePlate, /*upperCase=*/true)},
                       {"nickname", textOrNull(fields.nickname)},
                       {"mileage", numberOrNull(fields.mileage)},
                       {"notes", textOrNull(fields.notes)},
                       {"is_primary", isPrimary},
                       {"updated_at", now}};
  // An edit leaves these three keys out, so the stored vehicle_id, user_id and created_at stay.
  if (!vehicleId) {
    values["vehicle_id"] = base::uuidV4();
    const auto& user = AuthService::instance().currentUser();
    values["user_id"] = user ? base::Json(user->id) : base::Json();
    values["created_at"] = now;
  }
  // One call: the row and the clearing of the client's other primaries commit together.
  const base::Json saved = co_await SupaLoom::client()->rpc(
      "save_client_vehicle",
      {{"p_id", vehicleId ? base::Json(*vehicleId) : base::Json()}, {"p_values", values}});
  co_return ClientVehiclesRow(saved.is_array() && !saved.empty() ? saved.front() : saved);
}

base::Future<void> ClientVehicleService::archiveVehicle(std::int64_t vehicleId) {
  const std::string now = nowUtc();
  co_await ClientVehiclesTable().update(
      {{"deleted_at", now}, {"updated_at", now}},
      [vehicleId](supabase::PostgrestQuery q) { return q.eq("id", vehicleId); });
}

base::Future<std::vector<JobsRow>> ClientVehicleService::listWorkHistory(std::int64_t vehicleId) {
  co_return co_await JobsTable().queryRows([vehicleId](supabase::PostgrestQuery q) {
    // Looks only at the vehicle's id, so the history of an archived vehicle can still be read.
    return q.eq("client_vehicle_id", vehicleId).order("scheduled_date").order("created_at");
  });
}

}  // namespace app
