// Work the server does on a clock rather than on a request: each task runs at most once per
// period, whichever server process gets to it first, and a restart does not run it again early.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/server/core/db.h"

namespace backend {

using ScheduleClock = std::chrono::system_clock;

struct ScheduledTask {
  std::string name;
  std::chrono::seconds every;
  // Runs as the connection itself; `now` is the time the run was claimed for. With an
  // organization the task does only that organization's work.
  std::function<void(Db&, ScheduleClock::time_point now,
                     const std::optional<std::string>& organizationId)>
      run;
};

// Runs, in order, each task whose last run is at least its period before `now` (or that never
// ran), after claiming the run in the database so that another process does not run it too. A
// task that throws is reported and the rest still run. Returns the names run.
std::vector<std::string> runDueTasks(Db& db, const std::vector<ScheduledTask>& tasks,
                                     ScheduleClock::time_point now);

// Runs every task at once for one organization's work, claiming nothing: a support rerun, and
// how tests move the clock without touching other organizations. Returns the names run.
std::vector<std::string> runTasksFor(Db& db, const std::vector<ScheduledTask>& tasks,
                                     ScheduleClock::time_point now,
                                     const std::string& organizationId);

// The time as "2026-01-05T15:04:05.123456Z" for SQL parameters.
std::string utcText(ScheduleClock::time_point when);

}  // namespace backend
