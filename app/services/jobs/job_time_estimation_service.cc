/*
 * Each query awaits rows from SQLiteManager and reduces the first one to an optional number; no
 * rows means no value, and nothing is cached here.
 */
#include "app/services/jobs/job_time_estimation_service.h"

#include "app/backend/sqlite/sqlite_manager.h"

namespace app {

JobTimeEstimationService& JobTimeEstimationService::instance() {
  // Allocated once and not deleted, so it stays usable while other statics are destroyed at exit.
  static auto* service = new JobTimeEstimationService();
  return *service;
}

base::Future<std::optional<double>> JobTimeEstimationService::getEstimatedHours(
    std::string localJobId) {
  const auto rows = co_await SQLiteManager::instance().getJobEstimatedHours(localJobId);
  if (rows.empty()) co_return std::nullopt;
  co_return rows.front().estimatedHours();
}

base::Future<std::optional<std::int64_t>> JobTimeEstimationService::getActualDurationMs(
    std::string localJobId) {
  const auto rows = co_await SQLiteManager::instance().sumTechJobSessions(localJobId);
  if (rows.empty()) co_return std::nullopt;
  co_return rows.front().lifetimeJobDuration();
}

base::Future<std::optional<double>> JobTimeEstimationService::getSuggestedHoursFromHistory(
    std::string localJobId, std::string title) {
  const auto rows = co_await SQLiteManager::instance().getSimilarJobsAvgDuration(localJobId, title);
  if (rows.empty()) co_return std::nullopt;
  const auto average = rows.front().avgDurationMs();
  // A missing, zero or negative average gives none instead of a suggestion of 0 hours. An average
  // of 5,400,000 ms gives 1.5.
  if (!average || *average <= 0) co_return std::nullopt;
  co_return *average / 3'600'000.0;
}

}  // namespace app
