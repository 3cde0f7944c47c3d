/*
 * Turns the sheet's record into a local_jobs row and carries the save through in a fixed order:
 * find the organization, write the row, store the steps and materials, push to the backend, record
 * the job number. The row is marked as not synced before the push starts, so a push that fails can
 * be left to a later sync. When editing, the new columns are compared with the stored row first,
 * and if they are equal both the row write and the push are skipped.
 */
#include "app/jobs/job_sheet_save.h"

#include <strings.h>

#include <exception>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/jobs/job_sheet_values.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/app_state.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/services/materials/job_materials_service.h"
#include "app/services/resources/job_resource_service.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "app/utils/text_format.h"

namespace app {

namespace {

constexpr const char* kTag = "CreateJobSheet";

// Text that is empty after trimming is stored as null, so a field of blanks reads the same as one
// left empty.
sqlite::Value textOrNull(const std::string& text) {
  const std::string t = trimmedText(text);
  return t.empty() ? sqlite::Value() : sqlite::Value(t);
}

// Column names are compared without case, as SQLite does ("job_Id" of older tables).
const sqlite::Value* storedColumn(const sqlite::Row& row, const std::string& name) {
  const auto& columns = row.columns();
  // The result points into the row itself and is valid only as long as that row is.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (strcasecmp(columns[i].c_str(), name.c_str()) == 0) return &row.values()[i];
  return nullptr;
}

// Every column the map writes holds that value already.
bool unchanged(const sqlite::ColumnValues& columns, const sqlite::Row& stored) {
  // A column the stored row does not have counts as a change, so the row is written.
  for (const auto& [name, value] : columns) {
    const sqlite::Value* was = storedColumn(stored, name);
    if (!was) return false;
    if (*was == value) continue;
    // Whole and real numbers of the same value are the same to the job.
    const bool numbers =
        (was->isInteger() || was->isReal()) && (value.isInteger() || value.isReal());
    // Lets a stored whole 2 equal a new 2.0, so that the number's type alone does not cause a
    // write and a push.
    auto asReal = [](const sqlite::Value& v) {
      return v.isInteger() ? static_cast<double>(v.asInteger()) : v.asReal();
    };
    if (!numbers || asReal(*was) != asReal(value)) return false;
  }
  return true;
}

// The signed-in context comes first and the id kept in the app state second. An empty id counts as
// missing in both.
std::optional<std::string> organizationIdNow() {
  const auto& ctx = AuthService::instance().organizationContext();
  if (ctx && !ctx->organizationId.empty()) return ctx->organizationId;
  const auto& kept = WxAppState::instance().organizationId;
  if (kept && !kept->empty()) return kept;
  return std::nullopt;
}

}  // namespace

std::vector<AssignedResource> jobSheetResources(const JobSheetRecord& r) {
  return SpecialToolNeed::withCompanyTools(r.assignedResources, r.specialTools);
}

sqlite::ColumnValues jobSheetColumns(const JobSheetRecord& r) {
  // Hours that give no number are stored as null; the save does not fail because of them.
  const auto hours = parseEstimatedHours(r.estimatedHours);
  sqlite::ColumnValues out{
      {"job_id", trimmedText(r.jobId)},
      {"client_id", r.clientId},
      {"title", trimmedText(r.title)},
      {"description", trimmedText(r.description)},
      {"status", r.status},
      {"job_type", r.jobType},
      {"scheduled_date", r.scheduledDate.microsecondsSinceEpoch()},
      {"estimated_hours", hours ? sqlite::Value(*hours) : sqlite::Value()},
      {"notes", r.notes ? sqlite::Value(*r.notes) : sqlite::Value()},
      {"access_notes", textOrNull(r.accessNotes)},
      {"dispatcher_notes",
       textOrNull(SpecialToolNeed::mergeDocumentation(r.dispatcherNotes, r.specialTools))},
      {"special_tools", sqlite::Value(SpecialToolNeed::encode(r.specialTools))},
      {"homeowner_verification", r.homeownerVerification ? 1 : 0},
      {"client_vehicle_id", sqlite::Value(r.clientVehicleId)},
      {"organization_location_id", sqlite::Value(r.organizationLocationId)},
      {"assigned_resources", sqlite::Value(QuickPickResources::encodeList(jobSheetResources(r)))},
  };
  // Without a place the columns of a default ServicePlace are written, rather than leaving the
  // place columns out of the update.
  const base::Json place = (r.servicePlace ? *r.servicePlace : ServicePlace{}).toJobColumns();
  for (auto it = place.begin(); it != place.end(); ++it) out.push_back({it.key(), valueOf(*it)});
  return out;
}

// Tries the cheapest source first and looks again after each step: what is known now, then a
// refreshed context, then a personal organization. If that last step gives a message it becomes
// the error text, otherwise kNoOrganization does.
base::Future<std::string> organizationIdForSave() {
  if (auto id = organizationIdNow()) co_return *id;
  co_await AuthService::instance().refreshOrganizationContext();
  if (auto id = organizationIdNow()) co_return *id;
  const auto answer = co_await AuthService::instance().ensurePersonalOrganization();
  if (auto id = organizationIdNow()) co_return *id;
  throw JobSheetUserError(answer.value_or(kNoOrganization));
}

base::Future<JobSheetSaveOutcome> saveJobSheet(JobSheetSaveRequest request) {
  JobSheetSaveOutcome outcome;
  auto db = SQLiteManager::database();
  // Taken once, so a newly inserted row has the same created_at and updated_at.
  const std::int64_t savedAtMs = base::DateTime::now().millisecondsSinceEpoch();
  const std::string jobId = trimmedText(request.record.jobId);
  // Comes before any write, so a save that finds no organization leaves the database untouched.
  const std::string organizationId = co_await organizationIdForSave();

  sqlite::ColumnValues columns = jobSheetColumns(request.record);
  columns.push_back({"organization_id", organizationId});
  // The organization is already among the columns and so is part of the comparison. The time and
  // the sync mark are added only afterwards, since a new updated_at would make every save look
  // like a change.
  const bool same = request.editing && request.storedRow && unchanged(columns, *request.storedRow);
  if (!same) {
    // A list chosen here waits to be sent, so the backend's copy does not replace it first.
    const sqlite::Value* storedResources =
        request.storedRow ? storedColumn(*request.storedRow, "assigned_resources") : nullptr;
    // Encoded just as in jobSheetColumns, so the comparison with the stored text is like for like.
    // A new job, or a stored row without the column, always sets the pending mark.
    const sqlite::Value resources =
        sqlite::Value(QuickPickResources::encodeList(jobSheetResources(request.record)));
    if (!request.editing || !storedResources || !(*storedResources == resources))
      columns.push_back({"assigned_resources_pending", 1});
    columns.push_back({"updated_at", savedAtMs});
    columns.push_back({"synced", 0});
    int changed = 0;
    if (request.editing)
      changed = co_await db->update("local_jobs", columns, "job_id = ? OR job_Id = ?",
                                    {request.editedJobId, request.editedJobId});
    // Zero covers both a new job and an edited one whose row is no longer there; either way the
    // row is inserted, and only then gets a created_at.
    if (changed == 0) {
      columns.push_back({"created_at", savedAtMs});
      co_await db->insert("local_jobs", columns);
    }
    outcome.rowWritten = true;
    TableChanges::raise("jobs");
  }

  const auto& drafts = request.record.taskDrafts;
  // A new job only adds its drafts, while an edit compares them with the steps as loaded and
  // leaves them alone when they are equal.
  if (!request.editing) {
    if (!drafts.empty()) co_await JobTaskService::instance().addDraftsToJob(drafts, jobId);
  } else if (drafts != request.storedSteps) {
    // The drafts started as the stored steps: they replace them, keeping the steps' ids.
    co_await JobTaskService::instance().replaceStepsOfJob(drafts, jobId);
  }
  for (const auto& m : request.record.plannedMaterials) {
    // Planned materials are noted on the job without being taken from stock.
    co_await JobMaterialsService::instance().addMaterial(
        m.description, jobId, m.partId, m.partNumber, m.unitPrice, m.quantity,
        {.decrementStock = false, .notes = "planned"});
  }

  if (outcome.rowWritten) {
    // Without a signed-in user there is nothing to push as, so a sync is only requested.
    if (!AuthService::instance().currentUser()) {
      JobAutoSyncService::instance().requestSync(true, true);
    } else {
      // The resources ride along with the push, so the save waits one round trip.
      std::exception_ptr pushError, resourcesError;
      // Two kinds of failure are kept apart. A thrown error means the push itself failed: a sync
      // is requested and the user is told that the job is on this device. A returned error
      // concerns only the resources and is just logged.
      try {
        resourcesError = co_await JobResourceService::instance().pushJobWith(
            jobId, jobSheetResources(request.record));
      } catch (...) {
        pushError = std::current_exception();
      }
      if (pushError) {
        AppLogger::warn(kTag, "Supabase push deferred", errorText(pushError));
        JobAutoSyncService::instance().requestSync(true, true);
        outcome.message = kSavedOnDevice;
      } else if (resourcesError) {
        AppLogger::warn(kTag, "Work station assignment will retry when the job is opened",
                        errorText(resourcesError));
      }
    }
  }
  // Reached after a deferred push too, so the number is recorded even when the backend could not
  // be reached.
  co_await request.services.recordAllocatedJobId(jobId);
  AppLogger::info(kTag, "Created job: " + trimmedText(request.record.title) + " (" + jobId + ")");
  co_return outcome;
}

}  // namespace app
