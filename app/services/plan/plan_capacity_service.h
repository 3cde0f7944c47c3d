// The capacity check's inputs: hours on the current organization's open build orders and the
// win-weighted hours and money of its open estimates; and the queueing of its recommendation.
#pragma once

#include "app/services/plan/plan_capacity_engine.h"
#include "app/services/plan/plan_confirmation_service.h"
#include "base/future.h"

namespace app {

class PlanCapacityService {
 public:
  static PlanCapacityService& instance();

  // Empty work (0 hours, no money) without an organization.
  base::Future<PlanCapacityResult> evaluate(int weeks);
  base::Future<PlanQueueResult> queueRecommendation(PlanCapacityResult result);

  base::Future<double> _requiredHours();
  base::Future<PlanOpenQuoteMoney> _openQuoteMoney();

  // An estimate without a win percent counts at this share.
  static constexpr double kDefaultWinPercent = 35;

 private:
  PlanCapacityService() = default;
  PlanCapacityEngine engine_;
};

// "200h needed · 160h capacity · 40h over", and " · chronic load" when it is.
std::string planCapacitySummary(const PlanCapacityResult& result);
// Without " · chronic load": the tab's headline.
std::string planCapacityHeadline(const PlanCapacityResult& result);

}  // namespace app
