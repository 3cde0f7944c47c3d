/*
 * Gathers the inputs of the capacity check from the backend and hands the outcome on for
 * confirmation. evaluate loads settings, hours and quote money one after the other, then leaves
 * the arithmetic to the engine. Open estimates count by their chance of being won, in both hours
 * and money. queueRecommendation is a separate step that takes a finished result and reads nothing
 * again.
 */
#include "app/services/plan/plan_capacity_service.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/plan/plan_forecast_service.h"
#include "app/services/plan/plan_settings_service.h"
#include "base/debug_log.h"

namespace app {
namespace {

std::string whole(double v) {
  char buf[64];
  // Halves away from zero (12.5 shows as 13), not printf's to even.
  std::snprintf(buf, sizeof buf, "%.0f", std::round(v));
  return buf;
}

// For columns without which a total would be wrong: absent, null and non-numeric values all throw,
// naming table and column, instead of counting as zero.
double required(const supabase::Row& row, const char* table, const char* column) {
  const auto v = row.find(column);
  if (!v || v->isNull()) {
    throw std::runtime_error(std::string(table) + "." + column + " is missing");
  }
  if (!v->isNumber())
    throw std::runtime_error(std::string(table) + "." + column + " is not a number");
  return v->number();
}

// Only an absent or null value gets the fallback; a value of the wrong type still throws.
double optionalNumber(const supabase::Row& row, const char* table, const char* column,
                      double fallback) {
  const auto v = row.find(column);
  if (!v || v->isNull()) return fallback;
  if (!v->isNumber())
    throw std::runtime_error(std::string(table) + "." + column + " is not a number");
  return v->number();
}

// The organization's draft and sent estimates, every page.
base::Future<supabase::Rows> openEstimates(std::string org, std::string columns) {
  auto query = SupaLoom::client()->from("estimates");
  query.select(columns)
      .eq("organization_id", org)
      .in("status", std::vector<base::Json>{"draft", "sent"})
      .order("id", true);
  co_return co_await query.listAll();
}

}  // namespace

// Each figure is rounded on its own, so they need not add up: 100.4 needed and 79.6 capacity show
// as 100h, 80h and 21h over, since the real difference is 20.8.
std::string planCapacityHeadline(const PlanCapacityResult& r) {
  return whole(r.requiredHours) + "h needed \xC2\xB7 " + whole(r.capacityHours) +
         "h capacity \xC2\xB7 " + whole(r.overHours()) + "h over";
}

std::string planCapacitySummary(const PlanCapacityResult& r) {
  return planCapacityHeadline(r) + (r.chronic ? " \xC2\xB7 chronic load" : "");
}

// Allocated once and not deleted, so no destructor runs at exit while something may still use it.
PlanCapacityService& PlanCapacityService::instance() {
  static PlanCapacityService* service = new PlanCapacityService();
  return *service;
}

// An exception from any of the three reads reaches the caller, and no partial result is given.
base::Future<PlanCapacityResult> PlanCapacityService::evaluate(int weeks) {
  const PlanSettingsSnapshot settings = co_await PlanSettingsService::instance().load();
  const double hours = co_await _requiredHours();
  const PlanOpenQuoteMoney money = co_await _openQuoteMoney();
  co_return engine_.evaluate(settings, weeks, money.otAllowance, money.material, money.revenue,
                             hours);
}

base::Future<double> PlanCapacityService::_requiredHours() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return 0.0;
  double hours = 0;
  try {
    auto query = SupaLoom::client()->from("build_order_phases");
    // The inner join drops phases whose build order fails the filters; a plain embed would keep
    // the phase with an empty order.
    query.select("id, estimated_hours, build_orders!inner(organization_id, status)")
        .eq("build_orders.organization_id", *org)
        .in("build_orders.status", std::vector<base::Json>{"planned", "in_progress", "draft"})
        .order("id", true);
    // Adding starts only once the full list has arrived, so a failed read leaves the build-order
    // share at 0, not at a partial sum.
    const supabase::Rows rows = co_await query.listAll();
    for (const supabase::Row& r : rows) {
      const auto v = r.find("estimated_hours");
      if (v && v->isNumber()) hours += v->number();
    }
  } catch (const std::exception& e) {
    // The build-order share is a best effort; the estimates below still count.
    base::debugConsole(std::string("PlanCapacityService._requiredHours: ") + e.what());
  }
  // Outside the try on purpose of the total: a failure here ends the whole calculation, unlike one
  // in the build orders.
  const supabase::Rows estimates =
      co_await openEstimates(*org, "id,quoted_labor_hours,win_percent");
  for (const supabase::Row& e : estimates) {
    const auto labour = e.find("quoted_labor_hours");
    if (!labour || labour->isNull()) continue;
    if (!labour->isNumber())
      throw std::runtime_error("estimates.quoted_labor_hours is not a number");
    // Hours weighted by the chance of winning: 40 quoted hours at 25% add 10.
    hours +=
        labour->number() * optionalNumber(e, "estimates", "win_percent", kDefaultWinPercent) / 100;
  }
  co_return hours;
}

base::Future<PlanOpenQuoteMoney> PlanCapacityService::_openQuoteMoney() {
  PlanOpenQuoteMoney money;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return money;
  const supabase::Rows estimates =
      co_await openEstimates(*org, "id,amount,overtime_allowance,win_percent");
  // Without open estimates all sums stay zero, and the item query with an empty id list is
  // avoided.
  if (estimates.empty()) co_return money;
  std::vector<std::int64_t> ids;
  for (const supabase::Row& e : estimates) {
    if (const auto id = e.find("id"); id && id->isInteger()) ids.push_back(id->integer());
  }
  const supabase::Rows items = co_await planRowsByIds(
      "estimate_items", "id,estimate_id,quantity,unit_price", "estimate_id", ids);
  // Line totals per estimate, gathered first so that each estimate below needs only a lookup. An
  // estimate without items has no entry and adds no material.
  std::unordered_map<std::int64_t, double> itemSums;
  for (const supabase::Row& item : items) {
    const auto estimate = item.find("estimate_id");
    if (!estimate || !estimate->isInteger()) continue;
    itemSums[estimate->integer()] += required(item, "estimate_items", "quantity") *
                                     required(item, "estimate_items", "unit_price");
  }
  for (const supabase::Row& e : estimates) {
    const double win = optionalNumber(e, "estimates", "win_percent", kDefaultWinPercent) / 100;
    const auto id = e.find("id");
    const auto sum = id && id->isInteger() ? itemSums.find(id->integer()) : itemSums.end();
    // Items worth 10000 at a 50% chance add 10000 * 0.5 * 0.55 = 2750 of material.
    money.material += (sum == itemSums.end() ? 0.0 : sum->second) * win * 0.55;
    money.otAllowance += optionalNumber(e, "estimates", "overtime_allowance", 0) * win;
    // The amount is mandatory, so a single open estimate with a null amount makes the whole
    // evaluation fail.
    money.revenue += required(e, "estimates", "amount") * win;
  }
  co_return money;
}

// The result is taken by value, so the coroutine's frame keeps its own copy across the wait. The
// lever goes out both in the payload and in the options, and both must come from the same result.
base::Future<PlanQueueResult> PlanCapacityService::queueRecommendation(PlanCapacityResult result) {
  const std::string lever(planName(result.recommended));
  base::Json payload = {{"recommended", lever},
                        {"required_hours", result.requiredHours},
                        {"capacity_hours", result.capacityHours},
                        {"over_hours", result.overHours()},
                        {"chronic", result.chronic},
                        {"recipients", base::Json::array()}};
  PlanQueueOptions options;
  options.capacityLever = result.recommended;
  co_return co_await PlanConfirmationService::instance().queueOrSend(
      "ot", std::move(payload), planCapacitySummary(result), "Capacity: recommend " + lever,
      options);
}

}  // namespace app
