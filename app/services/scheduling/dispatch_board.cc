// The dispatch board's days and weeks and its moves. The day's jobs are the device's; the backend
// adds only its job id, planning status, shop and the first assigned technician.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "app/backend/sqlite/queries/read.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/local_datetime.h"
#include "base/async.h"

namespace app {

namespace {

// Ids per request, so a long day cannot outgrow the request line.
constexpr std::size_t kIdsPerRequest = 100;

// Cuts the values into runs of at most kIdsPerRequest, each value converted to Json. 250 ids
// become chunks of 100, 100 and 50; no ids give no chunks, and so no request.
template <typename T>
std::vector<std::vector<base::Json>> chunksOf(const std::vector<T>& values) {
  std::vector<std::vector<base::Json>> out;
  for (std::size_t i = 0; i < values.size(); i += kIdsPerRequest)
    out.emplace_back(values.begin() + i,
                     values.begin() + std::min(values.size(), i + kIdsPerRequest));
  return out;
}

// One row of the backend's jobs table, reduced to what the board uses. The optionals stay empty
// when the column is null or not of the expected kind.
struct BackendJob {
  std::int64_t id = 0;
  std::optional<std::string> planningStatus;
  std::optional<std::int64_t> organizationLocationId;
};

// What the backend adds to the day's jobs.
struct BackendDay {
  // A technician id missing here still reaches the board, as an entry with an id but no name.
  std::map<std::int64_t, std::string> technicianNames;
  // Keyed by the job id text that device and backend share, not by the backend's own row id.
  std::map<std::string, BackendJob> jobsByJobId;
  std::map<std::int64_t, std::int64_t> firstTechnician;  // backend job id -> technician id
};

// The chunks of one read go out at once; each job's rows come in one chunk, read in place.
base::Future<std::vector<supabase::Rows>> readChunks(
    std::vector<std::vector<base::Json>> chunks,
    std::function<supabase::PostgrestQuery(const std::vector<base::Json>&)> query) {
  std::vector<base::Future<supabase::Rows>> reads;
  for (const auto& chunk : chunks) reads.push_back(query(chunk).list());
  co_return co_await base::whenAll(std::move(reads));
}

// An absent column comes back as a default view, so callers test the value's type and need no
// separate test for presence.
supabase::JsonView column(const supabase::Row& row, std::string_view name) {
  return row.find(name).value_or(supabase::JsonView());
}

// Runs the technician read and the chunked job reads side by side, then joins them in memory. A
// failure in either goes to the caller instead of leaving a partly filled day.
base::Future<BackendDay> readBackendDay(SyncContext ctx, std::vector<std::string> jobIds) {
  BackendDay day;
  // Each job's assignments come embedded in its row: they need no read of their own after it.
  auto [technicians, jobs] = co_await base::whenAll(
      SchedulingService::activeTechniciansOf(ctx),
      readChunks(chunksOf(jobIds), [&ctx](const std::vector<base::Json>& chunk) {
        // ctx is captured by reference, which holds because this coroutine's frame outlives the
        // awaited reads.
        auto query = ctx.client->from("jobs");
        query
            .select(
                "id, job_id, planning_status, organization_location_id, "
                "job_technicians(id, technician_id)")
            .in("job_id", chunk);
        if (ctx.organizationId) query.eq("organization_id", *ctx.organizationId);
        return query;
      }));
  for (const auto& technician : technicians)
    day.technicianNames[technician.id()] = technician.fullName();
  for (const auto& rows : jobs)
    for (const auto& row : rows) {
      const auto id = usableId(column(row, "id"));
      const auto key = column(row, "job_id");
      // Without a row id or a text job_id the row cannot be tied to a device job, so it is passed
      // over and that job keeps its "unknown" planning status.
      if (!id || !key.isString()) continue;
      BackendJob job{.id = *id};
      if (const auto s = column(row, "planning_status"); s.isString())
        job.planningStatus = std::string(s.string());
      job.organizationLocationId = usableId(column(row, "organization_location_id"));
      day.jobsByJobId[std::string(key.string())] = job;
      // The first assigned, by the assignment's id, is the one the board shows.
      std::optional<std::int64_t> firstAssignment;
      // The order of the embedded rows is not relied on. Assignments 12 (technician 7), 9
      // (technician 3) and 15 (technician 4) first store 7, then 3, and 15 is turned away, so the
      // job shows technician 3.
      column(row, "job_technicians").forEachElement([&](supabase::JsonView assignment) {
        const auto at = usableId(assignment.find("id").value_or(supabase::JsonView()));
        const auto technician =
            usableId(assignment.find("technician_id").value_or(supabase::JsonView()));
        if (!at || !technician || (firstAssignment && *firstAssignment < *at)) return;
        firstAssignment = at;
        day.firstTechnician[*id] = *technician;
      });
    }
  co_return day;
}

}  // namespace

base::Future<std::vector<DispatchBoardEntry>> SchedulingService::getDispatchBoardForDay(
    base::DateTime day) {
  co_return co_await dispatchBoardForDay(co_await syncContext(), day);
}

// The device's rows decide which jobs appear; the backend only fills in fields of those entries
// and cannot add a job.
base::Future<std::vector<DispatchBoardEntry>> SchedulingService::dispatchBoardForDay(
    SyncContext ctx, base::DateTime day) {
  std::vector<DispatchBoardEntry> entries;
  // Calendar-day bounds: the day of a clock change has 23 or 25 hours.
  const base::DateTime start = localMidnight(day), end = localMidnight(day, 1);
  const auto rows = co_await performGetJobsCopy(*ctx.db, start.microsecondsSinceEpoch(),
                                                end.microsecondsSinceEpoch());
  // An empty day is answered from the device alone, so it works without reaching the backend.
  if (rows.empty()) co_return entries;
  std::vector<std::string> jobIds;
  for (const auto& row : rows)
    if (auto id = row.jobId(); id && !id->empty()) jobIds.push_back(*id);
  if (jobIds.empty()) co_return entries;

  // A backend that cannot be read fails the day: a board without its crew would pass for one
  // where nobody is assigned.
  const BackendDay backend = co_await readBackendDay(ctx, jobIds);

  entries.reserve(rows.size());
  for (const auto& row : rows) {
    // Starts from the device's values. "unknown" stands unless the backend has both a matching row
    // and a planning status in it.
    DispatchBoardEntry entry{.jobId = row.jobId().value_or(""),
                             .title = row.title(),
                             .clientName = row.displayName().value_or(""),
                             .scheduledAt = dateTimeFromSqliteEpoch(row.scheduledDate()),
                             .estimatedHours = row.estimatedHours(),
                             .planningStatus = "unknown",
                             .status = row.status()};
    // The test for an empty id keeps a device row without a job id from matching a backend row
    // whose job_id is empty text.
    if (const auto found = backend.jobsByJobId.find(entry.jobId);
        !entry.jobId.empty() && found != backend.jobsByJobId.end()) {
      const BackendJob& job = found->second;
      entry.supabaseJobId = job.id;
      entry.planningStatus = job.planningStatus.value_or("unknown");
      entry.organizationLocationId = job.organizationLocationId;
      if (const auto t = backend.firstTechnician.find(job.id); t != backend.firstTechnician.end()) {
        entry.technicianId = t->second;
        if (const auto name = backend.technicianNames.find(t->second);
            name != backend.technicianNames.end())
          entry.technicianName = name->second;
      }
    }
    entries.push_back(std::move(entry));
  }
  // The sort is stable, so jobs at the same time keep the order in which the device query returned
  // them.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.scheduledAt.microsecondsSinceEpoch() < b.scheduledAt.microsecondsSinceEpoch();
  });
  co_return entries;
}

// Reads the seven days of the local week that holds the given day, Monday first. One day that
// fails fails the whole week.
base::Future<std::vector<DispatchBoardEntry>> SchedulingService::getDispatchBoardForWeek(
    base::DateTime day) {
  const base::DateTime local = day.toLocal();
  // On a Wednesday, weekday 3, the offset is -2 and the loop covers days -2 to 4; on a Sunday,
  // weekday 7, it is -6 and the loop ends on the day itself.
  const int mondayOffset = -(local.weekday() - 1);
  std::vector<base::Future<std::vector<DispatchBoardEntry>>> days;
  for (int i = 0; i < 7; ++i)
    days.push_back(getDispatchBoardForDay(localMidnight(local, mondayOffset + i)));
  std::vector<DispatchBoardEntry> week;
  // Each day is already sorted and the days are joined in the order they were requested, so the
  // week needs no sort of its own.
  for (auto& entries : co_await base::whenAll(std::move(days)))
    for (auto& entry : entries) week.push_back(std::move(entry));
  co_return week;
}

// Moves the date first and the crew second. With unassign set, technicianId is ignored.
base::Future<void> SchedulingService::moveJobOnDispatchBoard(
    DispatchBoardEntry entry, base::DateTime date, std::optional<std::int64_t> technicianId,
    bool unassign) {
  std::optional<std::string> status;
  // Left empty when the present status should not be promoted, so that no new status is passed
  // along with the date.
  if (shouldPromoteToScheduled(entry.status)) status = "Scheduled";
  co_await updateScheduledDate(entry.jobId, date, status);
  std::optional<std::int64_t> jobId = entry.supabaseJobId;
  if (!jobId) jobId = co_await resolveSupabaseJobId(entry.jobId);
  // Assignments hang on the backend's job id. Without one the date has already been moved and the
  // crew is left alone.
  if (!jobId) co_return;
  if (unassign) {
    co_await removeAllAssignments(*jobId);
    co_return;
  }
  // An entry with no technician compares unequal to any given id, so an unassigned job gets its
  // first technician here. No technicianId means the crew stays as it is.
  if (technicianId && technicianId != entry.technicianId)
    co_await swapTechnicianOnJob(*jobId, entry.technicianId, *technicianId);
}

base::Future<std::vector<DispatchBoardEntry>> SchedulingService::enrichEntriesWithGeo(
    base::DateTime day, std::vector<DispatchBoardEntry> entries) {
  if (entries.empty()) co_return entries;
  // A hook, when set, replaces the map service as the source of pins. The result is held in a
  // local because withPins keeps pointers into it while it works.
  const MapPins pins = hooks_.pinsForDay
                           ? co_await hooks_.pinsForDay(day)
                           : co_await JobMapPlanningService::instance().getPinsForDay(day);
  co_return withPins(std::move(entries), *pins);
}

std::vector<DispatchBoardEntry> SchedulingService::withPins(std::vector<DispatchBoardEntry> entries,
                                                            const std::vector<MapJobPin>& pins) {
  // Points into pins rather than copying them, so the map must not outlive this call. When two
  // pins carry the same job id, the later one wins.
  std::map<std::string, const MapJobPin*> byJob;
  for (const auto& pin : pins) byJob[pin.jobId] = &pin;
  for (auto& entry : entries) {
    auto it = byJob.find(entry.jobId);
    if (it == byJob.end()) continue;
    // Address and both coordinates are replaced together, so they come from one pin. Entries
    // without a pin keep what they had.
    entry = entry.copyWith(it->second->address, it->second->lat, it->second->lng);
  }
  return entries;
}

}  // namespace app
