/*
 * Splits a set of ids over several requests, collects the futures first and then waits for them
 * together, and joins the rows into one result.
 */
#include "app/services/reports/report_reads.h"

#include <vector>

#include "base/async.h"
#include "base/json.h"

namespace app {

base::Future<supabase::Rows> readRowsByIds(std::set<std::int64_t> ids, std::string column,
                                           std::function<supabase::PostgrestQuery()> query,
                                           std::size_t perRequest) {
  std::vector<base::Future<supabase::Rows>> reads;
  std::vector<base::Json> chunk;
  auto flush = [&] {
    if (chunk.empty()) return;
    reads.push_back(query().in(column, chunk).listByKeys({"id"}));
    chunk.clear();
  };
  for (std::int64_t id : ids) {
    chunk.push_back(id);
    if (chunk.size() == perRequest) flush();
  }
  // Sends the last, partly filled chunk. 1000 ids at 500 make two requests; no ids make none.
  flush();
  supabase::Rows all;
  for (auto& rows : co_await base::whenAll(std::move(reads))) all.append(std::move(rows));
  co_return all;
}

}  // namespace app
