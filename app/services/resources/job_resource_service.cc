/*
 * Keeps a job's assigned resources in step between the local_jobs table and the backend. Edits
 * come in through writeLocal, which can set the pending mark, and go out through pushJobWith or
 * syncToCloud; both end in clearPending once the list is written. loadForJob checks that mark to
 * choose a direction: it either sends the device list through send, or merges the backend's
 * requirements and trucks with the local technicians and stores the result. The mark and the
 * stored list text are the shared state, and the SQL conditions on them keep a slow network call
 * from overwriting a newer edit.
 */
#include "app/services/resources/job_resource_service.h"

#include <cctype>
#include <set>
#include <stdexcept>

#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/services/materials/job_id_resolver.h"
#include "app/services/resources/capacity_service.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/services/sync/job_cloud_sync.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {
namespace {

// Holds two placeholders, so callers bind the local job id twice. A statement that adds an AND
// condition has to put the clause in brackets, because AND binds tighter than OR in SQL.
constexpr const char* kRowClause = "job_id = ? OR job_Id = ?";

// Call it from inside a catch block: std::current_exception() is null when no exception is being
// handled.
std::string errorText() {
  return base::describeError(std::current_exception());
}

// Keeps the list's order and does not drop duplicates. Trucks, technicians and unknown types such
// as "crane" are left out, so they do not reach the backend as requirements.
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

std::vector<AssignedResource> techniciansOf(const std::vector<AssignedResource>& list) {
  std::vector<AssignedResource> out;
  for (const auto& r : list)
    if (r.isTechnician()) out.push_back(r);
  return out;
}

// Gives the database value for a list, with SQL NULL when encodeList returns no text. writeLocal
// and clearPending must both encode through here, because clearPending recognises the sent list by
// comparing this value with the stored one.
sqlite::Value encoded(const std::vector<AssignedResource>& list) {
  auto text = QuickPickResources::encodeList(list);
  return text ? sqlite::Value(*text) : sqlite::Value();
}

// Whether the device holds a change of the job's list that has not reached the backend.
base::Future<bool> pendingOnDevice(SyncContext ctx, std::string localJobId) {
  auto rows = co_await ctx.db->rawQuery(std::string("SELECT assigned_resources_pending FROM "
                                                    "local_jobs WHERE ") +
                                            kRowClause + " LIMIT 1",
                                        {localJobId, localJobId});
  if (rows.empty()) co_return false;
  const auto& v = rows.front()["assigned_resources_pending"];
  // A NULL or non-integer column counts as not pending, as does a job without a row.
  co_return v.isInteger() && v.asInteger() != 0;
}

// The list reached the backend. A newer change stored meanwhile keeps its mark.
base::Future<void> clearPending(SyncContext ctx, std::string localJobId,
                                std::vector<AssignedResource> sent) {
  // The update matches only while the stored list is still the one that was sent. If [A] was sent
  // and the user saved [A, B] during the call, the values differ, no row changes and the mark
  // stays at 1. IS is used rather than = because it also matches NULL with NULL, which an encoded
  // list can be.
  co_await ctx.db->rawUpdate(std::string("UPDATE local_jobs SET assigned_resources_pending = 0 "
                                         "WHERE (") +
                                 kRowClause + ") AND assigned_resources IS ?",
                             {localJobId, localJobId, encoded(sent)});
}

// The backend's copy replaces the device's, unless a change was made on the device meanwhile.
base::Future<void> storeBackendCopy(SyncContext ctx, std::string localJobId,
                                    std::vector<AssignedResource> list) {
  // The pending check sits in the same statement as the write, so no edit can slip in between
  // testing the mark and replacing the list. Without the brackets the check would apply to just
  // the second id comparison.
  co_await ctx.db->rawUpdate(
      std::string("UPDATE local_jobs SET assigned_resources = ?, "
                  "updated_at = ? WHERE (") +
          kRowClause + ") AND assigned_resources_pending = 0",
      {encoded(list), base::DateTime::now().millisecondsSinceEpoch(), localJobId, localJobId});
}

bool isTrailer(const base::Json& vehicle) {
  std::string kind = trimmedText(resourceTextOf(vehicle.value("asset_kind", base::Json(nullptr))));
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which plain char can hold for non-ASCII bytes. " Trailer " becomes "trailer" after trimming
  // and lowering.
  for (auto& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return kind == "trailer";
}

}  // namespace

JobResourceService& JobResourceService::instance() {
  // The lambda is stored, not its result, so SyncContext::current() is asked again for each
  // operation and a change of the current context is picked up without rebuilding the service.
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
    // A column holding something other than text is decoded as if nothing were stored, instead of
    // failing in asText().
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
    // The row is updated, not inserted, so a job missing from local_jobs stays missing and the
    // list is not stored.
    sqlite::ColumnValues values{{"assigned_resources", encoded(resources)},
                                {"updated_at", base::DateTime::now().millisecondsSinceEpoch()}};
    // A change made here is kept until it has been sent, whatever the backend holds.
    if (markUnsynced) {
      values.emplace_back("synced", 0);
      values.emplace_back("assigned_resources_pending", 1);
    }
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
  co_await send(ctx, localJobId, *jobId, std::move(resources));
}

base::Future<std::exception_ptr> JobResourceService::pushJobWith(
    std::string localJobId, std::vector<AssignedResource> resources) {
  auto ctx = co_await context_();
  // Trucks travel apart from the bookable ids because the backend stores the two groups
  // separately. Technicians are in neither list.
  JobPushResources carried{bookableIds(resources), {}};
  for (const auto& t : trucksOf(resources)) carried.trucks.push_back(t.id);
  // Awaited outside the try block, so a failed job push is thrown to the caller. What goes wrong
  // with the list afterwards is caught below and returned as an exception_ptr, which lets the
  // caller tell the two apart.
  const CarriedResources outcome =
      co_await JobCloudSync::pushLocalJobByBusinessId(ctx, localJobId, std::move(carried));
  std::exception_ptr failure;
  try {
    switch (outcome.state) {
      case CarriedResources::State::kWritten:
        // The backend already has the list here, so failing to clear the mark is only printed. The
        // mark then stays set and the next loadForJob sends the same list again.
        try {
          co_await clearPending(ctx, localJobId, resources);
        } catch (...) {
          base::debugConsole("JobResourceService.pushJobWith: " + errorText());
        }
        break;
      case CarriedResources::State::kRefused:
        // Thrown so that the outer catch turns the refusal text into the returned exception_ptr,
        // the same route a failing syncToCloud takes.
        throw std::runtime_error(outcome.failure);
      case CarriedResources::State::kNotCarried:
        // Runs after the push, so the backend job id is looked up at a point where a row created
        // by that push can be found.
        co_await syncToCloud(localJobId, std::move(resources));
        break;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_return failure;
}

base::Future<bool> JobResourceService::send(SyncContext ctx, std::string localJobId,
                                            std::int64_t jobId,
                                            std::vector<AssignedResource> resources) {
  // Comes first and is not caught: if it throws, the trucks are not attempted and clearPending is
  // not reached, so a set mark survives for the next load.
  co_await CapacityService::replaceResourceRequirements(ctx, jobId, bookableIds(resources));
  bool trucksSent = true;
  try {
    co_await replaceTrucks(jobId, trucksOf(resources));
  } catch (...) {
    trucksSent = false;
    base::debugConsole("JobResourceService.replaceTrucks: " + errorText());
  }
  // With the trucks not sent the list stays marked, so the next load sends it again.
  if (trucksSent) {
    try {
      co_await clearPending(ctx, localJobId, resources);
    } catch (...) {
      base::debugConsole("JobResourceService.syncToCloud: " + errorText());
    }
  }
  co_return trucksSent;
}

base::Future<void> JobResourceService::replaceTrucks(std::int64_t jobId,
                                                     std::vector<AssignedResource> trucks) {
  auto ctx = co_await context_();
  if (!ctx.organizationId) co_return;
  const std::string org = *ctx.organizationId;
  // The job's rows are deleted first and the new set is inserted afterwards, in two separate
  // requests. Should the insert fail, the exception makes send skip clearPending, and a marked
  // list is sent again by the next load.
  auto remove = ctx.client->from("job_truck_assignments");
  remove.deleteRows().eq("job_id", jobId).eq("organization_id", org);
  co_await remove.execute();
  std::set<std::int64_t> seen;
  base::Json rows = base::Json::array();
  for (const auto& t : trucks) {
    // A vehicle listed twice gives one row: ids 7, 8, 7 insert 7 and 8.
    if (!seen.insert(t.id).second) continue;
    rows.push_back({{"organization_id", org}, {"job_id", jobId}, {"fleet_vehicle_id", t.id}});
  }
  // An empty list is complete after the delete, which is how removing the last truck reaches the
  // backend.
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
  // Embeds the vehicle's own row in each assignment, so the deletion mark, kind and label can be
  // read without a second query.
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
    // Throws rather than skipping the row, because a shortened list would look like a removal to
    // loadForJob. The exception makes it keep the device's trucks instead.
    if (!id) throw std::runtime_error("a truck assignment names no vehicle");
    out.push_back({*id, FleetVehiclesRow(*vehicle).displayLabel(), "truck"});
  }
  co_return out;
}

base::Future<std::vector<AssignedResource>> JobResourceService::loadForJob(std::string localJobId) {
  // Read before the pending check. If an edit lands in between, the older list is sent, but
  // clearPending finds different text stored and leaves the mark for the newer one.
  auto local = co_await readLocal(localJobId);
  try {
    auto ctx = co_await context_();
    auto jobId = co_await JobIdResolver::supabaseJobIdFromLocalJobId(ctx, localJobId);
    if (!jobId) co_return local;
    // An unsent change goes up first and stands; the backend is read next time.
    if (co_await pendingOnDevice(ctx, localJobId)) {
      // The result is not needed: with unsent trucks the mark is still set, and a thrown
      // requirement failure ends in the outer catch, which also returns the device list.
      co_await send(ctx, localJobId, *jobId, local);
      co_return local;
    }
    auto capacity = co_await CapacityService::resourcesAssignedToJob(ctx, *jobId);
    // Otherwise the backend's groups win, also when empty: a removal made on another device
    // stays removed. Technicians live on the device only, and trucks that could not be read
    // stay as they are.
    auto kept = techniciansOf(local);
    std::vector<AssignedResource> trucks;
    try {
      trucks = co_await trucksForJob(*jobId);
    } catch (...) {
      base::debugConsole("JobResourceService.trucksForJob: " + errorText());
      // Adding the device's trucks here makes that same fallback keep them, while the bookable
      // group still comes from the backend.
      kept = trucksOf(local);
      for (auto& t : techniciansOf(local)) kept.push_back(std::move(t));
    }
    auto merged = AssignedResource::mergeJobLists(capacity, trucks, kept);
    // Skipping the write for equal lists leaves updated_at untouched when nothing changed.
    if (!_same(local, merged)) co_await storeBackendCopy(ctx, localJobId, merged);
    co_return merged;
  } catch (...) {
    base::debugConsole("JobResourceService.loadForJob: " + errorText());
  }
  co_return local;
}

base::Future<std::vector<AssignedResource>> JobResourceService::loadCatalog() {
  std::vector<AssignedResource> out;
  // Declared outside the try block because the three sources below share it. Each source has its
  // own try block, so one failure does not stop the next.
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
      for (const auto& row : (co_await query.list()).toJson()) {
        auto id = resourceIntOf(row.value("id", base::Json(nullptr)));
        const base::Json fullName = row.value("full_name", base::Json(nullptr));
        // Ends the technician part alone; entries added before the bad row remain in the list. A
        // name that is merely blank does not throw and is skipped below.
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
  // Compares element by element, so the same resources in another order, or one with a new name,
  // count as different and get stored.
  return a == b;
}

}  // namespace app
