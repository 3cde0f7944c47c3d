/*
 * Prices a BOM by its own lines and routing, sets that beside what builds of it have recorded, and
 * words the difference. The services do the reading and hand plain numbers to CostedBomEngine,
 * which touches no backend, so the arithmetic can be tested alone. forBuildOrder takes its
 * standard from forAssemblyBom and swaps in one build's costs as the actual. Parts, rate and build
 * totals are read for the signed-in organization; without one, those reads are skipped and count
 * as zero.
 */
#include "app/services/assembly_boms/costed_bom_service.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"

namespace app {

// The sign is taken off before formatting so that it lands ahead of the dollar sign: -2.5 gives
// "-$2.50". Wholeness is judged before rounding, so 0.999 is not whole and prints "$1.00", while 1
// prints "$1".
std::string costedBomMoneyText(double amount) {
  const double magnitude = std::fabs(amount);
  char buf[64];
  if (magnitude == std::floor(magnitude))
    std::snprintf(buf, sizeof buf, "%.0f", magnitude);
  else
    std::snprintf(buf, sizeof buf, "%.2f", magnitude);
  return std::string(amount < 0 ? "-" : "") + "$" + buf;
}

// The no-cost answer must come first, or an empty BOM would read "On the BOM." A variance past the
// half-cent band rounds to at least a cent, so the sentence can't say "$0.00 over".
std::string CostedBomResult::plainEnglish() const {
  const double standard = standardMaterial + standardLabor;
  const double actual = actualMaterial + actualLabor;
  if (standard <= 0 && actual <= 0) return "No cost on this BOM yet.";
  if (over()) return "Came in " + costedBomMoneyText(actual - standard) + " over the BOM.";
  if (!under()) return "On the BOM.";
  return "Came in " + costedBomMoneyText(std::fabs(totalVariance())) + " under the BOM.";
}

double CostedBomEngine::standardMaterial(
    const std::vector<std::pair<double, std::optional<double>>>& lines) {
  double sum = 0;
  for (const auto& [quantity, unitCost] : lines) sum += quantity * unitCost.value_or(0);
  return sum;
}

// All four arguments are doubles and run labour before material, the reverse of the struct's
// fields. A swapped pair still compiles, so the results are filled by field name.
CostedBomResult CostedBomEngine::compare(double actualLabor, double actualMaterial,
                                         double standardLabor, double standardMaterial) {
  return {.standardMaterial = standardMaterial,
          .standardLabor = standardLabor,
          .actualMaterial = actualMaterial,
          .actualLabor = actualLabor};
}

CostedBomService& CostedBomService::instance() {
  static CostedBomService service;
  return service;
}

namespace {

// A missing key, or a value that can't be read as a number, counts as 0.
double numberOr0(const base::Json& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? 0 : base::json::as<double>(*it).value_or(0);
}

// The unit cost of each part that has one: its cost, else its last purchase cost.
base::Future<std::map<std::int64_t, double>> unitCosts(const std::vector<BomLine>& lines) {
  std::map<std::int64_t, double> out;
  std::set<std::int64_t> distinct;
  std::vector<base::Json> ids;
  // A part named on several lines is asked for once; lines without a part are passed over.
  for (const BomLine& line : lines)
    if (line.partId && distinct.insert(*line.partId).second) ids.push_back(*line.partId);
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (ids.empty() || !organizationId) co_return out;
  auto query = SupaLoom::client()->from("parts");
  query.select("id, cost, last_purchase_cost").eq("organization_id", *organizationId).in("id", ids);
  // Paged: a large BOM names more parts than one answer holds.
  const base::Json rows = co_await query.listByKeys({"id"});
  for (const auto& row : rows) {
    const auto id = base::json::optional<std::int64_t>(row, "id");
    if (!id) continue;
    auto cost = base::json::optional<double>(row, "cost");
    // Only an absent cost falls back to the last purchase cost. A stored cost of 0 is kept as the
    // price.
    if (!cost) cost = base::json::optional<double>(row, "last_purchase_cost");
    if (cost) out[*id] = *cost;
  }
  co_return out;
}

// The organization's own hourly rate for the standard: none set, or unreadable, prices the
// routing at nothing, so no labour is planned that nobody asked for.
base::Future<double> standardHourlyRate() {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return 0;
  try {
    auto query = SupaLoom::client()->from("organizations");
    query.select("default_hourly_rate").eq("id", *organizationId).limit(1);
    const auto row = co_await query.maybeSingle();
    if (row) co_return numberOr0(*row, "default_hourly_rate");
  } catch (...) {
  }
  co_return 0;
}

}  // namespace

// The quantity scales the standard side alone; the actuals are the recorded totals of the builds,
// whatever quantity each was for.
base::Future<CostedBomResult> CostedBomService::forAssemblyBom(std::int64_t bomId,
                                                               double quantity) {
  auto& boms = BuildOrderService::instance();
  const std::vector<BomLine> lines = co_await boms.getLinesForBom(bomId);
  const std::map<std::int64_t, double> costs = co_await unitCosts(lines);
  std::vector<std::pair<double, std::optional<double>>> priced;
  for (const BomLine& line : lines) {
    std::optional<double> cost;
    if (line.partId)
      if (auto it = costs.find(*line.partId); it != costs.end()) cost = it->second;
    // A part missing from the costs keeps an empty price, which adds nothing. A line of 2 with 3
    // to build is priced as 6.
    priced.emplace_back(line.quantity * quantity, cost);
  }
  const double standardMaterial = CostedBomEngine::standardMaterial(priced);

  double hours = 0;
  for (const BomOperation& op : co_await boms.getOperationsForBom(bomId))
    hours += op.estimatedHours;
  const double rate = co_await standardHourlyRate();
  // Estimated hours are per unit built: operations of 1.5 and 0.5 hours, 3 units and a rate of 50
  // give 2 × 3 × 50 = 300.
  const double standardLabor = hours * quantity * rate;

  double actualMaterial = 0, actualLabor = 0;
  if (const auto organizationId = AuthService::instance().currentOrganizationId()) {
    auto query = SupaLoom::client()->from("build_orders");
    // Both spellings of the finished status are matched, so builds stored under either one count.
    // Planned and cancelled builds stay out.
    query.select("id, material_cost, labor_cost")
        .eq("organization_id", *organizationId)
        .eq("bom_id", bomId)
        .in("status", {"in_progress", "complete", "completed"});
    // Every build counts, however many there have been.
    const base::Json rows = co_await query.listByKeyRanges("id");
    for (const auto& row : rows) {
      actualMaterial += numberOr0(row, "material_cost");
      actualLabor += numberOr0(row, "labor_cost");
    }
  }
  co_return CostedBomEngine::compare(actualLabor, actualMaterial, standardLabor, standardMaterial);
}

base::Future<CostedBomResult> CostedBomService::forBuildOrder(std::int64_t buildOrderId) {
  const BuildOrder build = co_await BuildOrderService::instance().getBuildOrder(buildOrderId);
  // Only the two standard figures of this result are used; the actuals it sums over the BOM's
  // builds are dropped for this build's own.
  const CostedBomResult standard = co_await forAssemblyBom(build.bomId, build.quantity);
  co_return CostedBomEngine::compare(build.laborCost, build.materialCost, standard.standardLabor,
                                     standard.standardMaterial);
}

}  // namespace app
