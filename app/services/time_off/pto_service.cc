#include "app/services/time_off/pto_service.h"

#include <cstdio>
#include <exception>
#include <map>

#include "app/services/scheduling/scheduling_service.h"
#include "base/debug_log.h"

namespace app {

namespace {

std::optional<base::DateTime> dayOf(const base::Json& value) {
  if (!value.is_string()) return std::nullopt;
  int y = 0, m = 0, d = 0;
  if (std::sscanf(value.get<std::string>().c_str(), "%d-%d-%d", &y, &m, &d) != 3)
    return std::nullopt;
  return base::DateTime::local(y, m, d);
}

std::string textOfColumn(const base::Json& row, const char* key) {
  const base::Json& value = row.value(key, base::Json());
  return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

std::string PtoService::_isoDate(const base::DateTime& date) {
  const base::DateTime local = date.toLocal();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return text;
}

base::Future<TechnicianLeaveIndex> PtoService::leaveIndex(
    SyncContext ctx, base::DateTime last, base::DateTime first,
    std::optional<std::vector<TechniciansRow>> technicians) {
  if (!ctx.organizationId) co_return TechnicianLeaveIndex{};
  base::Json rows;
  try {
    auto query = ctx.client->from("pto_requests");
    query.select("*")
        .eq("organization_id", *ctx.organizationId)
        .in("status", {"approved", "auto_approved"})
        .lte("starts_on", _isoDate(last))
        .gte("ends_on", _isoDate(first))
        .order("starts_on");
    rows = co_await query.execute();
  } catch (...) {
    base::debugConsole("PTO overlapping: " + base::describeError(std::current_exception()));
    co_return TechnicianLeaveIndex{};
  }
  if (!technicians) technicians = co_await SchedulingService::activeTechniciansOf(ctx);
  std::map<std::string, const TechniciansRow*> byUser;
  for (const auto& technician : *technicians)
    if (auto user = technician.userId(); user && !user->empty())
      byUser.try_emplace(*user, &technician);
  std::vector<TechnicianLeave> leaves;
  for (const auto& row : rows) {
    const auto found = byUser.find(textOfColumn(row, "user_id"));
    const auto starts = dayOf(row.value("starts_on", base::Json()));
    const auto ends = dayOf(row.value("ends_on", base::Json()));
    if (found == byUser.end() || !starts || !ends) continue;
    const TechniciansRow& technician = *found->second;
    const std::string name = technician.getField<std::string>("full_name").value_or("");
    leaves.push_back(TechnicianLeave{.requestId = usableId(row["id"]).value_or(0),
                                     .userId = found->first,
                                     .technicianId = technician.id(),
                                     .technicianName = name.empty() ? "Technician" : name,
                                     .leaveType = textOfColumn(row, "leave_type"),
                                     .startsOn = *starts,
                                     .endsOn = *ends});
  }
  co_return TechnicianLeaveIndex(std::move(leaves));
}

}  // namespace app
