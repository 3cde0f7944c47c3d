#include "app/services/identity/technician_location_service.h"

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/backend/supabase/supa_loom.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {

namespace {

constexpr const char* kTable = "technician_allowed_locations";

std::vector<base::Json> asJson(const std::vector<std::int64_t>& ids) {
  return {ids.begin(), ids.end()};
}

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

TechnicianLocationService& TechnicianLocationService::instance() {
  static TechnicianLocationService* service = new TechnicianLocationService();
  return *service;
}

base::Future<std::map<std::int64_t, std::set<std::int64_t>>>
TechnicianLocationService::allowedLocationsForTechnicians(std::vector<std::int64_t> technicianIds) {
  std::map<std::int64_t, std::set<std::int64_t>> out;
  if (technicianIds.empty()) co_return out;
  try {
    auto query = SupaLoom::client()->from(kTable);
    query.select("technician_id, organization_location_id")
        .in("technician_id", asJson(technicianIds));
    const base::Json rows = co_await query.execute();
    for (const auto& row : rows) {
      const auto technician = integerOf(row.value("technician_id", base::Json()));
      const auto location = integerOf(row.value("organization_location_id", base::Json()));
      if (technician && location) out[*technician].insert(*location);
    }
  } catch (const std::exception& e) {
    base::debugConsole(std::string("TechnicianLocationService.allowedLocationsForTechnicians: ") +
                       e.what());
    out.clear();
  }
  co_return out;
}

base::Future<void> TechnicianLocationService::setHomeLocation(
    std::optional<std::int64_t> locationId, std::int64_t technicianId) {
  co_await TechniciansTable().update(
      {{"home_organization_location_id", locationId ? base::Json(*locationId) : base::Json()},
       {"updated_at", base::DateTime::nowUtc().toIso8601String()}},
      [technicianId](supabase::PostgrestQuery q) { return q.eq("id", technicianId); });
}

base::Future<void> TechnicianLocationService::setAllowedLocations(
    std::set<std::int64_t> locationIds, std::int64_t technicianId) {
  auto client = SupaLoom::client();
  std::set<std::int64_t> current;
  try {
    auto read = client->from(kTable);
    read.select("organization_location_id").eq("technician_id", technicianId);
    for (const auto& row : co_await read.execute())
      if (auto id = integerOf(row.value("organization_location_id", base::Json())))
        current.insert(*id);
  } catch (const std::exception& e) {
    // Counted as none: every wanted site is then added.
    base::debugConsole(std::string("TechnicianLocationService.setAllowedLocations: ") + e.what());
  }
  std::vector<std::int64_t> gone, added;
  for (auto id : current)
    if (!locationIds.contains(id)) gone.push_back(id);
  for (auto id : locationIds)
    if (!current.contains(id)) added.push_back(id);
  if (!gone.empty()) {
    auto remove = client->from(kTable);
    remove.deleteRows()
        .eq("technician_id", technicianId)
        .in("organization_location_id", asJson(gone));
    co_await remove.execute();
  }
  if (!added.empty()) {
    base::Json rows = base::Json::array();
    for (auto id : added)
      rows.push_back({{"technician_id", technicianId}, {"organization_location_id", id}});
    auto insert = client->from(kTable);
    insert.insert(std::move(rows));
    co_await insert.execute();
  }
}

}  // namespace app
