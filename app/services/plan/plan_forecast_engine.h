// The demand forecast: from open build orders, open estimates, product-line plans and sales
// history to a buy list with order-by dates and the parts a person should look at. Pure: the
// clock is an argument and nothing is read or kept.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/services/plan/plan_models.h"
#include "app/services/plan/plan_settings_service.h"
#include "base/time.h"

namespace app {

struct PlanDemandSource {
  std::int64_t partId = 0;
  double qty = 0;
  base::DateTime requiredDate = base::DateTime::fromMicrosecondsSinceEpoch(0);
  double weight = 1;
  PlanDemandKind kind = PlanDemandKind::buildOrder;
  bool firm = false;
};

struct PlanPartSnapshot {
  std::int64_t id = 0;
  std::string partNumber;
  std::string description;
  double onHand = 0;
  double onOrder = 0;
  double safetyStock = 0;
  int leadTimeDays = 0;
  int minOrderQty = 1;
  std::optional<double> unitCost;
  std::optional<base::DateTime> lastPurchaseAt;
  int supplierCount = 0;
  bool isControlled = false;
  std::optional<base::DateTime> lastRfqAt;
};

struct PlanYearQuantity {
  int year = 0;
  double qty = 0;
};

struct PlanBomLine {
  std::int64_t bomId = 0;
  std::optional<std::int64_t> partId;
  std::optional<std::int64_t> componentBomId;
  double qtyPer = 0;
  bool isPhantom = false;
};

struct PlanRdChange {
  std::int64_t bomId = 0;
  std::int64_t partId = 0;
  std::string action;  // "add", "remove", "change_qty"; others are carried and ignored
  std::optional<double> qtyPer;
  std::string title;
};

struct PlanProductLineInput {
  std::int64_t bomId = 0;
  std::string name;
  std::optional<std::int64_t> finishedPartId;
  std::vector<PlanYearQuantity> salesByYear;
  std::vector<PlanYearQuantity> builtByYear;
  double openBuildUnits = 0;
  std::optional<double> goalUnits;
  // Every active BOM's lines, shared by all product lines so sub-assemblies expand.
  std::vector<PlanBomLine> bomLines;
};

struct PlanForecastLine {
  PlanPartSnapshot part;
  double suggestedQty = 0;
  base::DateTime needDate = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::optional<base::DateTime> orderBy;
  double extendedCost = 0;
  std::vector<std::string> exceptions;
  double salesEstimate = 0;
  double blanketQty = 0;
  double rdDelta = 0;

  bool needsRfq() const;
  // The order-by day is today or past.
  bool overdue(const base::DateTime& now) const;
  bool hasException(const std::string& code) const;
};

struct PlanProductLineForecast {
  std::int64_t bomId = 0;
  std::string name;
  double historyUnits = 0;
  std::optional<double> goalUnits;
  double planUnits = 0;
  bool hasGoal = false;
  std::vector<std::string> rdNotes;
};

struct PlanForecastBundle {
  std::vector<PlanForecastLine> lines;
  std::vector<PlanProductLineForecast> productLines;
};

struct PlanForecastExtras {
  std::unordered_map<std::int64_t, std::vector<PlanYearQuantity>> partsSoldByYear;
  std::vector<PlanProductLineInput> productLines;
  std::vector<PlanRdChange> rdChanges;
};

class PlanForecastEngine {
 public:
  PlanForecastBundle forecast(const std::vector<PlanDemandSource>& demand,
                              const std::vector<PlanPartSnapshot>& parts,
                              const PlanSettingsSnapshot& settings, const base::DateTime& now,
                              const PlanForecastExtras& extras = {}) const;

  // Part id to quantity per unit of the BOM, sub-assemblies expanded to depth 8.
  std::map<std::int64_t, double> qtyPerUnit(std::int64_t bomId,
                                            const std::vector<PlanBomLine>& lines,
                                            const std::vector<PlanRdChange>& changes = {},
                                            int depth = 0) const;
  double projectAnnual(const std::vector<PlanYearQuantity>& history, int currentYear) const;
  // Today moved back by the quiet months (at least one), clamped to the month's last day.
  base::DateTime quoteCutoff(const base::DateTime& today, int quietMonths) const;
  bool quoteIsDue(const std::optional<base::DateTime>& lastPurchaseAt,
                  const std::optional<base::DateTime>& lastRfqAt, int quietMonths,
                  const base::DateTime& today) const;
};

}  // namespace app
