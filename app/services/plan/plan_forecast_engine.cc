/*
 * Turns demand, stock and product-line plans into a sorted buy list. forecast() first projects
 * each product line's year and expands it into parts through qtyPerUnit(), then adds the sales
 * that estimates don't already cover. It groups that demand by part, nets it against stock and
 * orders, and derives a quantity, an order-by day and exception codes. Product lines must come
 * first, because the sales step skips their finished parts and the per-part loop reads the usage
 * totals they build up. The engine keeps no state between calls.
 */
#include "app/services/plan/plan_forecast_engine.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace app {
namespace {

// Recursion starts at depth 0 and ends past this value, which also stops a BOM that contains
// itself.
constexpr int kMaxBomDepth = 8;
constexpr std::int64_t kDayMicros = 86'400'000'000;

// Wall-clock microseconds, so a day across a clock change still counts as one.
std::int64_t wallMicros(const base::DateTime& t) {
  const base::DateTime l = t.toLocal();
  return base::DateTime::utc(l.year(), l.month(), l.day(), l.hour(), l.minute(), l.second())
             .microsecondsSinceEpoch() +
         l.millisecond() * 1000 + l.microsecond();
}

// Rounds down, also below zero: one hour backwards is -1 day, not 0. Midnight to midnight over a
// 23-hour day still gives 1, because both ends are read as wall-clock time.
std::int64_t wholeDaysBetween(const base::DateTime& from, const base::DateTime& to) {
  const std::int64_t d = wallMicros(to) - wallMicros(from);
  return d >= 0 ? d / kDayMicros : -((-d + kDayMicros - 1) / kDayMicros);
}

// Day 0 of the next month rolls back to the last day of this one.
int daysInMonth(int year, int month) {
  return base::DateTime::local(year, month + 1, 0).day();
}

double clampWeight(double w) {
  return std::clamp(w, 0.0, 1.0);
}

// Walks the BOM and its sub-assemblies, adding each title once in the order met. Unlike
// qtyPerUnit(), it also descends into a component BOM whose line is counted as a stocked part.
void collectNotes(std::int64_t bomId, const PlanProductLineInput& line,
                  const std::vector<PlanRdChange>& changes, int depth,
                  std::vector<std::string>& notes) {
  if (depth > kMaxBomDepth) return;
  for (const PlanRdChange& c : changes) {
    if (c.bomId != bomId || c.title.empty()) continue;
    if (std::find(notes.begin(), notes.end(), c.title) == notes.end()) notes.push_back(c.title);
  }
  for (const PlanBomLine& l : line.bomLines) {
    if (l.bomId == bomId && l.componentBomId) {
      collectNotes(*l.componentBomId, line, changes, depth + 1, notes);
    }
  }
}

}  // namespace

bool PlanForecastLine::needsRfq() const {
  return suggestedQty > 0 || hasException("availability-check");
}

// Compares calendar days, so a line is overdue from the start of its order-by day.
bool PlanForecastLine::overdue(const base::DateTime& now) const {
  if (!orderBy) return false;
  return !planCalendarDay(*orderBy).isAfter(planCalendarDay(now.toLocal()));
}

bool PlanForecastLine::hasException(const std::string& code) const {
  return std::find(exceptions.begin(), exceptions.end(), code) != exceptions.end();
}

// Averages the last recorded year with that year plus the trend. For 100, 120 and 140 the trend is
// (140 - 100) / 2 = 20, so the result is (140 + 160) / 2 = 150. The current year is partial and is
// used only when no earlier year has a quantity. A steep fall is floored at 0, and no history
// gives 0.
double PlanForecastEngine::projectAnnual(const std::vector<PlanYearQuantity>& history,
                                         int currentYear) const {
  std::map<int, double> sums;
  for (const PlanYearQuantity& y : history) {
    if (y.year < currentYear && y.qty > 0) sums[y.year] += y.qty;
  }
  if (sums.empty()) {
    for (const PlanYearQuantity& y : history) {
      if (y.year == currentYear && y.qty > 0) sums[y.year] += y.qty;
    }
  }
  if (sums.empty()) return 0;
  const double first = sums.begin()->second;
  const double last = sums.rbegin()->second;
  if (sums.size() == 1) return last;
  const double trend = (last - first) / static_cast<double>(sums.size() - 1);
  return std::max(0.0, (last + (last + trend)) / 2);
}

std::map<std::int64_t, double> PlanForecastEngine::qtyPerUnit(
    std::int64_t bomId, const std::vector<PlanBomLine>& lines,
    const std::vector<PlanRdChange>& changes, int depth) const {
  std::map<std::int64_t, double> out;
  if (depth > kMaxBomDepth) return out;
  for (const PlanBomLine& l : lines) {
    if (l.bomId != bomId) continue;
    // A component BOM is expanded only if the line is a phantom or has no part id; otherwise the
    // sub-assembly is itself the part to buy.
    const bool partLine = !l.componentBomId || (!l.isPhantom && l.partId);
    if (partLine) {
      if (l.partId) out[*l.partId] += std::max(0.0, l.qtyPer);
      continue;
    }
    // A sub-assembly without a positive quantity counts once, so its parts aren't lost. With 2 of
    // a part inside and a factor of 3, the parent gets 6.
    const double factor = l.qtyPer > 0 ? l.qtyPer : 1;
    for (const auto& [part, qty] : qtyPerUnit(*l.componentBomId, lines, changes, depth + 1)) {
      out[part] += qty * factor;
    }
  }
  // Changes apply to the expanded totals in list order, so "remove" also drops what a sub-assembly
  // contributed. Changes to a sub-assembly were already applied in the recursive call, before the
  // factor.
  for (const PlanRdChange& c : changes) {
    if (c.bomId != bomId) continue;
    double& q = out[c.partId];
    if (c.action == "remove") {
      q = 0;
    } else if (c.action == "change_qty") {
      if (c.qtyPer) q = *c.qtyPer;
    } else if (c.action == "add") {
      q += c.qtyPer.value_or(1);
    }
  }
  std::erase_if(out, [](const auto& e) { return e.second <= 0; });
  return out;
}

base::DateTime PlanForecastEngine::quoteCutoff(const base::DateTime& today, int quietMonths) const {
  const int months = std::max(1, quietMonths);
  const base::DateTime t = today.toLocal();
  // Counts months from year 0 so that crossing a year needs no special case. From 31 May 2024 back
  // 3 months: 24292 - 3 = 24289, which is year 2024, month 2, and the day is clamped to 29.
  int index = t.year() * 12 + (t.month() - 1) - months;
  const int year = index >= 0 ? index / 12 : -((-index + 11) / 12);
  const int month = index - year * 12 + 1;
  return base::DateTime::local(year, month, std::min(t.day(), daysInMonth(year, month)));
}

// The later of purchase and RFQ decides. A part with neither is due at once; one last touched on
// the cutoff day itself is not yet due.
bool PlanForecastEngine::quoteIsDue(const std::optional<base::DateTime>& lastPurchaseAt,
                                    const std::optional<base::DateTime>& lastRfqAt, int quietMonths,
                                    const base::DateTime& today) const {
  std::optional<base::DateTime> latest = lastPurchaseAt;
  if (lastRfqAt && (!latest || lastRfqAt->isAfter(*latest))) latest = lastRfqAt;
  if (!latest) return true;
  return planCalendarDay(*latest).isBefore(quoteCutoff(today, quietMonths));
}

PlanForecastBundle PlanForecastEngine::forecast(const std::vector<PlanDemandSource>& demand,
                                                const std::vector<PlanPartSnapshot>& parts,
                                                const PlanSettingsSnapshot& settings,
                                                const base::DateTime& now,
                                                const PlanForecastExtras& extras) const {
  const base::DateTime today = planCalendarDay(now.toLocal());
  const int year = today.year();
  const base::DateTime yearEnd = base::DateTime::local(year, 12, 31);

  PlanForecastBundle bundle;
  std::unordered_set<std::int64_t> finishedParts;
  std::unordered_set<std::int64_t> usedByProductLine;
  std::unordered_map<std::int64_t, double> changedUsage;
  std::unordered_map<std::int64_t, double> baseUsage;
  std::vector<PlanDemandSource> added;

  for (const PlanProductLineInput& pl : extras.productLines) {
    if (pl.finishedPartId) finishedParts.insert(*pl.finishedPartId);
    double history = projectAnnual(pl.salesByYear, year);
    if (!(history > 0)) history = projectAnnual(pl.builtByYear, year);
    // A goal of 0 is still a goal and plans nothing; only a missing goal falls back to history.
    const bool hasGoal = pl.goalUnits.has_value();
    const double planUnits = hasGoal ? std::max(0.0, *pl.goalUnits) : history;
    // Open builds bring their own material demand, so they are taken off here to avoid counting
    // them twice. A plan of 100 with 30 open leaves 70 to expand.
    const double remaining = std::max(0.0, planUnits - pl.openBuildUnits);
    const auto changed = qtyPerUnit(pl.bomId, pl.bomLines, extras.rdChanges);
    const auto base = qtyPerUnit(pl.bomId, pl.bomLines);
    PlanProductLineForecast out{pl.bomId, pl.name, history, pl.goalUnits, planUnits, hasGoal, {}};
    collectNotes(pl.bomId, pl, extras.rdChanges, 0, out.rdNotes);
    for (const auto& [part, qty] : changed) {
      usedByProductLine.insert(part);
      changedUsage[part] += planUnits * qty;
      if (remaining > 0 && qty > 0) {
        added.push_back({part, remaining * qty, yearEnd, 1, PlanDemandKind::production, true});
      }
    }
    for (const auto& [part, qty] : base) {
      usedByProductLine.insert(part);
      baseUsage[part] += planUnits * qty;
    }
    bundle.productLines.push_back(std::move(out));
  }

  std::unordered_map<std::int64_t, double> salesProjection;
  for (const auto& [part, years] : extras.partsSoldByYear) {
    const double p = projectAnnual(years, year);
    if (p > 0) salesProjection[part] = p;
  }
  std::unordered_map<std::int64_t, double> weightedEstimates;
  for (const PlanDemandSource& d : demand) {
    if (d.kind == PlanDemandKind::estimate)
      weightedEstimates[d.partId] += d.qty * clampWeight(d.weight);
  }
  for (const auto& [part, projection] : salesProjection) {
    // Sales of a finished part are already planned through its product line's components.
    if (finishedParts.contains(part)) continue;
    const auto w = weightedEstimates.find(part);
    // Estimates count toward the projection: 100 projected with 40 estimated at 0.5 leaves 80 to
    // add. If estimates exceed the projection, nothing is added.
    const double rest = projection - (w == weightedEstimates.end() ? 0.0 : w->second);
    if (rest > 0) added.push_back({part, rest, yearEnd, 1, PlanDemandKind::sales, true});
  }

  std::unordered_map<std::int64_t, std::vector<const PlanDemandSource*>> byPart;
  for (const PlanDemandSource& d : demand) byPart[d.partId].push_back(&d);
  // The map holds pointers into both vectors, so neither may grow after this point.
  for (const PlanDemandSource& d : added) byPart[d.partId].push_back(&d);

  for (const PlanPartSnapshot& part : parts) {
    const auto found = byPart.find(part.id);
    const bool hasDemand = found != byPart.end() && !found->second.empty();
    double firmQty = 0, weightedQty = 0;
    std::optional<base::DateTime> need;
    if (hasDemand) {
      for (const PlanDemandSource* d : found->second) {
        // A near-certain weight counts as firm, at full quantity.
        if (d->firm || d->weight >= 0.999) {
          firmQty += d->qty;
        } else {
          weightedQty += d->qty * clampWeight(d->weight);
        }
        if (!need || d->requiredDate.isBefore(*need)) need = d->requiredDate;
      }
    }
    PlanForecastLine line;
    line.part = part;
    line.needDate = need ? *need : base::DateTime::local(year, today.month(), today.day() + 30);
    // Safety stock is part of the need, so a part without demand can still be bought.
    const double net = firmQty + weightedQty + part.safetyStock - part.onHand - part.onOrder;
    if (net > 0) {
      // The minimum order also acts as a pack size: a net need of 23 with a minimum of 10 gives
      // 30.
      const double multiple = part.minOrderQty < 1 ? 1.0 : static_cast<double>(part.minOrderQty);
      line.suggestedQty = std::ceil(net / multiple) * multiple;
    }
    if (line.suggestedQty > 0) {
      const base::DateTime needDay = planCalendarDay(line.needDate);
      // Day numbers below 1 roll into earlier months. Needed 31 December with 7 safety days and 30
      // days of lead time, the order is due 24 November.
      line.orderBy = base::DateTime::local(needDay.year(), needDay.month(),
                                           needDay.day() - settings.safetyDays - part.leadTimeDays);
    }
    const bool buying = line.suggestedQty > 0;
    const auto sales = salesProjection.find(part.id);
    line.salesEstimate = sales == salesProjection.end() ? 0.0 : sales->second;
    auto& ex = line.exceptions;
    if (buying && part.leadTimeDays >= settings.longLeadDays) ex.push_back("long-lead");
    if (buying && part.supplierCount <= 1) ex.push_back("single-source");
    if (buying && !part.lastPurchaseAt && !part.unitCost) ex.push_back("no-price-history");
    if (part.lastPurchaseAt &&
        wholeDaysBetween(*part.lastPurchaseAt, today) > settings.stalePriceDays) {
      ex.push_back("stale-price");
    }
    if (part.isControlled) ex.push_back("controlled");
    if (line.orderBy && !today.isBefore(*line.orderBy)) ex.push_back("order-by-due");
    // Without this test, every part never bought or quoted would be flagged, since quoteIsDue() is
    // true for those.
    const bool relevant =
        usedByProductLine.contains(part.id) || part.lastPurchaseAt || line.salesEstimate > 0;
    if (relevant &&
        quoteIsDue(part.lastPurchaseAt, part.lastRfqAt, settings.quoteQuietMonths, today)) {
      ex.push_back("availability-check");
    }
    if (!hasDemand && !buying && ex.empty()) continue;
    line.extendedCost = line.suggestedQty * part.unitCost.value_or(0);
    const auto changed = changedUsage.find(part.id);
    // Usage over the whole planned year, open builds included, so it can exceed the suggested
    // quantity. rdDelta is what the changes add to or take from it.
    line.blanketQty = changed == changedUsage.end() ? 0.0 : changed->second;
    const auto baseU = baseUsage.find(part.id);
    line.rdDelta = line.blanketQty - (baseU == baseUsage.end() ? 0.0 : baseU->second);
    bundle.lines.push_back(std::move(line));
  }

  // Lines with nothing to buy have no order-by day and sort last. Same-day lines go by larger
  // quantity, then keep the order of the parts.
  const base::DateTime never = base::DateTime::local(9999, 1, 1);
  std::stable_sort(bundle.lines.begin(), bundle.lines.end(),
                   [&](const PlanForecastLine& a, const PlanForecastLine& b) {
                     const base::DateTime ka = a.orderBy.value_or(never);
                     const base::DateTime kb = b.orderBy.value_or(never);
                     if (ka != kb) return ka.isBefore(kb);
                     return a.suggestedQty > b.suggestedQty;
                   });
  return bundle;
}

}  // namespace app
