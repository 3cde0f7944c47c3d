/*
 * Hands the push to the given service and completes with it.
 */
#include "app/custom_code/actions/job_part_sync_actions.h"

namespace app {

base::Future<void> syncLocalJobPartsToSupabase(JobMaterialsService& service) {
  co_await service.pushToSupabaseIfPossible();
}

}  // namespace app
