// Checklist steps of jobs: kept in local_job_tasks so technicians tick them offline, mirrored to
// the backend's job_tasks so every device of the organization sees the same list.
//
// Steps are mirrored like jobs (SyncShadow): an update sends only the columns edited here, a pull
// keeps a step's unpushed edits and takes the rest, and a push marks the step synced only when it
// still holds what was sent. Only the current organization's steps are pushed and pulled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"
#include "platform/sqlite/database.h"

namespace app {

struct JobTask {
  std::optional<std::int64_t> id;
  std::string taskId;
  std::string localJobId;
  std::string title;
  std::int64_t sortOrder = 0;
  bool isDone = false;
  std::optional<std::string> notes;

  static JobTask fromRow(const sqlite::Row& row);
  bool operator==(const JobTask&) const = default;
};

// A step not saved yet: typed in the job sheet, taken from a quick pick or a plan.
struct JobTaskDraft {
  std::string title;
  bool isDone = false;
  std::optional<std::string> notes;
  // The saved step this draft stands for, when it was loaded from one (an edit keeps its id).
  std::optional<std::string> taskId;
  bool operator==(const JobTaskDraft&) const = default;
};

class JobTaskService {
 public:
  static JobTaskService& instance();

  // The app's own: the open local database, the backend client in force and the current
  // organization (the signed-in user's context, else the app state's). Changes start a push of
  // the step when the app is online.
  base::Future<std::vector<JobTask>> listForJob(std::string jobId);
  base::Future<JobTask> addTask(std::string jobId, std::string title,
                                std::optional<std::string> notes = std::nullopt,
                                std::optional<std::int64_t> sortOrder = std::nullopt);
  base::Future<void> setDone(std::string taskId, bool done);
  base::Future<void> updateNotes(std::string taskId, std::optional<std::string> notes);
  // Gone here at once; the removal reaches the backend now when online, else with the next pass,
  // and from there every other device.
  base::Future<void> remove(std::string taskId);
  base::Future<void> reorderTasks(std::string jobId, std::vector<std::string> taskIds);
  // Adds the drafts after the job's steps, numbered from 0, skipping blank titles.
  base::Future<void> addDraftsToJob(std::vector<JobTaskDraft> drafts, std::string jobId);
  // Makes the job's steps the drafts, in their order: a draft with a task id of this job updates
  // that step, one without becomes a new step, and the job's other steps are removed.
  base::Future<void> replaceStepsOfJob(std::vector<JobTaskDraft> drafts, std::string jobId);
  base::Future<bool> markDoneByTitle(std::string jobId, std::string title);
  base::Future<void> syncTaskToSupabase(std::string taskId);
  base::Future<void> syncUnsynced();
  // Stores the backend's steps of one job of the current organization; the number of local rows
  // written. Never fails (0).
  base::Future<int> hydrateTasksFromCloud(std::string jobId);
  base::Future<int> pullOrgTasksFromCloud();

  static std::string formatTasksForInvoice(const std::vector<JobTask>& tasks);
  static bool titleSuggestsNote(const std::string& title);
  static std::string noteHintForTitle(const std::string& title);

  // The same against a given device (tests run several in one process). The local writes here
  // start no push.
  static base::Future<std::vector<JobTask>> listForJob(SyncContext ctx, std::string jobId);
  static base::Future<JobTask> addTask(SyncContext ctx, std::string jobId, std::string title,
                                       std::optional<std::string> notes = std::nullopt,
                                       std::optional<std::int64_t> sortOrder = std::nullopt);
  static base::Future<void> setDone(SyncContext ctx, std::string taskId, bool done);
  static base::Future<void> updateNotes(SyncContext ctx, std::string taskId,
                                        std::optional<std::string> notes);
  static base::Future<void> remove(SyncContext ctx, std::string taskId);
  static base::Future<void> reorderTasks(SyncContext ctx, std::string jobId,
                                         std::vector<std::string> taskIds);
  static base::Future<void> addDraftsToJob(SyncContext ctx, std::vector<JobTaskDraft> drafts,
                                           std::string jobId);
  static base::Future<void> replaceStepsOfJob(SyncContext ctx, std::vector<JobTaskDraft> drafts,
                                              std::string jobId);
  static base::Future<bool> markDoneByTitle(SyncContext ctx, std::string jobId, std::string title);
  static base::Future<int> hydrateTasksFromCloud(SyncContext ctx, std::string jobId);
  // Pushes one step; never fails (a step that did not land stays unsynced). Pushes of one step
  // run one at a time.
  static base::Future<void> syncTaskToSupabase(SyncContext ctx, std::string taskId);
  // Pushes every unsynced step of the organization (or of none); only a failure to read the
  // local table reaches the caller.
  static base::Future<void> syncUnsynced(SyncContext ctx);
  // Stores the organization's backend steps that name a job; gives the number of local rows
  // written. Never fails (0).
  static base::Future<int> pullOrgTasksFromCloud(SyncContext ctx);

  // A backend time as epoch milliseconds; 0 when there is none or it cannot be read.
  static std::int64_t _cloudUpdatedAtMs(const base::Json& value);
  // Merges one backend row into local_job_tasks under the business job id; gives whether the
  // local table was written.
  static base::Future<bool> _upsertCloudTaskRow(sqlite::Executor& db, base::Json row,
                                                std::string jobId,
                                                std::optional<std::string> organizationId);

 private:
  struct Replaced {
    std::vector<std::string> changed, removed;
  };
  // The job ids under which the backend may keep a job's steps, within the current
  // organization: the id itself and the business id of the backend job it names.
  static base::Future<std::vector<std::string>> _cloudLocalJobIdCandidates(SyncContext ctx,
                                                                           std::string jobId);
  // The organization's rows of `table` (job_tasks or job_task_removals) under those job ids.
  static base::Future<base::Json> _fetchCloudTasks(SyncContext ctx, std::string table,
                                                   std::vector<std::string> jobIds);
  static base::Future<std::vector<std::string>> addDrafts(SyncContext ctx,
                                                          std::vector<JobTaskDraft> drafts,
                                                          std::string jobId);
  static base::Future<Replaced> replaceSteps(SyncContext ctx, std::vector<JobTaskDraft> drafts,
                                             std::string jobId);
  static base::Future<SyncContext> context();
  static void pushIfOnline(SyncContext ctx, std::vector<std::string> taskIds);
};

}  // namespace app
