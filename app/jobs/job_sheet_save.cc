#include "app/jobs/job_sheet_save.h"

#include <exception>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/jobs/job_sheet_values.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "app/services/sync/job_cloud_sync.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/text_format.h"

namespace app {

namespace {

constexpr const char* kTag = "CreateJobSheet";

sqlite::Value textOrNull(const std::string& text) {
  const std::string t = trimmedText(text);
  return t.empty() ? sqlite::Value() : sqlite::Value(t);
}

void addPlaceColumns(sqlite::ColumnValues& out, const std::optional<ServicePlace>& place) {
  const bool where = place && place->hasWhere();
  auto text = [&](const std::optional<std::string>& v) {
    return where ? textOrNull(v.value_or("")) : sqlite::Value();
  };
  out.push_back({"client_location_id", where && !place->temporary
                                           ? sqlite::Value(place->clientLocationId)
                                           : sqlite::Value()});
  out.push_back({"service_location_name", where ? textOrNull(place->name) : sqlite::Value()});
  out.push_back({"service_street", text(where ? place->street : std::nullopt)});
  out.push_back({"service_unit", text(where ? place->unit : std::nullopt)});
  out.push_back({"service_city", text(where ? place->city : std::nullopt)});
  out.push_back({"service_state", text(where ? place->state : std::nullopt)});
  out.push_back({"service_zip", text(where ? place->zip : std::nullopt)});
  out.push_back({"service_location_note", text(where ? place->note : std::nullopt)});
  out.push_back({"service_latitude", where ? sqlite::Value(place->latitude) : sqlite::Value()});
  out.push_back({"service_longitude", where ? sqlite::Value(place->longitude) : sqlite::Value()});
  out.push_back({"service_location_temporary", where && place->temporary ? 1 : 0});
}

// Every column the map writes holds that value already.
bool unchanged(const sqlite::ColumnValues& columns, const sqlite::Row& stored) {
  for (const auto& [name, value] : columns) {
    const sqlite::Value* was = stored.find(name);
    if (!was) return false;
    if (*was == value) continue;
    // Whole and real numbers of the same value are the same to the job.
    const bool numbers = (was->isInteger() || was->isReal()) && (value.isInteger() || value.isReal());
    auto asReal = [](const sqlite::Value& v) {
      return v.isInteger() ? static_cast<double>(v.asInteger()) : v.asReal();
    };
    if (!numbers || asReal(*was) != asReal(value)) return false;
  }
  return true;
}

std::optional<std::string> organizationIdNow() {
  const auto& ctx = AuthService::instance().organizationContext();
  if (ctx && !ctx->organizationId.empty()) return ctx->organizationId;
  const auto& kept = WxAppState::instance().organizationId;
  if (kept && !kept->empty()) return kept;
  return std::nullopt;
}

}  // namespace

sqlite::ColumnValues jobSheetColumns(const JobSheetRecord& r) {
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
      {"dispatcher_notes", textOrNull(r.dispatcherNotes)},
      {"homeowner_verification", r.homeownerVerification ? 1 : 0},
      {"client_vehicle_id", sqlite::Value(r.clientVehicleId)},
      {"organization_location_id", sqlite::Value(r.organizationLocationId)},
  };
  addPlaceColumns(out, r.servicePlace);
  return out;
}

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
  const std::int64_t savedAtMs = base::DateTime::now().millisecondsSinceEpoch();
  const std::string jobId = trimmedText(request.record.jobId);
  const std::string organizationId = co_await organizationIdForSave();

  sqlite::ColumnValues columns = jobSheetColumns(request.record);
  columns.push_back({"organization_id", organizationId});
  const bool same = request.editing && request.storedRow && unchanged(columns, *request.storedRow);
  if (!same) {
    columns.push_back({"updated_at", savedAtMs});
    columns.push_back({"synced", 0});
    int changed = 0;
    if (request.editing)
      changed = co_await db->update("local_jobs", columns, "job_id = ? OR job_Id = ?",
                                    {request.editedJobId, request.editedJobId});
    if (changed == 0) {
      columns.push_back({"created_at", savedAtMs});
      co_await db->insert("local_jobs", columns);
    }
    outcome.rowWritten = true;
  }

  if (outcome.rowWritten) {
    if (!AuthService::instance().currentUser()) {
      JobAutoSyncService::instance().requestSync(true, true);
    } else {
      std::exception_ptr pushError;
      try {
        co_await JobCloudSync::pushLocalJobByBusinessId(co_await SyncContext::current(), jobId);
      } catch (...) {
        pushError = std::current_exception();
      }
      if (pushError) {
        AppLogger::warn(kTag, "Supabase push deferred", errorText(pushError));
        JobAutoSyncService::instance().requestSync(true, true);
        outcome.message = kSavedOnDevice;
      }
    }
  }
  co_await request.services.recordAllocatedJobId(jobId);
  AppLogger::info(kTag, "Created job: " + trimmedText(request.record.title) + " (" + jobId + ")");
  co_return outcome;
}

}  // namespace app
