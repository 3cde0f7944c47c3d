// The one way to read the organization's members and active technicians, to assign technicians to
// jobs and to change a job's date and status. Dates and statuses go to the device first and to the
// backend in the background; when the backend cannot take them the job sync is asked to push the
// row later. Assignments, technicians and members are backend-only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/job_technicians.h"
#include "app/backend/supabase/database/tables/organization_members.h"
#include "app/backend/supabase/database/tables/technicians.h"
#include "app/services/maps/job_map_planning_service.h"
#include "app/services/scheduling/dispatch_board_entry.h"
#include "base/clock.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct SyncContext;

class SchedulingService {
 public:
  // What the job operations work with; an empty hook stands for the app's own (the app's sync
  // context, the background job sync, the job map planning's pins and their clearing).
  struct Hooks {
    std::function<base::Future<SyncContext>()> context;
    // Asks for a job sync pass (force, push only).
    std::function<void(bool force, bool pushOnly)> requestSync;
    // Drops the map's per-day pins after a reschedule.
    std::function<void()> clearPinCaches;
    // The map pins of a day, for the board's geo data.
    std::function<base::Future<MapPins>(base::DateTime day)> pinsForDay;
  };

  static SchedulingService& instance();
  explicit SchedulingService(Hooks hooks);

  // What the job operations work on: the hooks' context, else the app's.
  base::Future<SyncContext> syncContext() const;

  // Newest first; empty without an organization context. Errors reach the caller.
  base::Future<std::vector<OrganizationMembersRow>> getOrganizationMembers();
  // The current organization's active technicians, by full name descending (Z to A, nulls
  // last); empty without an organization context. Errors reach the caller.
  base::Future<std::vector<TechniciansRow>> getActiveTechnicians();
  base::Future<std::vector<JobTechniciansRow>> getAssignmentsForJob(std::int64_t jobId);
  // The assignment takes its job's organization on the backend. Errors reach the caller.
  base::Future<void> assignTechnicianToJob(std::int64_t jobId, std::int64_t technicianId,
                                           std::string notes);
  // Owners and admins only ("Insufficient permissions" otherwise). Errors reach the caller.
  base::Future<void> updateMemberRole(std::string memberId, std::string role);

  // Removes every assignment of the backend job, one after another, then assigns the technician
  // without a note. Not atomic: a failure keeps the deletions made so far and reaches the caller.
  base::Future<void> replaceTechnicianAssignment(std::int64_t jobId, std::int64_t technicianId);
  // Deletes one job_technicians row by its id. Errors reach the caller.
  base::Future<void> removeAssignment(std::int64_t assignmentId);
  // Makes the crew exactly the distinct ids above 0, in first-seen order: removes the others'
  // rows, adds the missing ones and answers how many are wanted. Errors reach the caller; the
  // changes made before them stay.
  base::Future<int> setTechnicianIdsForJob(std::int64_t jobId, std::vector<std::int64_t> ids);
  // Puts `to` on the job in place of `from`, leaving the rest of the crew: nothing when `to` is on
  // the job already; without `from`, `to` joins the crew. Errors reach the caller.
  base::Future<void> swapTechnicianOnJob(std::int64_t jobId, std::optional<std::int64_t> from,
                                         std::int64_t to);
  // The backend id of a business job id; none for an empty id or when no job has it. A failing
  // fallback read reaches the caller.
  base::Future<std::optional<std::int64_t>> resolveSupabaseJobId(std::string localJobId);
  // The same from a context the caller holds (for work that outlives the service).
  static base::Future<std::optional<std::int64_t>> backendJobIdOf(SyncContext ctx,
                                                                  std::string localJobId);
  // Writes the local status (the job page's cancel passes nothing and writes "Cancelled") and
  // completes; the backend write follows in the background. A failing local write reaches the
  // caller and nothing is pushed.
  base::Future<void> updateJobStatus(std::string localJobId, std::string status = "Cancelled");
  // Writes the local scheduled date (microseconds) and, when given, the status, clears the map's
  // pins and completes; the backend write follows in the background. A failing local write
  // reaches the caller and nothing is pushed.
  base::Future<void> updateScheduledDate(std::string localJobId, base::DateTime date,
                                         std::optional<std::string> status = std::nullopt);
  // The local dates (at local midnight) on which the device's jobs of [start, end) start, jobs
  // stored in milliseconds or microseconds alike; a job of several days that overlaps the range
  // gives the date it starts on. Note the order: the range's end first, then its start. A failing
  // local read reaches the caller.
  base::Future<std::set<base::DateTime>> getDaysWithJobs(base::DateTime end, base::DateTime start);

  // The device's jobs of the day's local calendar date (also on days of 23 or 25 hours), by
  // start, with the backend's id, planning status, shop and first assigned technician. When the
  // backend cannot be read the entries come without those (planning "unknown") and the failure
  // is logged; a failing local read reaches the caller.
  base::Future<std::vector<DispatchBoardEntry>> getDispatchBoardForDay(base::DateTime day);
  // Monday to Sunday of the day's week, day by day. Fails when a day fails.
  base::Future<std::vector<DispatchBoardEntry>> getDispatchBoardForWeek(base::DateTime day);
  // The same on a context the caller holds.
  static base::Future<std::vector<DispatchBoardEntry>> dispatchBoardForDay(SyncContext ctx,
                                                                           base::DateTime day);
  // Writes the new date (promoting the status when it should), then, when the job is on the
  // backend: with `unassign` removes every assignment; else puts `technicianId` in place of the
  // entry's technician, the rest of the crew staying. A failing local write stops the move; later
  // failures reach the caller with the new date kept.
  base::Future<void> moveJobOnDispatchBoard(DispatchBoardEntry entry, base::DateTime date,
                                            std::optional<std::int64_t> technicianId,
                                            bool unassign = false);
  // The day's entries with the address and coordinates of their job's map pin, in their order;
  // entries without a pin stay as they are. An empty list reads no pins; a failing pin read
  // reaches the caller.
  base::Future<std::vector<DispatchBoardEntry>> enrichEntriesWithGeo(
      base::DateTime day, std::vector<DispatchBoardEntry> entries);
  // The same with the pins at hand; of two pins of one job the later wins.
  static std::vector<DispatchBoardEntry> withPins(std::vector<DispatchBoardEntry> entries,
                                                  const std::vector<MapJobPin>& pins);
  // Active technicians of the context's organization, Z to A by full name; empty without one.
  static base::Future<std::vector<TechniciansRow>> activeTechniciansOf(SyncContext ctx);
  // The job's assignments and a new one through the context's client, the assignment by its
  // signed-in user. Errors reach the caller.
  static base::Future<std::vector<JobTechniciansRow>> assignmentsOf(SyncContext ctx,
                                                                    std::int64_t jobId);
  static base::Future<void> assignTechnicianOf(SyncContext ctx, std::int64_t jobId,
                                               std::int64_t technicianId, std::string notes);

  // Whether a status moves to "Scheduled" when the job gets a date: "planned", "estimate",
  // "quote", "quoted", "pending", "accepted" and "released", in any letter case, blanks as "_".
  static bool shouldPromoteToScheduled(const std::string& status);

  // The background writes: never fail; each backend step is limited to kCloudLimit.
  base::Future<void> _pushJobStatusToCloud(std::string localJobId, std::string status);
  base::Future<void> _pushScheduledDateToCloud(std::string localJobId, base::DateTime date,
                                               std::optional<std::string> status);

  static constexpr base::Duration kCloudLimit = std::chrono::seconds(5);

  // Completes once the background writes started so far have ended, also after the service is
  // gone (they keep what they use): what tears down the device or the client waits on it.
  base::Future<void> backgroundWritesDone();

 private:
  // Deletes the job's assignments one after another.
  base::Future<void> removeAllAssignments(std::int64_t jobId);

  struct BackgroundWrites {
    int running = 0;
    std::vector<base::Completer<void>> idle;
    void begin() { ++running; }
    void end();
  };

  // A new job_technicians row: "jt_", the time in milliseconds and a counter, so rows made in
  // one millisecond differ; assigned now by the user, the note and the user only when given.
  static base::Json assignmentRow(std::int64_t jobId, std::int64_t technicianId,
                                  std::optional<std::string> notes,
                                  std::optional<std::string> userId);

  Hooks hooks_;
  std::shared_ptr<BackgroundWrites> background_ = std::make_shared<BackgroundWrites>();
};

}  // namespace app
