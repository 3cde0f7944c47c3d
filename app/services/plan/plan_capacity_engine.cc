/*
 * Weighs required hours against crew capacity and prices four ways to deal with the overflow.
 * evaluate derives capacity, overflow and costs, fills the scenarios in a fixed order, then picks
 * one by the margin each leaves against the floor. It keeps no state, so equal inputs give equal
 * results.
 */
#include "app/services/plan/plan_capacity_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app {
namespace {

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

double PlanCapacityResult::overHours() const {
  return std::max(0.0, requiredHours - capacityHours);
}

// Falls back to the first entry for a lever that is not listed. The list must not be empty, which
// holds for any result of evaluate but not for a default-constructed one.
const PlanCapacityScenario& PlanCapacityResult::scenario(PlanCapacityLever lever) const {
  for (const PlanCapacityScenario& s : scenarios) {
    if (s.lever == lever) return s;
  }
  return scenarios.front();
}

PlanCapacityResult PlanCapacityEngine::evaluate(const PlanSettingsSnapshot& settings, int weeks,
                                                double otAllowance, double material, double revenue,
                                                double requiredHours) const {
  // Example: 40 hours, 2 crews and 2 weeks give 160 hours; 200 required leaves 40 over. At rate 50
  // and multiplier 1.5, labour is 8000, hiring adds 2000, overtime adds 3000, and the slip is
  // 40/80 rounded up, 1 week.
  const double weekly = settings.weeklyCapacityHours * settings.crewCount;
  // Zero or negative weeks count as one.
  const int horizon = std::max(1, weeks);
  PlanCapacityResult r;
  r.requiredHours = requiredHours;
  r.capacityHours = horizon * weekly;
  const double over = std::max(0.0, requiredHours - r.capacityHours);
  // A negative capacity (settings accept negative numbers) leaves no straight hours.
  const double straight = std::clamp(requiredHours, 0.0, std::max(0.0, r.capacityHours));
  const double labour = straight * settings.hourlyRate;
  const double margin = revenue - material - labour;
  const double overflowCost = settings.hourlyRate * over;
  const double otCost = settings.otMultiplier * overflowCost;
  // The guard avoids dividing by a zero capacity; the note then reads as no slip needed.
  const int slipWeeks = weekly > 0 ? static_cast<int>(std::ceil(over / weekly)) : 0;

  r.scenarios.push_back(
      {PlanCapacityLever::straightTime, labour, margin, over == 0,
       over > 0 ? "Short " + fixed(over, 1) + "h \xE2\x80\x94 date slips without OT or hire."
                : "Load fits straight time."});
  // The customer's allowance only changes the note; neither cost nor margin takes it into account.
  r.scenarios.push_back({PlanCapacityLever::overtime, labour + otCost, margin - otCost, true,
                         otAllowance > 0
                             ? "Customer OT allowance $" + fixed(otAllowance, 0) + " vs shop OT $" +
                                   fixed(otCost, 0) + "."
                             : "Shop OT cost $" + fixed(otCost, 0) + " (no customer allowance)."});
  r.scenarios.push_back({PlanCapacityLever::hire, labour + overflowCost, margin - overflowCost,
                         true, "Extra head / contractor at straight shop rate for the overflow."});
  r.scenarios.push_back({PlanCapacityLever::slip, labour, margin, false,
                         slipWeeks > 0 ? "Slip about " + std::to_string(slipWeeks) +
                                             " week(s) to stay on straight time."
                                       : "No slip needed."});
  // Strictly more than a quarter: 40 over on 160 is exactly 25% and not chronic.
  r.chronic = r.capacityHours > 0 && over > 0.25 * r.capacityHours;
  // Continuing the example with revenue 20000, material 5000 and a 20% floor: the floor is 4000
  // and overtime leaves 7000 - 3000 = 4000, which just passes. Indexes 1 and 2 below are overtime
  // and hire, so the push order above must stay.
  const double floor = revenue * settings.marginFloorPercent / 100;
  if (over == 0) {
    r.recommended = PlanCapacityLever::straightTime;
  } else if (r.chronic && r.scenarios[2].marginLeft >= floor) {
    r.recommended = PlanCapacityLever::hire;
  } else if (r.scenarios[1].marginLeft >= floor) {
    r.recommended = PlanCapacityLever::overtime;
  } else {
    r.recommended = PlanCapacityLever::slip;
  }
  return r;
}

}  // namespace app
