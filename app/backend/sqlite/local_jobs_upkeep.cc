/*
 * Fills missing scheduled dates in place with one UPDATE, and remembers the column names of
 * local_jobs for the whole process after the first successful read.
 */
#include "app/backend/sqlite/local_jobs_upkeep.h"

#include "base/debug_log.h"

namespace app {

base::Future<int> repairNullJobScheduledDates(sqlite::Executor& db) {
  int changed = 0;
  std::exception_ptr failure;
  try {
    // The NULL branch must stand first, as a comparison with NULL is not true and would fall to
    // ELSE, leaving the date NULL. A created_at of 1700000000000 is below the bound and becomes
    // 1700000000000000; a value already that large is copied unchanged.
    changed = co_await db.rawUpdate(
        "UPDATE local_jobs SET scheduled_date = CASE\n"
        "  WHEN created_at IS NULL THEN CAST(strftime('%s', 'now') AS INTEGER) * 1000000\n"
        "  WHEN ABS(created_at) < 100000000000000 THEN created_at * 1000\n"
        "  ELSE created_at\n"
        "END\n"
        "WHERE scheduled_date IS NULL");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    base::debugConsole("repairNullJobScheduledDates failed: " + base::describeError(failure));
    co_return 0;
  }
  if (changed > 0)
    base::debugConsole("Repaired " + std::to_string(changed) +
                       " local_jobs with null scheduled_date");
  co_return changed;
}

std::optional<std::set<std::string>>& LocalJobsColumns::cached() {
  static std::optional<std::set<std::string>> columns;
  return columns;
}

base::Future<std::set<std::string>> LocalJobsColumns::get(sqlite::Executor& db) {
  if (cached()) co_return *cached();
  // If this query throws, nothing is cached and the next call asks again.
  auto info = co_await db.rawQuery("PRAGMA table_info(local_jobs)");
  std::set<std::string> names;
  for (const auto& row : info)
    if (row["name"].isText()) names.insert(row["name"].asText());
  cached() = names;
  co_return names;
}

void LocalJobsColumns::clear() {
  cached().reset();
}

}  // namespace app
