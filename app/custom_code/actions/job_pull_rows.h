// One page of pulled backend `jobs` rows written into local_jobs on the database thread: values
// are read where they lie in the page and bound into the table's prepared statements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/sqlite/database.h"
#include "platform/supabase/rows.h"

namespace app {

// A backend row without a business id gets the one derived here once the local write is done.
struct JobBackfill {
  base::Json id;
  std::string businessId;
};

struct JobPageSetting {
  std::shared_ptr<const std::set<std::string>> columns;  // those of local_jobs
  bool fresh = false;      // local_jobs was empty when the pull began: no row can match a local one
  std::int64_t nowUs = 0;  // the date of a job that has none
};

struct JobPageOutcome {
  std::size_t rows = 0;
  bool allSaved = true;  // false when a row was left out: the pull then keeps its bookmark
  bool changed = false;  // a row was added or a value of one differs from what was here
  std::optional<std::int64_t> newest;  // the newest backend updated_at, epoch microseconds
  std::vector<JobBackfill> backfills;
  std::vector<std::string> console;  // for the debug console, written on the main loop
};

// Writes the page's rows by the pull's merge rule inside the transaction the caller holds open on
// c. A row that cannot be saved is left out and reported; a failure that ends the transaction
// itself fails the page, so none of it stays.
JobPageOutcome writeJobPage(sqlite::Connection& c, const supabase::Rows& page,
                            const JobPageSetting& setting);

}  // namespace app
