#include "app/services/materials/job_planning_service.h"

#include <algorithm>
#include <chrono>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/services/materials/job_materials_service.h"
#include "app/services/parts/part_suppliers_service.h"
#include "app/services/sync/sync_context.h"

namespace app {
namespace {

// A supplier's lead time is whatever whole number was typed; a century is as far as a date is
// worth planning, and days beyond it would overflow the date arithmetic.
constexpr std::int64_t kLongestLeadDays = 36'500;

}  // namespace

JobPlanningService& JobPlanningService::instance() {
  static JobPlanningService service;
  return service;
}

base::Future<JobPlanningResult> JobPlanningService::analyzeJob(
    std::string localJobId, std::optional<base::DateTime> scheduledDate,
    std::int64_t supabaseJobId) {
  const auto lines = co_await JobMaterialsService::instance().getMaterialsForJob(localJobId);
  std::int64_t leadDays = 0;
  bool shortage = false;
  for (const auto& line : lines) {
    if (line.partId < 1) continue;
    const auto lead = co_await PartSuppliersService::instance().leadTimeDaysForPart(line.partId);
    if (lead && *lead > leadDays) leadDays = std::min(*lead, kLongestLeadDays);
    // Each line is held against the whole stock, as the part's other lines are.
    const auto part = co_await PartsTable().firstRow(
        [id = line.partId](supabase::PostgrestQuery q) { return q.eq("id", id); });
    if (part && part->quantity().value_or(0) < line.quantity) shortage = true;
  }

  const base::DateTime readyBy = base::DateTime::now().add(std::chrono::hours(24 * leadDays));
  std::string status = "unknown";
  if (!lines.empty()) status = shortage || leadDays > 0 ? "waiting_parts" : "ready";
  if (scheduledDate && readyBy.isAfter(*scheduledDate)) status = "at_risk";

  const std::string readyIso = readyBy.toIso8601String();
  co_await JobsTable().update(
      base::Json{{"materials_ready_by", readyIso.substr(0, readyIso.find('T'))},
                 {"planning_status", status},
                 {"updated_at", nowUtcIso()}},
      [supabaseJobId](supabase::PostgrestQuery q) { return q.eq("id", supabaseJobId); });
  co_return JobPlanningResult{};
}

}  // namespace app
