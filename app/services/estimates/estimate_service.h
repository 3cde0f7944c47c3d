// Estimates and their line items on the backend, as the documents and editors read them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/backend/supabase/database/tables/estimate_items.h"
#include "app/backend/supabase/database/tables/estimates.h"
#include "base/future.h"

namespace app {

class EstimateService {
 public:
  static EstimateService& instance();

  // None when there is no such estimate in the caller's organization; failures reach the caller.
  base::Future<std::optional<EstimatesRow>> getEstimate(std::int64_t estimateId);
  // In their sort order, lines without one last (by id among equals); failures reach the caller.
  base::Future<std::vector<EstimateItemsRow>> getItemsForEstimate(std::int64_t estimateId);
};

}  // namespace app
