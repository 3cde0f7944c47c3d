/*
 * Guards which user and organization the local business rows belong to. An owner change with
 * something to lose, or a sign-out, first tries to push what is unsynced under the remembered
 * owner, then counts the rows still unsynced, and from that count decides between emptying the
 * tables and leaving them alone. The remembered owner lives in the device preferences and is
 * changed last, while kept_ and dropAllowed_ live in memory and start afresh with the process.
 * Database trouble is turned into a count of zero, a false result or a log line rather than an
 * exception.
 */
#include "app/backend/sqlite/local_workspace_service.h"

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/statement_args.h"
#include "app/services/foundation/app_logger.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "platform/prefs/preferences.h"

namespace app {

namespace {

const char* const kTag = "LocalWorkspace";

// Emptied in this order, children before the rows they point at.
const char* const kBusinessTables[] = {
    "local_job_parts",         "local_job_tasks",    "local_job_intervals",
    "local_session_intervals", "local_job_sessions", "local_jobs",
    "local_clients",           "local_parts",        "sync_shadow"};
// A cheap sample, not the full list: rows in one of these are enough to treat an ownerless
// workspace as used.
const char* const kRowProbeTables[] = {"local_jobs", "local_clients", "local_parts"};
// Every mirrored table: a row with synced = 0 has not reached the backend.
const char* const kUnsyncedTables[] = {"local_jobs",  "local_job_sessions", "local_clients",
                                       "local_parts", "local_job_parts",    "local_job_tasks"};
const char* const kPullBookmarks[] = {"baltrune_last_jobs_pull", "baltrune_last_clients_pull",
                                      "baltrune_last_parts_pull"};

std::string orNull(const std::optional<std::string>& v) {
  return v ? *v : "null";
}

// Whether (org, user) is another owner than the remembered one.
bool ownerChanges(const std::optional<std::string>& rememberedUser,
                  const std::optional<std::string>& rememberedOrg, const std::string& org,
                  const std::string& userId) {
  // No remembered user counts as a change. With A and O1 remembered, (O2, A) is a change, but an
  // empty organization with A is not, since an organization not yet known proves nothing; nor is
  // O2 when no organization was remembered.
  const bool userChanged = !rememberedUser || *rememberedUser != userId;
  const bool orgChanged =
      !org.empty() && rememberedOrg && !rememberedOrg->empty() && *rememberedOrg != org;
  return userChanged || orgChanged;
}

bool isMissingTable(const std::exception_ptr& e) {
  return base::describeError(e).find("no such table") != std::string::npos;
}

// Deletes every business table's rows; true when none is left behind.
base::Future<bool> deleteBusinessRows(sqlite::Transaction& t) {
  bool complete = true;
  for (const char* table : kBusinessTables) {
    std::exception_ptr failure;
    try {
      co_await t.rawDelete(std::string("DELETE FROM ") + table);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) continue;
    base::debugConsole(std::string("LocalWorkspace clear ") + table + ": " +
                       base::describeError(failure));
    // The loop goes on after an error, so the remaining tables are still tried; a missing table
    // has no rows and does not spoil the result.
    if (!isMissingTable(failure)) complete = false;
  }
  co_return complete;
}

}  // namespace

LocalWorkspaceService& LocalWorkspaceService::instance() {
  static LocalWorkspaceService service;
  return service;
}

base::Future<void> LocalWorkspaceService::ensureWorkspaceFor(
    std::optional<std::string> organizationId, std::string userId) {
  // Without a user nothing can be owned, so neither rows nor remembered keys are touched.
  if (userId.empty()) co_return;
  auto store = co_await prefs::Preferences::getInstance();
  const auto rememberedUser = store->getString(kLastUserKey);
  const auto rememberedOrg = store->getString(kLastOrgKey);
  const std::string org = trimBlank(organizationId);

  if (ownerChanges(rememberedUser, rememberedOrg, org, userId)) {
    const bool previousOwner = rememberedUser && !rememberedUser->empty();
    const bool hasRows = co_await _hasAnyBusinessRows();
    if (previousOwner || hasRows) {
      // Pushed under the remembered owner, not the new one, as the rows are theirs. Without a
      // remembered user no push is made and leftover unsynced rows are just counted.
      const std::int64_t unsynced = co_await pushThenCount(rememberedUser, rememberedOrg);
      if (unsynced > 0 && !dropAllowed_) {
        // The previous owner keeps the workspace until the user agrees to drop these.
        kept_ = unsynced;
        AppLogger::warn(kTag, "Kept " + std::to_string(unsynced) + " unsynced changes of user=" +
                                  orNull(rememberedUser) + " org=" + orNull(rememberedOrg) +
                                  " from user=" + userId + " org=" + orNull(organizationId));
        co_return;
      }
      AppLogger::info(kTag, "Clearing local cache for account/org change (was user=" +
                                orNull(rememberedUser) + " org=" + orNull(rememberedOrg) +
                                " \u2192 user=" + userId + " org=" + orNull(organizationId) + ")");
      // Until the old rows are really gone the old owner stays remembered, so the next call
      // empties again instead of showing them to the new owner.
      if (!co_await emptyBusinessTables()) co_return;
      // Used up once the emptying has succeeded: a failure returns above, so the agreement still
      // holds for the retry, while a later owner change needs a new one.
      dropAllowed_ = false;
    }
  }
  // Also reached when the previous owner comes back, which ends the hold on the rows.
  kept_ = 0;
  co_await store->setString(kLastUserKey, userId);
  // An unknown organization leaves the stored one in place, so a later different one is still seen
  // as a change.
  if (!org.empty()) co_await store->setString(kLastOrgKey, org);
}

base::Future<std::int64_t> LocalWorkspaceService::unsyncedRowsLostTo(
    std::optional<std::string> organizationId, std::optional<std::string> userId) {
  auto store = co_await prefs::Preferences::getInstance();
  const auto rememberedUser = store->getString(kLastUserKey);
  const auto rememberedOrg = store->getString(kLastOrgKey);
  // The present owner is answered before any push; an absent or empty user skips this test and is
  // counted as another owner.
  if (userId && !userId->empty() &&
      !ownerChanges(rememberedUser, rememberedOrg, trimBlank(organizationId), *userId))
    co_return 0;
  co_return co_await pushThenCount(rememberedUser, rememberedOrg);
}

base::Future<bool> LocalWorkspaceService::heldFrom(std::optional<std::string> organizationId,
                                                   std::string userId) {
  // A hold applies to whoever asks, even the previous owner, until ensureWorkspaceFor or
  // clearOnSignOut resets kept_.
  if (kept_ > 0) co_return true;
  auto store = co_await prefs::Preferences::getInstance();
  co_return ownerChanges(store->getString(kLastUserKey), store->getString(kLastOrgKey),
                         trimBlank(organizationId), userId);
}

base::Future<std::int64_t> LocalWorkspaceService::pushThenCount(
    std::optional<std::string> userId, std::optional<std::string> organizationId) {
  if (push_ && userId && !userId->empty()) {
    try {
      // kPushCap bounds the wait, and both a late and a failed push end in the catch, so the count
      // below still follows.
      co_await base::timeout(push_(*userId, organizationId), kPushCap);
    } catch (...) {
      // Offline or slow: what did not go up is counted below.
      AppLogger::warn(kTag, "Push before clearing did not finish",
                      base::describeError(std::current_exception()));
    }
  }
  co_return co_await countUnsyncedRows();
}

base::Future<std::int64_t> LocalWorkspaceService::countUnsyncedRows() {
  std::shared_ptr<sqlite::Database> db;
  try {
    db = SQLiteManager::database();
  } catch (...) {
    co_return 0;
  }
  std::int64_t total = 0;
  for (const char* table : kUnsyncedTables) {
    try {
      auto rows = co_await db->rawQuery(std::string("SELECT COUNT(*) AS n FROM ") + table +
                                        " WHERE synced = 0");
      if (!rows.empty()) total += rows[0]["n"].asInteger();
    } catch (...) {
      // A table this database lacks holds nothing to lose.
    }
  }
  co_return total;
}

base::Future<bool> LocalWorkspaceService::emptyBusinessTables() {
  bool complete = false;
  std::exception_ptr failure;
  try {
    auto db = SQLiteManager::database();
    // deleteBusinessRows reports an undeletable table by returning false instead of throwing, so
    // both complete and failure are needed for the answer.
    complete =
        co_await db->transaction([](sqlite::Transaction& t) { return deleteBusinessRows(t); });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) AppLogger::warn(kTag, "SQLite clear failed", base::describeError(failure));
  try {
    // Runs even after a failed clear. Without bookmarks the next pull is not incremental and can
    // refill the emptied tables.
    auto store = co_await prefs::Preferences::getInstance();
    for (const char* key : kPullBookmarks) co_await store->remove(key);
  } catch (...) {
    // A bookmark left behind only makes the next pull incremental.
  }
  co_return complete && !failure;
}

base::Future<void> LocalWorkspaceService::clearBusinessData() {
  co_await emptyBusinessTables();
}

base::Future<std::int64_t> LocalWorkspaceService::unsyncedRowsAfterPush() {
  auto store = co_await prefs::Preferences::getInstance();
  co_return co_await pushThenCount(store->getString(kLastUserKey), store->getString(kLastOrgKey));
}

base::Future<void> LocalWorkspaceService::clearOnSignOut() {
  const std::int64_t unsynced = co_await unsyncedRowsAfterPush();
  auto store = co_await prefs::Preferences::getInstance();
  // Reset on both paths, so neither a hold nor an agreement outlives the session it was made in.
  kept_ = 0;
  dropAllowed_ = false;
  if (unsynced > 0) {
    // The owner stays remembered: signing in again finds the rows and pushes them.
    AppLogger::info(kTag, "Keeping the local workspace at sign-out: " + std::to_string(unsynced) +
                              " unsynced changes");
    co_return;
  }
  // The result is not looked at: with the owner keys gone, the next ensureWorkspaceFor sees an
  // owner change, probes for leftover rows and tries to empty them again.
  co_await clearBusinessData();
  co_await store->remove(kLastUserKey);
  co_await store->remove(kLastOrgKey);
}

base::Future<bool> LocalWorkspaceService::_hasAnyBusinessRows() {
  std::shared_ptr<sqlite::Database> db;
  try {
    db = SQLiteManager::database();
  } catch (...) {
    co_return false;
  }
  for (const char* table : kRowProbeTables) {
    bool found = false;
    try {
      auto rows = co_await db->rawQuery(std::string("SELECT 1 FROM ") + table + " LIMIT 1");
      found = !rows.empty();
    } catch (...) {
      // An unreadable table counts as having no rows, and the next one is probed.
      found = false;
    }
    if (found) co_return true;
  }
  co_return false;
}

}  // namespace app
