/*
 * Converts the plan enumerations to and from text. Each name table is indexed by the enumerator's
 * numeric value, so its order must stay that of the declaration: inserting a value in only one of
 * the two shifts the names after it. planTextForm builds on planName, and planNdaStatusFromText
 * searches the same table in the other direction.
 */
#include "app/services/plan/plan_models.h"

#include <array>

namespace app {

namespace {

constexpr std::array<std::string_view, 4> kDemandKinds{"buildOrder", "estimate", "production",
                                                       "sales"};
constexpr std::array<std::string_view, 4> kLevers{"straightTime", "overtime", "hire", "slip"};
constexpr std::array<std::string_view, 2> kPicks{"cheapestOnTime", "cannotHitDate"};
constexpr std::array<std::string_view, 6> kNdaStatuses{"none",     "draft",   "sent",
                                                       "accepted", "expired", "declined"};

std::string joined(std::string_view type, std::string_view name) {
  return std::string(type) + "." + std::string(name);
}

}  // namespace

std::string_view planName(PlanDemandKind v) { return kDemandKinds[static_cast<int>(v)]; }
std::string_view planName(PlanCapacityLever v) { return kLevers[static_cast<int>(v)]; }
std::string_view planName(PlanQuotePickKind v) { return kPicks[static_cast<int>(v)]; }
std::string_view planName(PlanNdaStatus v) { return kNdaStatuses[static_cast<int>(v)]; }

std::string planTextForm(PlanDemandKind v) { return joined("PlanDemandKind", planName(v)); }
std::string planTextForm(PlanCapacityLever v) { return joined("PlanCapacityLever", planName(v)); }
std::string planTextForm(PlanQuotePickKind v) { return joined("PlanQuotePickKind", planName(v)); }
std::string planTextForm(PlanNdaStatus v) { return joined("PlanNdaStatus", planName(v)); }

PlanNdaStatus planNdaStatusFromText(const std::optional<std::string>& stored) {
  if (!stored) return PlanNdaStatus::none;
  // Starts at 1 because entry 0 is what the fall-through returns anyway. "sent" matches entry 2
  // and becomes PlanNdaStatus::sent.
  for (std::size_t i = 1; i < kNdaStatuses.size(); ++i)
    if (*stored == kNdaStatuses[i]) return static_cast<PlanNdaStatus>(i);
  return PlanNdaStatus::none;
}

// 23:30 UTC on 5 March gives local midnight of 5 March, even where the local clock already shows
// the 6th.
base::DateTime planCalendarDay(const base::DateTime& t) {
  return base::DateTime::local(t.year(), t.month(), t.day());
}

}  // namespace app
