#include "app/services/scheduling/sick_coverage_service.h"

#include <cstdio>
#include <exception>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/database/tables/jobs.h"
#include "app/services/sync/sync_context.h"
#include "base/debug_log.h"

namespace app {

SickCoverageService& SickCoverageService::instance() {
  static SickCoverageService service(SchedulingService::instance());
  return service;
}

base::Future<std::vector<DispatchBoardEntry>> SickCoverageService::jobsForTechnician(
    base::DateTime firstDay, base::DateTime lastDay, std::int64_t technicianId) {
  std::vector<DispatchBoardEntry> kept;
  const base::DateTime first = firstDay.toLocal(), last = lastDay.toLocal();
  for (int i = 0;; ++i) {
    // Step by calendar date so a change of clock time never repeats or skips a day.
    const base::DateTime day = base::DateTime::local(first.year(), first.month(), first.day() + i);
    if (day.year() * 10000 + day.month() * 100 + day.day() >
        last.year() * 10000 + last.month() * 100 + last.day())
      break;
    if (day.weekday() > 5) continue;
    try {
      for (auto& entry : co_await scheduling_.getDispatchBoardForDay(day))
        if (entry.technicianId == technicianId) kept.push_back(std::move(entry));
    } catch (...) {
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year(), day.month(), day.day());
      base::debugConsole(std::string("SickCoverageService day ") + date + ": " +
                         base::describeError(std::current_exception()));
    }
  }
  co_return kept;
}

base::Future<std::optional<std::string>> SickCoverageService::phoneForJob(
    DispatchBoardEntry entry) {
  try {
    if (!entry.supabaseJobId) co_return std::nullopt;
    const std::int64_t jobId = *entry.supabaseJobId;
    auto jobs = co_await JobsTable().queryRows(
        [jobId](supabase::PostgrestQuery q) { return q.eq("id", jobId); }, 1);
    if (jobs.empty() || !jobs.front().clientId()) co_return std::nullopt;
    const std::int64_t clientId = *jobs.front().clientId();
    auto clients = co_await ClientsTable().queryRows(
        [clientId](supabase::PostgrestQuery q) { return q.eq("id", clientId); }, 1);
    if (clients.empty()) co_return std::nullopt;
    co_return clients.front().getField<std::string>("phone");
  } catch (...) {
    base::debugConsole("SickCoverageService.phoneForJob: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

base::Future<void> SickCoverageService::reassign(DispatchBoardEntry entry,
                                                 std::int64_t technicianId) {
  const base::DateTime moment = entry.scheduledAt;
  co_await scheduling_.moveJobOnDispatchBoard(std::move(entry), moment, technicianId);
}

std::string delayNoticeDraft(const std::string& customerName, const std::string& jobTitle,
                             const std::string& leaveKind, const std::string& technicianName,
                             const base::DateTime& moment) {
  static const char* const weekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                         "Friday", "Saturday", "Sunday"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string date = std::string(weekdays[moment.weekday() - 1]) + ", " +
                           months[moment.month() - 1] + " " + std::to_string(moment.day());
  std::string name = trimmed(customerName);
  if (name.empty()) name = "there";
  if (leaveKind == "sick")
    return "Hi " + name + ", we need to delay " + jobTitle + " on " + date + " \u2014 " +
           technicianName + " is out sick. We will confirm a new time shortly.";
  return "Hi " + name + ", " + jobTitle + " on " + date + " needs to move \u2014 " +
         technicianName + " is off. We will confirm a new time shortly.";
}

}  // namespace app
