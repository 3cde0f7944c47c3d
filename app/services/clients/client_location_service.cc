/*
 * Lists, saves and archives the places of a client. Saving needs an organization and a name and
 * checks both before any write; it then sends the trimmed fields to a backend procedure and reads
 * the stored row again, so the caller gets what the database holds. A missing organization or name
 * is thrown as PlaceRefused, a result that cannot be read back as a runtime_error. Archiving
 * updates the row and does not delete it, and listing leaves archived rows out.
 */
#include "app/services/clients/client_location_service.h"

#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/backend_values.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"

namespace app {
namespace {

// The context is refreshed only when none is held, and checked again afterwards because the
// refresh may still find none.
base::Future<std::string> requirePlaceOrganizationId() {
  auto& auth = AuthService::instance();
  if (!auth.organizationContext()) co_await auth.refreshOrganizationContext();
  if (!auth.organizationContext()) throw PlaceRefused(ClientLocationService::kNoOrganization);
  co_return auth.organizationContext()->organizationId;
}

}  // namespace

ClientLocationService& ClientLocationService::instance() {
  static ClientLocationService* service = new ClientLocationService();
  return *service;
}

base::Future<std::vector<ClientLocationsRow>> ClientLocationService::listForClient(
    std::int64_t clientId) {
  auto rows = co_await ClientLocationsTable().queryRows([clientId](supabase::PostgrestQuery q) {
    return q.eq("client_id", clientId).order("is_primary").order("name", /*ascending=*/true);
  });
  // Archived rows come back from the query and are removed here, which keeps the order of the
  // rest.
  std::erase_if(rows, [](const ClientLocationsRow& row) { return row.isArchived(); });
  co_return rows;
}

base::Future<ClientLocationsRow> ClientLocationService::savePlace(
    std::int64_t clientId, bool isPrimary, ServicePlace place,
    std::optional<std::int64_t> locationId) {
  co_return co_await save(clientId,
                          {.name = std::move(place.name),
                           .street = std::move(place.street),
                           .unit = std::move(place.unit),
                           .city = std::move(place.city),
                           .state = std::move(place.state),
                           .zip = std::move(place.zip),
                           .notes = std::move(place.note),
                           .latitude = place.latitude,
                           .longitude = place.longitude},
                          isPrimary, locationId);
}

base::Future<ClientLocationsRow> ClientLocationService::save(
    std::int64_t clientId, PlaceFields fields, bool isPrimary,
    std::optional<std::int64_t> locationId) {
  const std::string orgId = co_await requirePlaceOrganizationId();
  const std::string name = trimmedText(fields.name);
  // A name of spaces only is empty after trimming and is refused before anything is sent.
  if (name.empty()) throw PlaceRefused(kNameRequired);
  const std::string now = nowUtc();
  // An update sends all these fields too, with blank text as null, so the caller must pass the
  // whole place and not only what changed.
  base::Json values = {{"organization_id", orgId},
                       {"client_id", clientId},
                       {"name", name},
                       {"street", textOrNull(fields.street)},
                       {"unit", textOrNull(fields.unit)},
                       {"city", textOrNull(fields.city)},
                       {"state", textOrNull(fields.state)},
                       {"zip", textOrNull(fields.zip)},
                       {"notes", textOrNull(fields.notes)},
                       {"latitude", numberOrNull(fields.latitude)},
                       {"longitude", numberOrNull(fields.longitude)},
                       {"is_primary", isPrimary},
                       {"updated_at", now}};
  // Sent for a new place only, so that an update does not carry a new creation time.
  if (!locationId) values["created_at"] = now;
  // Writing the place and unmarking the client's other usual places is one transaction on the
  // backend: two saves at once cannot leave two usual places.
  const base::Json saved = co_await SupaLoom::client()->rpc(
      "save_client_location",
      {{"p_id", locationId ? base::Json(*locationId) : base::Json()}, {"p_values", values}});
  // The answer may be the row itself or an array holding it; an empty array is kept as it is and
  // fails the object check below.
  const base::Json& row = saved.is_array() && !saved.empty() ? saved.front() : saved;
  if (!row.is_object() || !row.contains("id") || !row["id"].is_number_integer())
    throw std::runtime_error("The saved place could not be read back.");
  const std::int64_t savedId = row["id"].get<std::int64_t>();
  auto rows = co_await ClientLocationsTable().queryRows(
      [savedId](supabase::PostgrestQuery q) { return q.eq("id", savedId); }, 1);
  // An update that matched no row (gone, or not this organization's) wrote nothing.
  if (rows.empty()) throw std::runtime_error("The saved place could not be read back.");
  co_return std::move(rows.front());
}

base::Future<void> ClientLocationService::archive(std::int64_t id) {
  const std::string now = nowUtc();
  // Clearing is_primary keeps an archived place from staying the client's usual one; no other
  // place is chosen here to take over.
  co_await ClientLocationsTable().update(
      {{"deleted_at", now}, {"updated_at", now}, {"is_primary", false}},
      [id](supabase::PostgrestQuery q) { return q.eq("id", id); });
}

}  // namespace app
