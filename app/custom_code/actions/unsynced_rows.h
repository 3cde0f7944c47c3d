// The push pass shared by the mirrored tables without a retry ladder (clients, parts): every
// unsynced row of the current organization (or of none) goes up one at a time; a row that fails
// is logged and stays unsynced, the others go on.
#pragma once

#include <functional>
#include <string>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "platform/sqlite/database.h"

namespace app {

struct PushPassTexts {
  std::string started;       // logged first
  std::string foundNoun;     // "DEBUG: Found N <noun>"
  std::string rowError;      // + the row's id + ": " + the error
  std::string queryFailure;  // + the error, when the rows cannot be read
};

base::Future<void> pushUnsyncedRows(
    SyncContext ctx, std::string table, PushPassTexts texts,
    std::function<base::Future<void>(const SyncContext&, const sqlite::Row&)> pushOne);

}  // namespace app
