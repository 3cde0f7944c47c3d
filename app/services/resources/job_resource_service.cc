#include "app/services/resources/job_resource_service.h"

#include <cctype>
#include <set>
#include <stdexcept>

#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/services/materials/job_id_resolver.h"
#include "app/services/resources/capacity_service.h"
#include "app/services/settings/quick_pick_service.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {
namespace {

constexpr const char* kRowClause = "job_id = ? OR job_Id = ?";

std::string errorText() {
  return base::describeError(std::current_exception());
}

std::vector<std::int64_t> bookableIds(const std::vector<AssignedResource>& list) {
  std::vector<std::int64_t> ids;
  for (const auto& r : list)
    if (r.isBookableResource()) ids.push_back(r.id);
  return ids;
}

std::vector<AssignedResource> trucksOf(const std::vector<AssignedResource>& list) {
  std::vector<AssignedResource> trucks;
  for (const auto& r : list)
    if (r.isTruck()) trucks.push_back(r);
  return trucks;
}

bool isTrailer(const base::Json& vehicle) {
  std::string kind = trimmedText(resourceTextOf(vehicle.value("asset_kind", base::Json(nullptr))));
  for (auto& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return kind == "trailer";
}

}  // namespace

JobResourceService& JobResourceService::instance() {
  static JobResourceService service([] { return SyncContext::current(); });
  return service;
}

JobResourceService::JobResourceService(ContextSource context) : context_(std::move(context)) {}

base::Future<std::vector<AssignedResource>> JobResourceService::readLocal(std::string localJobId) {
  if (localJobId.empty()) co_return std::vector<AssignedResource>{};
  try {
    auto ctx = co_await context_();
    auto rows = co_await ctx.db->rawQuery(
        std::string("SELECT assigned_resources FROM local_jobs WHERE ") + kRowClause + " LIMIT 1",
        {localJobId, localJobId});
    if (rows.empty()) co_return std::vector<AssignedResource>{};
    const auto& v = rows.front()["assigned_resources"];
    co_return QuickPickResources::decodeList(v.isText() ? std::optional<std::string>(v.asText())
                                                        : std::nullopt);
  } catch (...) {
    base::debugConsole("JobResourceService.readLocal: " + errorText());
  }
  co_return std::vector<AssignedResource>{};
}

base::Future<void> JobResourceService::writeLocal(std::string localJobId,
                                                  std::vector<AssignedResource> resources,
                                                  bool markUnsynced) {
  if (localJobId.empty()) co_return;
  try {
    auto ctx = co_await context_();
    auto encoded = QuickPickResources::encodeList(resources);
    sqlite::ColumnValues values{
        {"assigned_resources", encoded ? sqlite::Value(*encoded) : sqlite::Value()},
        {"updated_at", base::DateTime::now().millisecondsSinceEpoch()}};
    if (markUnsynced) values.emplace_back("synced", 0);
    co_await ctx.db->update("local_jobs", values, kRowClause, {localJobId, localJobId});
  } catch (...) {
    base::debugConsole("JobResourceService.writeLocal: " + errorText());
  }
}

base::Future<void> JobResourceService::syncToCloud(std::string localJobId,
                                                   std::vector<AssignedResource> resources) {
  auto ctx = co_await context_();
  auto jobId = co_await JobIdResolver::supabaseJobIdFromLocalJobId(ctx, localJobId);
  // Without a backend row there is nothing to write; the next load sends the device copy.
  if (!jobId) co_return;
  co_await CapacityService::replaceResourceRequirements(ctx, *jobId, bookableIds(resources));
  try {
    co_await replaceTrucks(*jobId, trucksOf(resources));
  } catch (...) {
    base::debugConsole("JobResourceService.replaceTrucks: " + errorText());
  }
}

base::Future<void> JobResourceService::replaceTrucks(std::int64_t jobId,
                                                     std::vector<AssignedResource> trucks) {
  auto ctx = co_await context_();
  if (!ctx.organizationId) co_return;
  const std::string org = *ctx.organizationId;
  auto remove = ctx.client->from("job_truck_assignments");
  remove.deleteRows().eq("job_id", jobId).eq("organization_id", org);
  co_await remove.execute();
  std::set<std::int64_t> seen;
  base::Json rows = base::Json::array();
  for (const auto& t : trucks) {
    if (!seen.insert(t.id).second) continue;
    rows.push_back({{"organization_id", org}, {"job_id", jobId}, {"fleet_vehicle_id", t.id}});
  }
  if (rows.empty()) co_return;
  auto insert = ctx.client->from("job_truck_assignments");
  insert.insert(std::move(rows));
  co_await insert.execute();
}

base::Future<std::vector<AssignedResource>> JobResourceService::trucksForJob(std::int64_t jobId) {
  auto ctx = co_await context_();
  std::vector<AssignedResource> out;
  if (!ctx.organizationId) co_return out;
  auto query = ctx.client->from("job_truck_assignments");
  query.select("fleet_vehicle_id, fleet_vehicles(*)")
      .eq("job_id", jobId)
      .eq("organization_id", *ctx.organizationId);
  base::Json rows = co_await query.list();
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    auto vehicle = row.find("fleet_vehicles");
    if (vehicle == row.end() || !vehicle->is_object()) continue;
    if (!vehicle->value("deleted_at", base::Json(nullptr)).is_null() || isTrailer(*vehicle))
      continue;
    auto id = resourceIntOf(row.value("fleet_vehicle_id", base::Json(nullptr)));
    if (!id) id = resourceIntOf(vehicle->value("id", base::Json(nullptr)));
    if (!id) throw std::runtime_error("a truck assignment names no vehicle");
    out.push_back({*id, FleetVehiclesRow(*vehicle).displayLabel(), "truck"});
  }
  co_return out;
}

base::Future<std::vector<AssignedResource>> JobResourceService::loadForJob(std::string localJobId) {
  auto local = co_await readLocal(localJobId);
  try {
    auto ctx = co_await context_();
    auto jobId = co_await JobIdResolver::supabaseJobIdFromLocalJobId(ctx, localJobId);
    if (!jobId) co_return local;
    auto capacity = co_await CapacityService::resourcesAssignedToJob(ctx, *jobId);
    std::vector<AssignedResource> trucks;
    try {
      trucks = co_await trucksForJob(*jobId);
    } catch (...) {
      base::debugConsole("JobResourceService.trucksForJob: " + errorText());
    }
    auto merged = AssignedResource::mergeJobLists(capacity, trucks, local);
    // An empty backend group is filled from the device, never the device emptied from it.
    if (capacity.empty()) {
      auto ids = bookableIds(local);
      if (!ids.empty()) co_await CapacityService::replaceResourceRequirements(ctx, *jobId, ids);
    }
    if (trucks.empty()) {
      auto localTrucks = trucksOf(local);
      if (!localTrucks.empty()) {
        try {
          co_await replaceTrucks(*jobId, localTrucks);
        } catch (...) {
          base::debugConsole("JobResourceService.replaceTrucks: " + errorText());
        }
      }
    }
    if (!_same(local, merged)) co_await writeLocal(localJobId, merged);
    co_return merged;
  } catch (...) {
    base::debugConsole("JobResourceService.loadForJob: " + errorText());
  }
  co_return local;
}

base::Future<std::vector<AssignedResource>> JobResourceService::loadCatalog() {
  std::vector<AssignedResource> out;
  SyncContext ctx;
  try {
    ctx = co_await context_();
  } catch (...) {
    base::debugConsole("JobResourceService.loadCatalog: " + errorText());
    co_return out;
  }
  try {
    for (const auto& row : co_await CapacityService::listResources(ctx))
      if (auto r = AssignedResource::fromResourceRow(row)) out.push_back(std::move(*r));
  } catch (...) {
    base::debugConsole("JobResourceService.loadCatalog resources: " + errorText());
  }
  try {
    for (const auto& vehicle : co_await FleetVehicleService::listFleet(ctx)) {
      if (isTrailer(vehicle.data())) continue;
      out.push_back({vehicle.id(), vehicle.displayLabel(), "truck"});
    }
  } catch (...) {
    base::debugConsole("JobResourceService.loadCatalog trucks: " + errorText());
  }
  try {
    if (ctx.organizationId) {
      auto query = ctx.client->from("technicians");
      query.select("*")
          .eq("organization_id", *ctx.organizationId)
          .eq("is_active", true)
          .order("full_name", /*ascending=*/true);
      for (const auto& row : co_await query.list()) {
        auto id = resourceIntOf(row.value("id", base::Json(nullptr)));
        const base::Json fullName = row.value("full_name", base::Json(nullptr));
        if (!id || fullName.is_null()) throw std::runtime_error("a technician has no id or name");
        std::string name = trimmedText(resourceTextOf(fullName));
        if (!name.empty()) out.push_back({*id, name, "technician"});
      }
    }
  } catch (...) {
    base::debugConsole("JobResourceService.loadCatalog technicians: " + errorText());
  }
  co_return out;
}

bool JobResourceService::_same(const std::vector<AssignedResource>& a,
                               const std::vector<AssignedResource>& b) {
  return a == b;
}

}  // namespace app
