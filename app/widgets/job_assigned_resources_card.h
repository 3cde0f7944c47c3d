// The job page's card of the work stations, tools, trucks and crew on a job: loads the job's list
// and the catalog through the job resource service, shows them in the resource picker and saves
// every change on the device and the backend.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/services/resources/assigned_resource.h"
#include "base/future.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct JobAssignedResourcesCardProps {
  ui::Key key;  // the page's "assigned-<job>-<count>", so a raised count builds it anew
  std::string jobId;
  bool readOnly = false;
};
ui::Widget JobAssignedResourcesCard(JobAssignedResourcesCardProps p);

// What the card calls; an empty hook stands for JobResourceService::instance().
struct JobAssignedResourcesCardServices {
  std::function<base::Future<std::vector<AssignedResource>>(std::string jobId)> loadForJob;
  std::function<base::Future<std::vector<AssignedResource>>()> loadCatalog;
  std::function<base::Future<void>(std::string jobId, std::vector<AssignedResource>)> writeLocal;
  std::function<base::Future<void>(std::string jobId, std::vector<AssignedResource>)> syncToCloud;

  static JobAssignedResourcesCardServices& overrides();
};

}  // namespace app
