// One estimate with its texts, photos, signature, host vehicle and lines, and every action on it
// ("/estimate-detail").
#pragma once

#include <cstdint>
#include <memory>

#include "app/backend/supabase/database/tables/estimates.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

class EstimateDetailWidget : public ui::StatefulWidget {
 public:
  // An id below 1 (missing or not a number in the route) shows that the estimate is not found.
  explicit EstimateDetailWidget(std::int64_t estimateId, ui::Key key = {});
  std::int64_t estimateId;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Past its valid-until day: the last second of that local calendar day lies before now.
bool estimateIsExpired(const EstimatesRow& estimate, base::DateTime now);

}  // namespace app
