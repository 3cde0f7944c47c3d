#include "app/services/estimates/estimate_service.h"

#include <utility>

namespace app {

EstimateService& EstimateService::instance() {
  static EstimateService service;
  return service;
}

base::Future<std::optional<EstimatesRow>> EstimateService::getEstimate(std::int64_t estimateId) {
  return EstimatesTable().firstRow(
      [estimateId](supabase::PostgrestQuery q) { return q.eq("id", estimateId); });
}

base::Future<std::vector<EstimateItemsRow>> EstimateService::getItemsForEstimate(
    std::int64_t estimateId) {
  return EstimateItemsTable().queryRows([estimateId](supabase::PostgrestQuery q) {
    q.eq("estimate_id", estimateId)
        .order("sort_order", /*ascending=*/true, /*nullsFirst=*/false)
        .order("id", /*ascending=*/true);
    return q;
  });
}

}  // namespace app
