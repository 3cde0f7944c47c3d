#include "app/backend/sqlite/local_workspace_service.h"

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/statement_args.h"
#include "app/services/foundation/app_logger.h"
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
const char* const kRowProbeTables[] = {"local_jobs", "local_clients", "local_parts"};
const char* const kPullBookmarks[] = {"baltrune_last_jobs_pull", "baltrune_last_clients_pull",
                                      "baltrune_last_parts_pull"};

std::string orNull(const std::optional<std::string>& v) {
  return v ? *v : "null";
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
    const std::optional<std::string>& organizationId, const std::string& userId) {
  if (userId.empty()) co_return;
  auto store = co_await prefs::Preferences::getInstance();
  const auto rememberedUser = store->getString(kLastUserKey);
  const auto rememberedOrg = store->getString(kLastOrgKey);
  const std::string org = trimBlank(organizationId);

  const bool userChanged = !rememberedUser || *rememberedUser != userId;
  const bool orgChanged =
      !org.empty() && rememberedOrg && !rememberedOrg->empty() && *rememberedOrg != org;
  if (userChanged || orgChanged) {
    const bool previousOwner = rememberedUser && !rememberedUser->empty();
    const bool hasRows = co_await _hasAnyBusinessRows();
    if (previousOwner || hasRows) {
      AppLogger::info(kTag, "Clearing local cache for account/org change (was user=" +
                                orNull(rememberedUser) + " org=" + orNull(rememberedOrg) +
                                " \u2192 user=" + userId + " org=" + orNull(organizationId) + ")");
      // Until the old rows are really gone the old owner stays remembered, so the next call
      // empties again instead of showing them to the new owner.
      if (!co_await emptyBusinessTables()) co_return;
    }
  }
  co_await store->setString(kLastUserKey, userId);
  if (!org.empty()) co_await store->setString(kLastOrgKey, org);
}

base::Future<bool> LocalWorkspaceService::emptyBusinessTables() {
  bool complete = false;
  std::exception_ptr failure;
  try {
    auto db = SQLiteManager::database();
    complete =
        co_await db->transaction([](sqlite::Transaction& t) { return deleteBusinessRows(t); });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) AppLogger::warn(kTag, "SQLite clear failed", base::describeError(failure));
  try {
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

base::Future<void> LocalWorkspaceService::clearOnSignOut() {
  co_await clearBusinessData();
  auto store = co_await prefs::Preferences::getInstance();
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
      found = false;
    }
    if (found) co_return true;
  }
  co_return false;
}

}  // namespace app
