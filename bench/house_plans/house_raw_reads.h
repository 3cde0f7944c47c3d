// The rows HousePlanService::loadHouse reads, over raw libpq one table after another, each read
// whole: the baseline of the house benchmarks.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bench/backend_writes.h"

namespace bench {

// The number of rows read.
inline std::size_t houseRawReads(PGconn* member, const std::string& houseId) {
  const std::string h = "'" + houseId + "'";
  // Reads one child table of the house in descending order. `limit` is appended as it stands, so
  // it needs its leading space: " limit 21" gives "... desc nulls last limit 21", and the empty
  // default reads every row.
  const auto all = [&](const std::string& table, const std::string& order,
                       const std::string& limit = "") {
    return rowTexts(member,
                    "select * from public." + table + " where house_id = " + h + " order by " +
                        order + " desc nulls last" + limit,
                    {"id"});
  };
  std::size_t rows =
      rowTexts(member, "select * from public.houses where id = " + h + " limit 1", {"id"}).size();
  // Kept rather than just counted, because the assignments have no house_id filter here and are
  // found through these phases.
  const auto phases = all("house_phases", "sort_order");
  rows += phases.size();
  rows += rowTexts(member,
                   "select id, phase_id, technician_id from public.house_phase_assignments where "
                   "phase_id = any('" +
                       arrayOf(phases) + "'::uuid[]) order by id asc",
                   {"phase_id"})
              .size();
  rows += all("house_buy_items", "sort_order").size();
  rows += all("house_draws", "sort_order").size();
  rows += all("house_inspections", "sort_order").size();
  rows += all("house_selections", "sort_order").size();
  rows += all("house_permits", "sort_order").size();
  rows += all("house_change_orders", "created_at").size();
  // A house with 100 logs adds 21 rows, and the row totals the benchmarks expect count on this
  // cap.
  rows += all("house_daily_logs", "log_date", " limit 21").size();
  rows += all("house_punches", "sort_order").size();
  return rows;
}

}  // namespace bench
