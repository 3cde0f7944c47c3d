/*
 * Runs periodic tasks against the database, where one row per task name holds the time of its last
 * claimed run. That row is the only record of what is due, so processes sharing the database
 * coordinate through it and nothing is kept in memory between calls.
 */
#include "backend/server/core/schedule.h"

#include <cstdio>
#include <ctime>

namespace backend {

std::string utcText(ScheduleClock::time_point when) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
  long long fraction = micros % 1'000'000;
  // Division truncates toward zero, so times before 1970 leave a negative fraction. For -1
  // microsecond, 0 seconds and -1 become -1 second and 999999.
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  std::snprintf(text + n, sizeof text - n, ".%06lldZ", fraction);
  return text;
}

std::vector<std::string> runDueTasks(Db& db, const std::vector<ScheduledTask>& tasks,
                                     ScheduleClock::time_point now) {
  std::vector<std::string> ran;
  const std::string at = utcText(now);
  for (const auto& task : tasks) {
    bool claimed = false;
    try {
      // The claim is its own transaction: a task that fails is not retried before its period,
      // so a broken task cannot run on every tick.
      inTransaction(db, nullptr, [&] {
        // A new name inserts its row; an existing one is updated only if its period has passed.
        // With a 3600-second period and a claim at 10:00, 10:59 returns no row and 11:00 returns
        // one.
        const PgResult r = db.exec(
            "insert into app_private.scheduled_task_runs (name, last_run_at) values ($1, "
            "$2::timestamptz) on conflict (name) do update set last_run_at = excluded.last_run_at "
            "where app_private.scheduled_task_runs.last_run_at <= excluded.last_run_at - "
            "make_interval(secs => $3::bigint) returning name",
            {task.name, at, std::to_string(task.every.count())});
        claimed = r.rows() == 1;
      });
      if (!claimed) continue;
      task.run(db, now, std::nullopt);
      ran.push_back(task.name);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "oskendel_backend: scheduled task %s failed: %s\n", task.name.c_str(),
                   e.what());
    }
  }
  return ran;
}

// Nothing is caught here: a task that throws ends the loop, and its exception reaches the caller.
std::vector<std::string> runTasksFor(Db& db, const std::vector<ScheduledTask>& tasks,
                                     ScheduleClock::time_point now,
                                     const std::string& organizationId) {
  std::vector<std::string> ran;
  for (const auto& task : tasks) {
    task.run(db, now, organizationId);
    ran.push_back(task.name);
  }
  return ran;
}

}  // namespace backend
