// The rows the house services read, over raw libpq one table after another, each read whole: the
// baselines of the house benchmarks.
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
  const auto all = [&](const std::string& table, const std::string& order,
                       const std::string& limit = "") {
    return rowTexts(member,
                    "select * from public." + table + " where house_id = " + h + " order by " +
                        order + " desc nulls last" + limit,
                    {"id"});
  };
  std::size_t rows =
      rowTexts(member, "select * from public.houses where id = " + h + " limit 1", {"id"}).size();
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
  rows += all("house_daily_logs", "log_date", " limit 21").size();
  rows += all("house_punches", "sort_order").size();
  return rows;
}

// The house list's reads and the owner desk's six, for the organization's houses `ids` (an
// array literal); the number of rows read.
inline std::size_t ownerDeskRawReads(PGconn* member, const std::string& organizationId,
                                     const std::string& ids) {
  const std::string org = "'" + organizationId + "'";
  const std::string in =
      " where organization_id = " + org + " and house_id = any('" + ids + "'::uuid[])";
  std::size_t rows = rowTexts(member,
                              "select * from public.houses where organization_id = " + org +
                                  " order by created_at desc nulls last, id",
                              {"id"})
                         .size();
  rows += rowTexts(member,
                   "select id, house_id, status from public.house_phases where house_id = any('" +
                       ids + "'::uuid[]) order by id",
                   {"house_id"})
              .size();
  const auto read = [&](const std::string& columns, const std::string& table,
                        const std::string& extra = "") {
    return rowTexts(member, "select " + columns + " from public." + table + in + extra,
                    {"house_id"})
        .size();
  };
  rows += read(
      "id, house_id, title, start_date, end_date, status, blocked_reason, blocked_until, budget, "
      "actual_cost",
      "house_phases");
  rows += read("house_id, title, status, due_date, amount", "house_draws");
  rows += read("house_id, title, status", "house_inspections");
  rows += read("house_id, title, status, expires_at", "house_permits");
  rows += read("house_id, is_done", "house_punches", " and not is_done");
  rows += read("house_id, is_bought, estimated_cost, actual_cost", "house_buy_items");
  return rows;
}

}  // namespace bench
