/*
 * Reads the rows of one table that have synced = 0 and hands them in turn to the caller's pushOne,
 * awaiting each before the next starts. The inner catch confines an error to its row; the outer
 * one logs a failed preparation or query, so neither kind reaches whoever awaits the pass.
 */
#include "app/custom_code/actions/unsynced_rows.h"

#include "app/backend/sqlite/sync_shadow.h"
#include "base/debug_log.h"

namespace app {

base::Future<void> pushUnsyncedRows(
    SyncContext ctx, std::string table, PushPassTexts texts,
    std::function<base::Future<void>(const SyncContext&, const sqlite::Row&)> pushOne) {
  base::debugConsole(texts.started);
  try {
    co_await SyncShadow::ensureTable(*ctx.db);
    auto rows = co_await ctx.db->rawQuery("SELECT * FROM " + table + " WHERE synced = 0");
    base::debugConsole("DEBUG: Found " + std::to_string(rows.size()) + " " + texts.foundNoun);
    for (const auto& row : rows) {
      const std::string rowOrg = trimmed(textOf(row["organization_id"]));
      // Without a current organization in ctx no row is skipped; an organization_id that is blank
      // after trimming counts as none.
      if (ctx.organizationId && !rowOrg.empty() && rowOrg != *ctx.organizationId) continue;
      try {
        co_await pushOne(ctx, row);
      } catch (...) {
        base::debugConsole(texts.rowError + textOf(row["id"]) + ": " +
                           base::describeError(std::current_exception()));
      }
    }
  } catch (...) {
    base::debugConsole(texts.queryFailure + base::describeError(std::current_exception()));
  }
}

}  // namespace app
