/*
 * Works out at which sites technicians work on a given day and stores the changes. A day's answer
 * goes from the organization scope through that day's fill-in rows to a merge with each
 * technician's home site and allowed sites, where a fill-in outranks both. The service holds no
 * data of its own: client and organization id travel as a scope through the static helpers.
 * Failures differ by source: errors from the day's rows and from writes reach the caller, while an
 * unreadable list of allowed sites is logged and counts as empty.
 */
#include "app/services/identity/technician_location_service.h"

#include <cstdio>
#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {

namespace {

constexpr const char* kTable = "technician_allowed_locations";
constexpr const char* kDays = "technician_location_assignments";

// Turns ids into the JSON values that the "in" filters take.
std::vector<base::Json> asJson(const std::vector<std::int64_t>& ids) {
  return {ids.begin(), ids.end()};
}

// Accepts an id as a JSON integer or as text, so both 42 and "42" give 42. Null, other types, text
// without a leading number and numbers beyond 64 bits give nullopt, which callers treat as a row
// or value to skip.
std::optional<std::int64_t> integerOf(const base::Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) {
    try {
      return std::stoll(value.get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

}  // namespace

// Built on first use and never destroyed, so the reference stays valid even while the program's
// other statics are torn down.
TechnicianLocationService& TechnicianLocationService::instance() {
  static TechnicianLocationService* service = new TechnicianLocationService();
  return *service;
}

// Converts to local time before taking the date, so an instant given in UTC lands on the user's
// calendar day. Month and day are padded to two digits. Reads, writes and deletes of day rows all
// match on this text, so a change of format here would stop them finding rows already stored.
std::string TechnicianLocationService::dateKey(const base::DateTime& day) {
  const base::DateTime local = day.toLocal();
  char key[32];
  std::snprintf(key, sizeof key, "%d-%02d-%02d", local.year(), local.month(), local.day());
  return key;
}

base::Future<TechnicianLocationService::Scope> TechnicianLocationService::scope() {
  auto& auth = AuthService::instance();
  // Refreshes only when no context is known yet; if there is still none afterwards, or its id is
  // empty, the call throws instead of querying without an organization.
  if (!auth.organizationContext()) co_await auth.refreshOrganizationContext();
  const auto& context = auth.organizationContext();
  if (!context || context->organizationId.empty())
    throw std::runtime_error("Organization not found.");
  co_return Scope{SupaLoom::client(), context->organizationId};
}

// Scope and day are taken by value because the coroutine's frame must own them while the query is
// pending.
base::Future<std::vector<base::Json>> TechnicianLocationService::dayRows(Scope scope,
                                                                         base::DateTime day) {
  auto query = scope.client->from(kDays);
  query.select("*")
      .eq("organization_id", scope.organizationId)
      .eq("assignment_date", dateKey(day))
      .order("technician_id");
  const base::Json rows = co_await query.execute();
  co_return std::vector<base::Json>(rows.begin(), rows.end());
}

base::Future<std::vector<base::Json>> TechnicianLocationService::listDayAssignments(
    base::DateTime day) {
  co_return co_await dayRows(co_await scope(), day);
}

namespace {

// The day's fill-in site per technician; of several rows the last one read wins.
std::map<std::int64_t, std::int64_t> fillInsOf(const std::vector<base::Json>& rows) {
  std::map<std::int64_t, std::int64_t> out;
  for (const auto& row : rows) {
    // A missing key reads as null, and integerOf turns that into nullopt, so an incomplete row is
    // left out and does not fail the whole day.
    const auto technician = integerOf(row.value("technician_id", base::Json()));
    const auto location = integerOf(row.value("organization_location_id", base::Json()));
    if (technician && location) out[*technician] = *location;
  }
  return out;
}

}  // namespace

base::Future<std::map<std::int64_t, std::set<std::int64_t>>>
TechnicianLocationService::locationsForDay(base::DateTime day,
                                           std::vector<TechniciansRow> technicians) {
  co_return co_await locationsForDayIn(co_await scope(), day, std::move(technicians));
}

namespace {

// Each technician's sites: the day's fill-in alone, else the home site and the allowed ones.
std::map<std::int64_t, std::set<std::int64_t>> sitesOf(
    const std::vector<TechniciansRow>& technicians,
    const std::map<std::int64_t, std::int64_t>& fillIns,
    const std::map<std::int64_t, std::set<std::int64_t>>& allowed) {
  std::map<std::int64_t, std::set<std::int64_t>> out;
  for (const auto& technician : technicians) {
    // Creates the entry before any site is known, so a technician with no site at all still
    // appears, with an empty set.
    auto& sites = out[technician.id()];
    if (const auto fillIn = fillIns.find(technician.id()); fillIn != fillIns.end()) {
      // Replaces the home and allowed sites for the day. With home 3 and allowed {3, 5} a
      // technician gets {3, 5}; a fill-in at 9 makes that {9}.
      sites = {fillIn->second};
      continue;
    }
    if (const auto home = technician.homeOrganizationLocationId()) sites.insert(*home);
    if (const auto more = allowed.find(technician.id()); more != allowed.end())
      sites.insert(more->second.begin(), more->second.end());
  }
  return out;
}

}  // namespace

base::Future<std::map<std::int64_t, std::set<std::int64_t>>>
TechnicianLocationService::locationsForDayIn(Scope scope, base::DateTime day,
                                             std::vector<TechniciansRow> technicians) {
  // Used when the roster is already at hand: the reads run one after the other, and the allowed
  // sites are asked for by these technicians' ids only.
  const auto fillIns = fillInsOf(co_await dayRows(scope, day));
  std::vector<std::int64_t> ids;
  for (const auto& technician : technicians) ids.push_back(technician.id());
  const auto allowed = co_await allowedIn(scope.client, ids);
  co_return sitesOf(technicians, fillIns, allowed);
}

base::Future<std::map<std::int64_t, std::set<std::int64_t>>>
TechnicianLocationService::locationsForDayIn(
    Scope scope, base::DateTime day, base::Future<std::vector<TechniciansRow>> technicians) {
  // The technicians' ids are not known yet, so the allowed sites are read for the whole
  // organization instead of by id. Entries for technicians who are not in the list are simply
  // never looked up by sitesOf.
  auto [listed, rows, allowed] = co_await base::whenAll(std::move(technicians), dayRows(scope, day),
                                                        allowedInOrganization(scope));
  co_return sitesOf(listed, fillInsOf(rows), allowed);
}

base::Future<std::map<std::int64_t, std::optional<std::int64_t>>>
TechnicianLocationService::effectiveLocationsForDay(base::DateTime day,
                                                    std::vector<TechniciansRow> technicians) {
  // The allowed sites are not read here, since this answer holds at most one site per technician:
  // with home 3 and a fill-in at 9 it is 9, without the fill-in 3, and with neither it is nullopt.
  const auto fillIns = fillInsOf(co_await dayRows(co_await scope(), day));
  std::map<std::int64_t, std::optional<std::int64_t>> out;
  for (const auto& technician : technicians) {
    const auto fillIn = fillIns.find(technician.id());
    out[technician.id()] = fillIn != fillIns.end() ? std::optional<std::int64_t>(fillIn->second)
                                                   : technician.homeOrganizationLocationId();
  }
  co_return out;
}

// Updates the row of that technician and day if there is one, else inserts it, and goes back to
// the update when the insert collides with a row stored in between.
base::Future<void> TechnicianLocationService::setDayAssignment(base::DateTime day,
                                                               std::int64_t organizationLocationId,
                                                               std::int64_t technicianId) {
  const Scope where = co_await scope();
  const std::string key = dateKey(day);
  // Shared by update and insert, so both leave the same values; the null clears any notes an
  // earlier row held.
  const base::Json change = {{"organization_location_id", organizationLocationId},
                             {"kind", "fill_in"},
                             {"notes", nullptr}};
  // Returns whether a row was found and changed. The lambda is a coroutine that uses its captures
  // after suspending, so it must stay a named local that outlives each awaited call.
  auto updateExisting = [where, key, technicianId, change]() -> base::Future<bool> {
    auto lookup = where.client->from(kDays);
    lookup.select("id").eq("technician_id", technicianId).eq("assignment_date", key).limit(1);
    const auto row = co_await lookup.maybeSingle();
    // Nothing stored for this day yet: false tells the caller to insert.
    if (!row) co_return false;
    auto update = where.client->from(kDays);
    update.update(change).eq("id", (*row)["id"]);
    co_await update.execute();
    co_return true;
  };
  if (co_await updateExisting()) co_return;
  // C++ does not allow co_await inside a catch handler, so the error is kept here and dealt with
  // after the block. It is rethrown unless it is a unique violation and the second updateExisting
  // finds the row; if that row has vanished again, the caller gets the insert's error.
  std::exception_ptr failure;
  try {
    // created_by is the signed-in user, by the column's default.
    base::Json row = change;
    row["organization_id"] = where.organizationId;
    row["technician_id"] = technicianId;
    row["assignment_date"] = key;
    auto insert = where.client->from(kDays);
    insert.insert(std::move(row));
    co_await insert.execute();
  } catch (...) {
    failure = std::current_exception();
  }
  // Another save of the same day got in first: change its row instead.
  if (failure && !(supabase::isUniqueViolation(failure) && co_await updateExisting()))
    std::rethrow_exception(failure);
}

base::Future<void> TechnicianLocationService::clearDayAssignment(base::DateTime day,
                                                                 std::int64_t technicianId) {
  auto remove = SupaLoom::client()->from(kDays);
  // Matches by the same dateKey text that setDayAssignment stores. When no row matches, nothing is
  // deleted.
  remove.deleteRows().eq("technician_id", technicianId).eq("assignment_date", dateKey(day));
  co_await remove.execute();
}

base::Future<std::map<std::int64_t, std::set<std::int64_t>>>
TechnicianLocationService::allowedLocationsForTechnicians(std::vector<std::int64_t> technicianIds) {
  return allowedIn(SupaLoom::client(), std::move(technicianIds));
}

namespace {

// The allowed sites per technician of the rows the query picks; empty when they cannot be read.
base::Future<std::map<std::int64_t, std::set<std::int64_t>>> allowedRows(
    supabase::PostgrestQuery query) {
  std::map<std::int64_t, std::set<std::int64_t>> out;
  try {
    query.select("technician_id, organization_location_id");
    const base::Json rows = co_await query.execute();
    for (const auto& row : rows) {
      const auto technician = integerOf(row.value("technician_id", base::Json()));
      const auto location = integerOf(row.value("organization_location_id", base::Json()));
      // The set absorbs duplicate rows for the same technician and site.
      if (technician && location) out[*technician].insert(*location);
    }
  } catch (const std::exception& e) {
    base::debugConsole(std::string("TechnicianLocationService.allowedLocationsForTechnicians: ") +
                       e.what());
    // Drops sites gathered before the failure, so callers get either the full result or an empty
    // map, never a part of it.
    out.clear();
  }
  co_return out;
}

}  // namespace

base::Future<std::map<std::int64_t, std::set<std::int64_t>>> TechnicianLocationService::allowedIn(
    std::shared_ptr<supabase::SupabaseClient> client, std::vector<std::int64_t> technicianIds) {
  // With no ids there is nothing to ask for, so no request is sent.
  if (technicianIds.empty()) co_return std::map<std::int64_t, std::set<std::int64_t>>{};
  auto query = client->from(kTable);
  query.in("technician_id", asJson(technicianIds));
  co_return co_await allowedRows(std::move(query));
}

base::Future<std::map<std::int64_t, std::set<std::int64_t>>>
TechnicianLocationService::allowedInOrganization(Scope scope) {
  auto query = scope.client->from(kTable);
  query.eq("organization_id", scope.organizationId);
  return allowedRows(std::move(query));
}

base::Future<std::set<std::int64_t>> TechnicianLocationService::listAllowedLocations(
    std::int64_t technicianId) {
  std::set<std::int64_t> current;
  try {
    auto read = SupaLoom::client()->from(kTable);
    read.select("organization_location_id").eq("technician_id", technicianId);
    for (const auto& row : co_await read.execute())
      if (auto id = integerOf(row.value("organization_location_id", base::Json())))
        current.insert(*id);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("TechnicianLocationService.listAllowedLocations: ") + e.what());
    // Same rule as in allowedRows: no partial list after a failure.
    current.clear();
  }
  co_return current;
}

base::Future<void> TechnicianLocationService::setHomeLocation(
    std::optional<std::int64_t> locationId, std::int64_t technicianId) {
  // An absent site is written as JSON null, which clears the column; leaving the key out would
  // keep the old home site.
  co_await TechniciansTable().update(
      {{"home_organization_location_id", locationId ? base::Json(*locationId) : base::Json()},
       {"updated_at", base::DateTime::nowUtc().toIso8601String()}},
      [technicianId](supabase::PostgrestQuery q) { return q.eq("id", technicianId); });
}

// Writes only the difference between stored and wanted sites. With {2, 5} stored and {5, 8}
// wanted, 2 is deleted, 8 is inserted and the row for 5 is left alone.
base::Future<void> TechnicianLocationService::setAllowedLocations(
    std::set<std::int64_t> locationIds, std::int64_t technicianId) {
  auto client = SupaLoom::client();
  // A failed read counts as none: every wanted site is then added.
  const std::set<std::int64_t> current = co_await listAllowedLocations(technicianId);
  std::vector<std::int64_t> gone, added;
  for (auto id : current)
    if (!locationIds.contains(id)) gone.push_back(id);
  for (auto id : locationIds)
    if (!current.contains(id)) added.push_back(id);
  // Each request is skipped when its list is empty, so saving an unchanged selection writes
  // nothing. The removals are awaited first, and an error there ends the call before the insert.
  if (!gone.empty()) {
    auto remove = client->from(kTable);
    remove.deleteRows()
        .eq("technician_id", technicianId)
        .in("organization_location_id", asJson(gone));
    co_await remove.execute();
  }
  if (!added.empty()) {
    // All new sites go into one array and so into a single insert request.
    base::Json rows = base::Json::array();
    for (auto id : added)
      rows.push_back({{"technician_id", technicianId}, {"organization_location_id", id}});
    auto insert = client->from(kTable);
    insert.insert(std::move(rows));
    co_await insert.execute();
  }
}

}  // namespace app
