// The write behind the sheet's "Save Job": the local row first, then the checklist, the planned
// materials, the backend and the organization's numbering. It runs to its end on its own, also
// when the sheet is closed meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/jobs/job_sheet_services.h"
#include "app/models/service_place.h"
#include "app/services/resources/assigned_resource.h"
#include "app/services/resources/special_tool_needs.h"
#include "app/services/tasks/job_task_service.h"
#include "app/widgets/job_planned_materials_section.h"
#include "app/widgets/next_opening_button.h"
#include "base/future.h"
#include "base/time.h"
#include "platform/sqlite/database.h"

namespace app {

// What the sheet holds when the user saves, as typed (trimming happens here).
struct JobSheetRecord {
  std::string jobId;
  std::string clientId;
  std::string title;
  std::string description;
  std::string status = "pending";
  std::string jobType = "General";
  base::DateTime scheduledDate = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::string estimatedHours;
  std::optional<std::string> notes;  // the job's general notes, as loaded; the sheet has no field
  std::string accessNotes;
  std::string dispatcherNotes;
  bool homeownerVerification = false;
  std::optional<std::int64_t> clientVehicleId;
  std::optional<std::int64_t> organizationLocationId;
  std::optional<ServicePlace> servicePlace;
  std::vector<AssignedResource> assignedResources;
  std::vector<SpecialToolNeed> specialTools;
  std::vector<JobTaskDraft> taskDrafts;
  std::vector<PlannedMaterialDraft> plannedMaterials;
  std::optional<NextOpening> usedOpening;
};

struct JobSheetSaveRequest {
  JobSheetRecord record;
  bool editing = false;
  std::string editedJobId;
  // In edit mode, the row as the sheet loaded it: an unchanged row is not written again.
  std::optional<sqlite::Row> storedRow;
  // In edit mode, the job's steps as loaded: the drafts replace them only when they differ.
  std::vector<JobTaskDraft> storedSteps;
  JobSheetServices services;
};

struct JobSheetSaveOutcome {
  // The snack bar to show before closing: the job stayed on this device.
  std::optional<std::string> message;
  bool rowWritten = false;
};

// The resources the save stores: the assigned ones, then the company's special tools.
std::vector<AssignedResource> jobSheetResources(const JobSheetRecord& record);
// The local_jobs columns of a record, without organization, times and sync mark.
sqlite::ColumnValues jobSheetColumns(const JobSheetRecord& record);

// Fails with JobSheetUserError when no organization can be found, and with the database's error
// when the local write fails; a failed push only defers it.
base::Future<JobSheetSaveOutcome> saveJobSheet(JobSheetSaveRequest request);

// The organization the save writes under, set up when needed.
base::Future<std::string> organizationIdForSave();

}  // namespace app
