// Upkeep of local_jobs shared by the local database set-up and the job pull.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "base/future.h"
#include "platform/sqlite/database.h"

namespace app {

// Gives every job without a scheduled date one from its creation time (or now). Returns the number
// of rows repaired; a failure is printed and gives 0.
base::Future<int> repairNullJobScheduledDates(sqlite::Executor& db);

// The column names of local_jobs, read once and kept until cleared (the migrations clear it, since
// they may add columns).
class LocalJobsColumns {
 public:
  static base::Future<std::set<std::string>> get(sqlite::Executor& db);
  static void clear();

 private:
  static std::optional<std::set<std::string>>& cached();
};

}  // namespace app
