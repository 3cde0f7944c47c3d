/*
 * Reads and writes an organization's sites, with blank text stored as null and archived rows kept.
 * Listing and saving first settle the organization id, which may refresh the context; archiving
 * and the lookup by id go by the row id. A save runs through a backend procedure because it may
 * also have to clear another site's primary flag, while archiving is a plain update. Failures
 * reach the caller as exceptions when the future is awaited.
 */
#include "app/services/identity/organization_location_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "base/time.h"

namespace app {

namespace {

// Trims first, so " STH " is stored as "STH" and "   " as null; an absent value thus has one form
// in the table.
base::Json _nullIfBlank(const std::string& text) {
  const std::string value = trimmedText(text);
  return value.empty() ? base::Json() : base::Json(value);
}

std::string nowUtc() {
  return base::DateTime::nowUtc().toIso8601String();
}

}  // namespace

OrganizationLocationService& OrganizationLocationService::instance() {
  // Created on first use and never deleted, so it stays valid for code that runs during program
  // exit.
  static OrganizationLocationService* service = new OrganizationLocationService();
  return *service;
}

base::Future<std::string> OrganizationLocationService::_requireOrgId() {
  auto& auth = AuthService::instance();
  if (!auth.organizationContext()) co_await auth.refreshOrganizationContext();
  if (!auth.organizationContext()) throw std::runtime_error(kNoOrganization);
  co_return auth.organizationContext()->organizationId;
}

base::Future<std::vector<OrganizationLocationsRow>> OrganizationLocationService::listActive(
    ListOptions options) {
  const std::string orgId = co_await _requireOrgId();
  // `order` without a direction sorts descending. The id is captured by value, so the filter does
  // not depend on this coroutine's local.
  auto rows = co_await OrganizationLocationsTable().queryRows([orgId](supabase::PostgrestQuery q) {
    return q.eq("organization_id", orgId)
        .is("deleted_at", nullptr)
        .order("sort_order")
        .order("name");
  });
  // A site whose flag was never set is active; the backend's "is true" would drop it.
  if (!options.includeInactive)
    std::erase_if(rows, [](const OrganizationLocationsRow& row) { return !row.isActive(); });
  co_return rows;
}

base::Future<OrganizationLocationsRow> OrganizationLocationService::saveLocation(
    OrganizationLocationInput input) {
  const std::string orgId = co_await _requireOrgId();
  // The backend refuses too; this gives the member a sentence instead of a policy error.
  if (!AuthService::instance().canManageOrganization()) throw std::runtime_error(kNotAllowed);
  // Taken once, so that a new row has the same created_at and updated_at.
  const std::string now = nowUtc();
  const std::string name = trimmedText(input.name);
  if (name.empty()) throw std::runtime_error(kNameRequired);
  // Every editable column is sent, so callers must hand over the complete site: a field left blank
  // is sent as null, not skipped.
  base::Json values = {{"organization_id", orgId},
                       {"name", name},
                       {"code", _nullIfBlank(input.code)},
                       {"street", _nullIfBlank(input.street)},
                       {"city", _nullIfBlank(input.city)},
                       {"state", _nullIfBlank(input.state)},
                       {"zip", _nullIfBlank(input.zip)},
                       {"phone", _nullIfBlank(input.phone)},
                       {"notes", _nullIfBlank(input.notes)},
                       {"is_primary", input.isPrimary},
                       {"is_active", input.isActive},
                       {"sort_order", input.sortOrder},
                       {"updated_at", now}};
  // A new row gets its location_id (a random UUID) from the backend.
  if (!input.id) values["created_at"] = now;
  // A null p_id stands for a new site.
  const base::Json saved = co_await SupaLoom::client()->rpc(
      "save_organization_location",
      {{"p_id", input.id ? base::Json(*input.id) : base::Json()}, {"p_values", values}});
  // The answer may be the row itself or an array holding it; both forms are accepted.
  co_return OrganizationLocationsRow(saved.is_array() && !saved.empty() ? saved.front() : saved);
}

base::Future<void> OrganizationLocationService::archiveLocation(std::int64_t id) {
  if (!AuthService::instance().canManageOrganization()) throw std::runtime_error(kNotAllowed);
  const std::string now = nowUtc();
  // is_primary is left as it is. Readers of primaries must therefore exclude archived rows
  // themselves, as the listing does.
  co_await OrganizationLocationsTable().update(
      {{"deleted_at", now}, {"is_active", false}, {"updated_at", now}},
      [id](supabase::PostgrestQuery q) { return q.eq("id", id); });
}

base::Future<std::optional<OrganizationLocationsRow>> OrganizationLocationService::getPrimary() {
  // Goes through the default listing, so archived and inactive primaries are passed over; a null
  // flag counts as not primary.
  for (auto& row : co_await listActive())
    if (row.isPrimary().value_or(false)) co_return row;
  co_return std::nullopt;
}

base::Future<std::optional<OrganizationLocationsRow>> OrganizationLocationService::getById(
    std::int64_t id) {
  auto rows = co_await OrganizationLocationsTable().queryRows(
      [id](supabase::PostgrestQuery q) { return q.eq("id", id); }, 1);
  // The state is checked on the fetched row and not in the query, so that a null active flag
  // counts as active here too.
  if (rows.empty() || rows.front().isArchived() || !rows.front().isActive()) co_return std::nullopt;
  co_return rows.front();
}

}  // namespace app
