// A job's checklist: live on a saved job (every change written at once through JobTaskService),
// or on drafts the host owns and gets back after every change (a job being typed in).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/jobs/job_id_resolver.h"
#include "app/services/tasks/job_task_service.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

struct JobTasksEditorProps {
  ui::Key key;
  std::optional<std::string> jobId;  // a saved job's business id; non-empty means live
  std::optional<std::string> jobTitle;
  std::optional<std::vector<JobTaskDraft>> drafts;
  std::function<void(std::vector<JobTaskDraft>)> onDraftsChanged;
  std::optional<std::vector<std::string>> chips;
  std::optional<std::string> helpText;
  bool readOnly = false;
  bool canEdit = true;
  std::int64_t refreshTick = 0;
};

class JobTasksEditor : public ui::StatefulWidget {
 public:
  explicit JobTasksEditor(JobTasksEditorProps props);
  JobTasksEditorProps props;
  std::shared_ptr<ui::StateBase> createState() const override;
};

ui::Widget jobTasksEditor(JobTasksEditorProps props);

// An image chosen for a step.
struct JobStepImage {
  std::string bytes;
  std::string fileName;
};

// One step photo on its way to the photo storage.
struct JobStepPhotoUpload {
  std::string clientFolderName;
  std::string bytes;
  std::string fileName;
  std::string jobId;
  std::int64_t backendJobId = 0;
  std::string folderTitle;
  std::optional<std::string> userId;
  std::optional<std::string> organizationId;
  std::string mimeType;
  std::string taskId;
  std::string taskTitle;
  base::DateTime jobStartDate;
};

// What the editor reads and writes, process-wide; an empty member uses the app's own service.
// Tests fill members and clear them afterwards.
struct JobTasksEditorServices {
  std::function<base::Future<int>(std::string)> hydrateTasksFromCloud;
  std::function<base::Future<std::vector<JobTask>>(std::string)> listForJob;
  std::function<base::Future<JobTask>(std::string jobId, std::string title)> addTask;
  std::function<base::Future<void>(std::string taskId, bool done)> setDone;
  std::function<base::Future<void>(std::string, std::optional<std::string>)> updateNotes;
  std::function<base::Future<void>(std::string taskId)> remove;
  std::function<base::Future<void>(std::string jobId, std::vector<std::string>)> reorderTasks;
  std::function<base::Future<std::string>()> primaryTrade;
  std::function<base::Future<std::vector<std::string>>(std::string pick, std::string trade)>
      stepsForPick;
  std::function<bool()> canEditJobPhotos;
  std::function<base::Future<std::optional<std::int64_t>>(std::string jobId)> supabaseJobId;
  // Loads the preferred photo provider, then names the job's photo folder.
  std::function<base::Future<JobPhotoFolderInfo>(std::optional<std::string> jobTitle,
                                                 std::string jobId)>
      photoFolderInfo;
  std::function<std::optional<std::string>()> currentUserId;
  // One image from the camera (true) or the gallery; none when nothing was taken.
  std::function<base::Future<std::optional<JobStepImage>>(bool camera)> pickImage;
  // The stored file's address; none when the upload failed.
  std::function<base::Future<std::optional<std::string>>(JobStepPhotoUpload)> uploadJobPhoto;

  static JobTasksEditorServices& overrides();
};

}  // namespace app
