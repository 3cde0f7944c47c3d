// The job the job page's pictures show, headless and under the GTK renderer alike: a scheduled
// job with an estimate, access notes, a service place and a client with a company.
#pragma once

#include <cstdint>

#include "base/time.h"
#include "platform/sqlite/database.h"

namespace app::testing {

// Writes client C1 and its job JOB007 into a local database.
inline void insertPicturedJob(sqlite::Database& db) {
  db.insert("local_clients", {{"client_id", "C1"},
                              {"first_name", "Ann"},
                              {"last_name", "Zeller"},
                              {"company_name", "Zeller Roofing"},
                              {"phone", "555-0100"},
                              {"synced", 1}})
      .get();
  db.insert("local_jobs", {{"job_id", "JOB007"},
                           {"title", "Replace gutters"},
                           {"status", "Scheduled"},
                           {"scheduled_date",
                            base::DateTime::local(2026, 12, 18, 9, 30).microsecondsSinceEpoch()},
                           {"estimated_hours", 3.5},
                           {"access_notes", "Gate code 4321; dog in the yard"},
                           {"client_id", "C1"},
                           {"service_street", "12 Elm St"},
                           {"service_city", "Springfield"},
                           {"created_at", std::int64_t{1'700'000'000'000}},
                           {"is_invoiced", 0},
                           {"synced", 1}})
      .get();
}

}  // namespace app::testing
