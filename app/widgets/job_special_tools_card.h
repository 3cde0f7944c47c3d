// The job page's special tools: the picker over the job's list, kept in the local job row. Every
// change is written at once (the JSON column and the notes block), linked company tools join
// the job's assigned resources, and the job is pushed, or left to the automatic sync when that
// fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/services/resources/assigned_resource.h"
#include "app/widgets/special_tool_picker.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct JobSpecialToolsCardProps {
  ui::Key key;
  std::string jobId;  // the local job id
  bool readOnly = false;
  // After the card added resources to the job.
  std::function<void()> onResourcesChanged;
};
ui::Widget JobSpecialToolsCard(JobSpecialToolsCardProps p);

// What the card reaches beyond the local database, process-wide; an empty member uses the app's
// own. Tests fill members and clear them afterwards.
struct JobSpecialToolsCardServices {
  CompanyToolLoader loadCompanyTools;
  std::function<base::Future<void>(std::string jobId, std::vector<AssignedResource>)> syncResources;
  std::function<base::Future<void>(std::string jobId)> pushJob;
  std::function<void(bool force, bool pushOnly)> requestSync;

  static JobSpecialToolsCardServices& overrides();
};

// The card's save, also when it has closed meanwhile: the local row, the resources, the push.
// Fails silently; resourcesChanged runs only when resources were added.
base::Future<void> saveJobSpecialTools(std::string jobId, std::vector<SpecialToolNeed> needs,
                                       std::function<void()> resourcesChanged = {});

}  // namespace app
