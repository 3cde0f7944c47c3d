// Whether the held and likely work fits the horizon on straight time, and which lever is the
// cheapest that keeps the margin floor when it does not. Pure: reads no clock and no backend.
#pragma once

#include <string>
#include <vector>

#include "app/services/plan/plan_models.h"
#include "app/services/plan/plan_settings_service.h"

namespace app {

struct PlanCapacityScenario {
  PlanCapacityLever lever = PlanCapacityLever::straightTime;
  double shopCost = 0;
  double marginLeft = 0;
  bool hitsDate = false;
  std::string note;
};

struct PlanCapacityResult {
  double requiredHours = 0;
  double capacityHours = 0;
  std::vector<PlanCapacityScenario> scenarios;  // straightTime, overtime, hire, slip
  PlanCapacityLever recommended = PlanCapacityLever::straightTime;
  bool chronic = false;

  double overHours() const;
  const PlanCapacityScenario& scenario(PlanCapacityLever lever) const;
};

struct PlanOpenQuoteMoney {
  double material = 0;
  double otAllowance = 0;
  double revenue = 0;
};

class PlanCapacityEngine {
 public:
  PlanCapacityResult evaluate(const PlanSettingsSnapshot& settings, int weeks, double otAllowance,
                              double material, double revenue, double requiredHours) const;
};

}  // namespace app
