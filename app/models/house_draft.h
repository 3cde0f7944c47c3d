// A house plan as the drafting agent proposes it, read from its answer for the builder to review.
// Nothing here is saved; applying a draft is the house plan service's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/models/flip_plan.h"
#include "base/json.h"

namespace app {

struct HouseDraftPhase {
  std::string title;
  int days = 2;
  std::optional<double> budget;
  std::optional<std::string> notes;
};

struct HouseDraftBuy {
  std::string title;
  double quantity = 1;
  std::optional<std::string> store;
  std::optional<double> estimatedCost;
};

struct HouseDraftPlan {
  std::string jobKind = "flip";
  std::string name;
  std::optional<std::string> street, city, state, zip;
  std::optional<std::string> community, lotNumber, planName;
  std::optional<HouseDay> startDate;
  std::optional<double> rehabBudget, contractPrice;
  std::optional<std::string> notes;
  std::vector<HouseDraftPhase> phases;
  std::vector<HouseDraftBuy> buys;
  std::vector<std::string> warnings;
  std::optional<std::string> model;

  const HousePlanTemplate& planTemplate() const { return HousePlanTemplate::byId(jobKind); }
  bool canCreate() const;
  // The drafted phases with the template tasks of their titles; the template's when none.
  std::vector<FlipPhaseSpec> phaseSpecs() const;
};

// Reads the agent's draft object. A value of the wrong kind (a number for a name, text for a
// number) throws std::invalid_argument.
HouseDraftPlan parseHouseDraft(const base::Json& draft);

}  // namespace app
