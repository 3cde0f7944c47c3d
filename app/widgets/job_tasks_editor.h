// A job's checklist: live on a saved job (every change written at once through JobTaskService),
// or on drafts the host owns and gets back after every change (a job being typed in).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/tasks/job_task_service.h"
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

}  // namespace app
