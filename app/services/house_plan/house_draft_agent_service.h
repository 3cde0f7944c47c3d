// Asks the backend's drafting agent for a house plan from a builder's description. Nothing is
// saved: the draft is for review, and applying it is the house plan service's.
#pragma once

#include <string>

#include "app/models/house_draft.h"
#include "base/future.h"

namespace app {

class HouseDraftAgentService {
 public:
  static HouseDraftAgentService& instance();

  base::Future<HouseDraftPlan> draft(std::string description, std::string jobKind,
                                     HouseDay startDate);
};

}  // namespace app
