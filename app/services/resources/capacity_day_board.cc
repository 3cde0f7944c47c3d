// The day capacity board of CapacityService. It lives apart from the catalog so that the job
// materials, which use the catalog, need not link the scheduling and time-off services.
#include "app/services/resources/capacity_day_board.h"

#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>
#include <tuple>

#include "app/services/identity/technician_location_service.h"
#include "app/services/resources/capacity_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/time_off/pto_service.h"
#include "base/async.h"
#include "base/debug_log.h"

namespace app {

namespace {

// Sets the hours booked on one day against the hours available, for the crew and for the
// resources. loadDayBoard guards the entry; buildDayBoard gathers its data through dayCrewOf and
// the resource and skill lists, sums hours in maps keyed by id, then writes the technician rows
// followed by the resource rows. dayCrewOf and requiredResourcesOf dereference the organization id
// without testing it, so they rely on loadDayBoard having done so. No state is kept between calls.
constexpr double kTechnicianHours = 8;
constexpr double kResourceHours = 8;
constexpr double kUnestimatedHours = 1.5;
constexpr std::size_t kIdsPerRequest = 100;

// An absent or null column gives nullopt, but a value that is not an integer throws, and that ends
// the whole board load.
std::optional<std::int64_t> idColumn(const base::Json& row, const char* key) {
  return CapacityService::idColumn(row, key);
}

// An hours_per_day that is absent, null or not a number counts as kResourceHours. A stored 0 stays
// 0, so a booking above the row's tolerance then shows as overbooked.
double hoursOf(const base::Json& resource) {
  const base::Json& value = resource.value("hours_per_day", base::Json());
  return value.is_number() ? value.get<double>() : kResourceHours;
}

// The resources these jobs require in the organization, by job (the board books nothing for a
// required skill); the chunks of ids go out together, their rows read in place.
base::Future<std::map<std::int64_t, std::vector<std::int64_t>>> requiredResourcesOf(
    SyncContext ctx, std::vector<std::int64_t> jobIds) {
  std::vector<base::Future<supabase::Rows>> reads;
  // With 250 job ids this makes three reads, for positions 0-99, 100-199 and 200-249; std::min
  // keeps the last slice inside the vector. Without ids there is no read and the map stays empty.
  for (std::size_t i = 0; i < jobIds.size(); i += kIdsPerRequest) {
    auto query = ctx.client->from("job_requirements");
    query.select("job_id, resource_id")
        .eq("organization_id", *ctx.organizationId)
        .in("job_id",
            std::vector<base::Json>(jobIds.begin() + i,
                                    jobIds.begin() + std::min(jobIds.size(), i + kIdsPerRequest)));
    reads.push_back(query.list());
  }
  std::map<std::int64_t, std::vector<std::int64_t>> byJob;
  const supabase::JsonView none;
  for (const auto& rows : co_await base::whenAll(std::move(reads)))
    for (const auto& row : rows) {
      const auto job = usableId(row.find("job_id").value_or(none));
      const auto resource = usableId(row.find("resource_id").value_or(none));
      if (job && resource) byJob[*job].push_back(*resource);
    }
  co_return byJob;
}

// The day's jobs and crew with what the crew holds and the jobs require.
struct DayCrew {
  std::vector<DispatchBoardEntry> entries;
  std::vector<TechniciansRow> technicians;
  std::map<std::int64_t, std::vector<std::int64_t>> skillsHeld;
  std::map<std::int64_t, std::vector<std::int64_t>> requirements;
  TechnicianLeaveIndex leave;
};

base::Future<DayCrew> dayCrewOf(SyncContext ctx, base::DateTime day,
                                std::optional<std::int64_t> shopId) {
  DayCrew crew;
  // The board and the roster come first because the later reads need their ids: the shop filter,
  // skills and leave work from the technicians, the requirements from the entries.
  std::tie(crew.entries, crew.technicians) = co_await base::whenAll(
      SchedulingService::dispatchBoardForDay(ctx, day), SchedulingService::activeTechniciansOf(ctx));
  auto& technicians = crew.technicians;
  if (shopId) {
    const auto sites = co_await TechnicianLocationService::locationsForDayIn(
        {ctx.client, *ctx.organizationId}, day, technicians);
    // A technician with no known location for the day is dropped as well as one at other shops.
    // Only the crew is narrowed; the entries stay whole, so resource hours still count the jobs of
    // the entire day.
    std::erase_if(technicians, [&](const TechniciansRow& t) {
      const auto found = sites.find(t.id());
      return found == sites.end() || !found->second.contains(*shopId);
    });
  }
  std::vector<std::int64_t> technicianIds;
  for (const auto& t : technicians) technicianIds.push_back(t.id());
  std::vector<std::int64_t> jobIds;
  for (const auto& entry : crew.entries)
    if (entry.supabaseJobId) jobIds.push_back(*entry.supabaseJobId);
  // A job may stand on the board more than once. Were its id to land in two chunks of
  // requiredResourcesOf, its requirement rows would be read twice and its resources booked double.
  std::sort(jobIds.begin(), jobIds.end());
  jobIds.erase(std::unique(jobIds.begin(), jobIds.end()), jobIds.end());
  std::tie(crew.skillsHeld, crew.requirements, crew.leave) =
      co_await base::whenAll(CapacityService::skillsByTechnician(ctx, technicianIds),
                             requiredResourcesOf(ctx, jobIds),
                             PtoService::leaveIndex(ctx, day, day, technicians));
  co_return crew;
}

// Loading a board can also write, since listResources first brings the stored resources in line
// with the company tools. An exception from one of the reads passes up to loadDayBoard, so a
// half-filled board is never returned.
base::Future<CapacityDayBoard> buildDayBoard(SyncContext ctx, base::DateTime day,
                                             std::optional<std::int64_t> shopId) {
  // Reads that do not depend on one another go out together.
  auto [crew, resources, skills] = co_await base::whenAll(
      dayCrewOf(ctx, day, shopId), CapacityService::listResources(ctx), CapacityService::listSkills(ctx));
  const auto& entries = crew.entries;
  const auto& technicians = crew.technicians;
  const auto& skillsHeld = crew.skillsHeld;
  const auto& requirements = crew.requirements;
  const TechnicianLeaveIndex& leave = crew.leave;
  std::map<std::int64_t, std::string> skillNames;
  for (const auto& skill : skills) {
    const base::Json& id = skill.value("id", base::Json());
    if (!id.is_number_integer()) continue;
    const base::Json& name = skill.value("name", base::Json());
    skillNames[id.get<std::int64_t>()] = name.is_string() ? name.get<std::string>() : "Skill";
  }

  // The whole estimate books the technician the board shows the job under, and every resource
  // the job requires.
  std::map<std::int64_t, double> technicianHours, resourceHours;
  std::map<std::int64_t, std::vector<DispatchBoardEntry>> resourceJobs;
  for (const auto& entry : entries) {
    // Two jobs of one technician, one estimated at 3 hours and one without an estimate, add up to
    // 3 + 1.5 = 4.5 booked hours.
    const double hours = entry.estimatedHours.value_or(kUnestimatedHours);
    if (entry.technicianId) technicianHours[*entry.technicianId] += hours;
    // A job without a backend id cannot be matched to requirements, so it books its technician but
    // no resource. A job without a technician can still book resources.
    if (!entry.supabaseJobId) continue;
    const auto found = requirements.find(*entry.supabaseJobId);
    if (found == requirements.end()) continue;
    for (const auto resource : found->second) {
      resourceHours[resource] += hours;
      resourceJobs[resource].push_back(entry);
    }
  }

  CapacityDayBoard board;
  for (const auto& technician : technicians) {
    CapacityRow row{.kind = CapacityRowKind::technician, .name = technician.fullName()};
    const auto off = leave.forTechOn(technician.id(), day);
    // Leave sets the capacity to 0 but keeps the booked hours. With 6 hours booked, the badge
    // makes the row report needsCoverage rather than isOverbooked.
    row.capacityHours = off ? 0 : kTechnicianHours;
    if (off) row.leaveBadge = off->badge();
    if (const auto h = technicianHours.find(technician.id()); h != technicianHours.end())
      row.bookedHours = h->second;
    if (const auto held = skillsHeld.find(technician.id()); held != skillsHeld.end())
      for (auto id : held->second) {
        // An id missing from the skill list still shows, for example as "Skill #12", so a held
        // skill does not vanish from the row.
        const auto name = skillNames.find(id);
        row.skillNames.push_back(name != skillNames.end() ? name->second
                                                          : "Skill #" + std::to_string(id));
      }
    for (const auto& entry : entries)
      if (entry.technicianId == technician.id()) row.jobs.push_back(entry);
    board.rows.push_back(std::move(row));
  }
  for (const auto& resource : resources) {
    const auto id = idColumn(resource, "id");
    // Without an id the resource could not be matched to its hours and jobs, so the load fails
    // here instead of showing it as unbooked.
    if (!id) throw std::runtime_error("a resource has no id");
    const base::Json& name = resource.value("name", base::Json());
    const base::Json& type = resource.value("resource_type", base::Json());
    CapacityRow row{.kind = CapacityRowKind::resource,
                    .name = name.is_string() ? name.get<std::string>() : "Resource",
                    .capacityHours = hoursOf(resource)};
    if (type.is_string()) row.resourceType = type.get<std::string>();
    if (const auto h = resourceHours.find(*id); h != resourceHours.end())
      row.bookedHours = h->second;
    if (const auto j = resourceJobs.find(*id); j != resourceJobs.end()) row.jobs = j->second;
    board.rows.push_back(std::move(row));
  }
  co_return board;
}

}  // namespace

base::Future<CapacityDayBoard> CapacityService::loadDayBoard(SyncContext ctx, base::DateTime day,
                                                             std::optional<std::int64_t> shopId) {
  if (!ctx.organizationId) co_return CapacityDayBoard{};
  try {
    // Awaiting inside the try is what brings a failure of the reads into the handler below. The
    // caller then gets the same empty board as without an organization; only the debug log tells
    // them apart.
    co_return co_await buildDayBoard(ctx, day, shopId);
  } catch (...) {
    base::debugConsole("CapacityService.loadDayBoard: " +
                       base::describeError(std::current_exception()));
  }
  co_return CapacityDayBoard{};
}

}  // namespace app
