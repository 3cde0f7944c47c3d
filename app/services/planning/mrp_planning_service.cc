#include "app/services/planning/mrp_planning_service.h"

#include <stdexcept>

namespace app {

MrpPlanningService& MrpPlanningService::instance() {
  static MrpPlanningService service;
  return service;
}

base::Future<std::optional<std::int64_t>> MrpPlanningService::generatePurchaseRequestFromShortages(
    std::optional<std::string> notes) {
  if (!shortageRequest_) throw std::runtime_error(kMrpNotAvailable);
  // A copy, so that a stand-in replaced while its request runs stays alive until it ends.
  const auto request = shortageRequest_;
  co_return co_await request(std::move(notes));
}

}  // namespace app
