// The job parts push of the sync pass: every unsynced material line, through the job materials
// service, which pushes a line's parent job first when the backend lacks it.
#pragma once

#include "app/services/materials/job_materials_service.h"
#include "base/future.h"

namespace app {

// Completes when every unsynced line was tried; failures are logged by the service.
base::Future<void> syncLocalJobPartsToSupabase(
    JobMaterialsService& service = JobMaterialsService::instance());

}  // namespace app
